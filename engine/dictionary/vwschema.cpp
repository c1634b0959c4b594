// DICAPGetSchemaDesc, DICAPGetSchemaDescEx and DICAPGetSchemaList: the schema calls the server
// access layer makes when it describes the schemas of a saved report.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//    305 DICAPGetSchemaDesc    364  scmname (40) at 324; answer: comment (260) at 324, u32 dbtype at 584
//    307 DICAPGetSchemaDescEx  364  schema name (40) at 324; answer: 324 name (40), 364 second name (256),
//                                   620 text (260), 880 further name (132), u32 kind 1012,
//                                   1016 further text (52), u32 number 1068
//   2258 DICAPGetSchemaList    468  u32 mode 324, u32 DBKindCode 328, ResourceName (136) at 332;
//                                   list form 1 of 624-byte records
#include "dic_list.h"
#include "lumvw.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

constexpr uint32_t kSchemaDescSize = 364;
constexpr uint32_t kSchemaListSize = 468;
constexpr size_t kNameWidth = 40;

constexpr size_t kCommentWidth = 260;
constexpr size_t kDbTypeAt = 584;

constexpr size_t kExSecondNameAt = 364;
constexpr size_t kExSecondNameWidth = 256;
constexpr size_t kExTextAt = 620;
constexpr size_t kExTextWidth = 260;
constexpr size_t kExFurtherNameAt = 880;
constexpr size_t kExFurtherNameWidth = 132;
constexpr size_t kExKindAt = 1012;
constexpr size_t kExFurtherTextAt = 1016;
constexpr size_t kExFurtherTextWidth = 52;
constexpr size_t kExNumberAt = 1068;

constexpr size_t kListModeAt = 324;
constexpr size_t kListKindAt = 328;
constexpr size_t kListResourceAt = 332;
constexpr size_t kListResourceWidth = 136;
constexpr int32_t kListRecordSize = 624;
constexpr size_t kRecAliasAt = 4;
constexpr size_t kRecNameAt = 44;
constexpr size_t kRecText1At = 84;
constexpr size_t kRecCommentAt = 344;
constexpr size_t kRecNumber2At = 604;

// The fixed request with one 40-byte name at 324 (ops 305, 307, 405 share the shape).
Request NameRequest(Call& call, uint32_t size, const char* name) {
    Request request = call.NewRequest(size);
    if (request)
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(name));
    return request;
}

} // namespace

bool ServerKept(Call& call, const BlockReader& answer) {
    int16_t server = 0;
    if (!answer.I16(kServerRcodeAt, &server)) {
        call.Malformed();
        return false;
    }
    if (server == 0)
        return true;
    std::string id, text;
    if (!answer.Text(kAnswerIdAt, kAnswerIdWidth, &id))
        id.clear();
    if (!answer.Text(kAnswerTextAt, kAnswerTextWidth, &text))
        text.clear();
    call.CopyMessage(id, text);
    call.SetRcode(server);
    return false;
}

