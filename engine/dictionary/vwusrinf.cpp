// DICAPGetUserInfo, DICAPSetClientStatus and DICAPSetDicExclusion: the user's work-table area, the
// client status and the exclusive use of the dictionary.
#include <cstring>

#include "lumvw.h"
#include "session_calls.h"

namespace lumvw {
namespace {

// The 708-byte record of op 5000 from 324.
constexpr size_t kUserTypeAt = 324;
// The fields follow each other without gaps, each offset being the one before plus its width: 328
// + 132 = 460 and 464 + 260 = 724. The last number, at 1028, ends at 1032, which is 324 + 708.
constexpr size_t kDatabaseNameAt = 328;
constexpr size_t kDatabaseNameWidth = 132;
constexpr size_t kDatabaseKindAt = 460;
constexpr size_t kDatabaseSpaceAt = 464;
constexpr size_t kDatabaseSpaceWidth = 260;
constexpr size_t kSchemaNameAt = 724;
constexpr size_t kSchemaNameWidth = 40;
constexpr size_t kSchemaCommentAt = 764;
constexpr size_t kSchemaCommentWidth = 260;
constexpr size_t kFurther1At = 1024;
constexpr size_t kFurther2At = 1028;

constexpr uint32_t kClientStatusSize = 328;
// Twelve bytes more than the client status request, as it carries four numbers and not one.
constexpr uint32_t kExclusionSize = 340;

// Accepts null, so the clearing step works for a caller that leaves out a text buffer.
void Empty(char* text) {
    if (text != nullptr)
        text[0] = '\0';
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetUserInfo(PUMCVT* cv, int32_t* rcode, int32_t* userType, char* databaseName,
                                 int32_t* databaseKind, char* databaseSpace, char* schemaName, char* schemaComment,
                                 int32_t* further1, int32_t* further2, char* MsgID, char* MsgText) {
    Call call(cv, kGetUserInfoRow, rcode, MsgID, MsgText);
    // Clearing before the exchange means that a failed call leaves empty texts and zeros. userType
    // is not among them and is written only on success.
    for (char* text : {databaseName, databaseSpace, schemaName, schemaComment})
        Empty(text);
    *databaseKind = 0;
    *further1 = 0;
    *further2 = 0;
    AnswerChain answer;
    if (!call.Synchronous(call.NewRequest(kFixedRequestSize), &answer))
        return;
    const BlockReader block(answer.first());
    uint32_t type = 0, kind = 0, f1 = 0, f2 = 0;
    std::string name, space, schema, comment;
    // Everything is read into locals first. If one field cannot be read, the call ends as
    // malformed and no output holds part of an answer.
    if (!block.U32(kUserTypeAt, &type) || !block.Text(kDatabaseNameAt, kDatabaseNameWidth, &name) ||
        !block.U32(kDatabaseKindAt, &kind) || !block.Text(kDatabaseSpaceAt, kDatabaseSpaceWidth, &space) ||
        !block.Text(kSchemaNameAt, kSchemaNameWidth, &schema) ||
        !block.Text(kSchemaCommentAt, kSchemaCommentWidth, &comment) || !block.U32(kFurther1At, &f1) ||
        !block.U32(kFurther2At, &f2))
        return call.Malformed();
    *userType = static_cast<int32_t>(type);
    // The limit is the field's width in the record, so the caller's buffers must be sized to
    // match: 132, 260, 40 and 260 bytes.
    CopyText(databaseName, kDatabaseNameWidth, name);
    *databaseKind = static_cast<int32_t>(kind);
    CopyText(databaseSpace, kDatabaseSpaceWidth, space);
    CopyText(schemaName, kSchemaNameWidth, schema);
    CopyText(schemaComment, kSchemaCommentWidth, comment);
    *further1 = static_cast<int32_t>(f1);
    *further2 = static_cast<int32_t>(f2);
}

extern "C" void DICAPSetClientStatus(PUMCVT* cv, int32_t* rcode, int32_t status, char* MsgID, char* MsgText) {
    Call call(cv, kSetClientStatusRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kClientStatusSize);
    // Only the write depends on having a request; the exchange below is called either way.
    if (request)
        request.writer().U32(kParamsAt, static_cast<uint32_t>(status));
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

extern "C" void DICAPSetDicExclusion(PUMCVT* cv, int32_t* rcode, int32_t value1, int32_t value2, int32_t value3,
                                     int32_t value4, char* MsgID, char* MsgText) {
    Call call(cv, kSetDicExclusionRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kExclusionSize);
    if (request) {
        // The values go out as consecutive 4-byte numbers, so value3 lands at kParamsAt + 8.
        const int32_t values[] = {value1, value2, value3, value4};
        for (size_t i = 0; i < 4; ++i)
            request.writer().U32(kParamsAt + 4 * i, static_cast<uint32_t>(values[i]));
    }
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    int16_t server = 0;
    std::string text, id;
    // Read as a signed 16-bit number, so a negative server code stays negative.
    if (!block.I16(kServerRcodeAt, &server))
        return call.Malformed();
    call.SetRcode(server);
    // The message is optional: an unreadable or empty text leaves only the return code set.
    if (block.Text(kAnswerTextAt, kAnswerTextWidth, &text) && !text.empty()) {
        // A text without a readable id is still passed on, with an empty id.
        if (!block.Text(kAnswerIdAt, kAnswerIdWidth, &id))
            id.clear();
        call.CopyMessage(id, text);
    }
}