void CurrentPathName(PUMCVT* cv, char* out) {
    char name[LUMC_PATH_NAME_SIZE] = "";
    uint32_t rc = 0;
    PUMCCRPA(cv, &rc, name);
    CopyText(out, kHostNameSize, rc == 0 ? TextOf(name, sizeof name) : std::string_view());
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetSchemaDesc(PUMCVT* cv, int32_t* rcode, const char* scmname, char* scmcomm, int32_t* dbtype,
                                   char* hostname, char* MsgID, char* MsgText) {
    Call call(cv, kGetSchemaDescRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s\n", reinterpret_cast<intptr_t>(scmname != nullptr ? scmname : ""));
    AnswerChain answer;
    if (!call.Synchronous(NameRequest(call, kSchemaDescSize, scmname), &answer))
        return; // a transfer failure leaves the out-parameters as they were
    const BlockReader block(answer.first());
    if (!ServerKept(call, block)) {
        CopyText(scmcomm, kCommentWidth, {});
        *dbtype = 0;
        return;
    }
    uint32_t type = 0;
    std::string comment;
    if (!block.Text(kParamsAt, kCommentWidth, &comment) || !block.U32(kDbTypeAt, &type))
        return call.Malformed();
    CopyText(scmcomm, kCommentWidth, comment);
    *dbtype = static_cast<int32_t>(type);
    CurrentPathName(cv, hostname);
}

extern "C" void DICAPGetSchemaDescEx(PUMCVT* cv, int32_t* rcode, const char* name, char* schemaName,
                                     char* secondName, char* schemaText, char* furtherName, int32_t* kind,
                                     char* furtherText, int32_t* number, char* hostname, char* MsgID,
                                     char* MsgText) {
    Call call(cv, kGetSchemaDescExRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    if (!call.Synchronous(NameRequest(call, kSchemaDescSize, name), &answer))
        return;
    const BlockReader block(answer.first());
    std::string texts[5];
    uint32_t k = 0, n = 0;
    if (!block.Text(kParamsAt, kNameWidth, &texts[0]) || !block.Text(kExSecondNameAt, kExSecondNameWidth, &texts[1]) ||
        !block.Text(kExTextAt, kExTextWidth, &texts[2]) ||
        !block.Text(kExFurtherNameAt, kExFurtherNameWidth, &texts[3]) || !block.U32(kExKindAt, &k) ||
        !block.Text(kExFurtherTextAt, kExFurtherTextWidth, &texts[4]) || !block.U32(kExNumberAt, &n))
        return call.Malformed();
    CopyText(schemaName, kNameWidth, texts[0]);
    CopyText(secondName, kExSecondNameWidth, texts[1]);
    CopyText(schemaText, kExTextWidth, texts[2]);
    CopyText(furtherName, kExFurtherNameWidth, texts[3]);
    *kind = static_cast<int32_t>(k);
    CopyText(furtherText, kExFurtherTextWidth, texts[4]);
    *number = static_cast<int32_t>(n);
    CurrentPathName(cv, hostname);
}

extern "C" void DICAPGetSchemaList(PUMCVT* cv, int32_t* rcode, int32_t* /*unused1*/, int32_t* /*unused2*/, int32_t op,
                                   void** ca, int32_t mode, const char* ResourceName, int32_t DBKindCode,
                                   int32_t* recordCount, int32_t* number1, char* aliasName, char* schemaName,
                                   char* text1, char* schemaComment, int32_t* number2, int32_t* number3,
                                   int32_t* number4, int32_t* number5, int32_t* number6, char* MsgID, char* MsgText) {
    Call call(cv, kGetSchemaListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p mode=%ld DBKindCode=%ld\n", op, reinterpret_cast<intptr_t>(*ca), mode, DBKindCode);
    LumcErrorLog_Dump0(1, kGetSchemaListRow.logSource, 0, "(DICAPGetSchemaList) ResourceName=%s\n",
                       reinterpret_cast<intptr_t>(ResourceName != nullptr ? ResourceName : ""), 0, 0, 0, 0);
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kSchemaListSize);
        if (request) {
            request.writer().U32(kListModeAt, static_cast<uint32_t>(mode));
            request.writer().U32(kListKindAt, static_cast<uint32_t>(DBKindCode));
            request.writer().FixedText(kListResourceAt, kListResourceWidth, TextOf(ResourceName));
        }
        return c.Synchronous(std::move(request), answer);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        int16_t count = 0;
        uint32_t numbers[6] = {};
        std::string texts[4];
        bool ok = block.I16(kCountAt, &count) && block.U32(at, &numbers[0]) &&
                  block.Text(at + kRecAliasAt, kNameWidth, &texts[0]) &&
                  block.Text(at + kRecNameAt, kNameWidth, &texts[1]) &&
                  block.Text(at + kRecText1At, kCommentWidth, &texts[2]) &&
                  block.Text(at + kRecCommentAt, kCommentWidth, &texts[3]);
        for (size_t i = 1; ok && i < 6; ++i)
            ok = block.U32(at + kRecNumber2At + 4 * (i - 1), &numbers[i]);
        if (!ok)
            return false;
        *recordCount = count;
        int32_t* outs[6] = {number1, number2, number3, number4, number5, number6};
        for (size_t i = 0; i < 6; ++i)
            *outs[i] = static_cast<int32_t>(numbers[i]);
        CopyText(aliasName, kNameWidth, texts[0]);
        CopyText(schemaName, kNameWidth, texts[1]);
        CopyText(text1, kCommentWidth, texts[2]);
        CopyText(schemaComment, kCommentWidth, texts[3]);
        return true;
    };
    ListForm1(call, Form1Layout{false, kListRecordSize}, op, ca, send, read);
}
