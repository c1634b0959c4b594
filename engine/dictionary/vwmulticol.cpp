// Multi-columns: the member columns of a table's multi-column key. A multi-column request is built
// over one call per entry in the caller's anchor and sent by the call that writes the announced
// last entry; DICAPGetMultiCol lists the records of one multi-column (the analysis half's key
// comparison reads it too).
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2250 DICAPGetMultiCol   452  scmname 324, tblname 364, multiname 404 (40 each); list form 1 of
//                                600-byte records, stride i16 at 38
//   2251 DICAPAddMultiCol   784 + 48 n  DICMultiColRequest
//   2252 DICAPUpdMultiCol   784 + 48 n  DICMultiColRequest
//   2253 DICAPDropMultiCol  444  schema_name 324, table_name 364, multi_name 404
// DICMultiColRequest: 34 i16 n announced | 38 i16 entries written (both 0 when sent) | 324 ScmName |
//   364 TblName | 404 ColName (40 each) | 444 text 1 (260) | 704 text 2 (52) | 756 text 3 (20) |
//   776 u32 n | 780 + 48 i: K_ColName (40), u32 value 1, u32 value 2
#include <cstdio>
#include <vector>

#include "dic_list.h"
#include "lumvw.h"
#include "record_fields.h"

namespace lumvw {
namespace {

constexpr size_t kNameWidth = 40;
constexpr size_t kTable2At = 364;
constexpr size_t kName3At = 404;

constexpr uint32_t kMultiColFixedSize = 784;
constexpr uint32_t kMultiColEntrySize = 48;
// The announced count and the entries written are i16 fields of the request.
constexpr int32_t kMultiColMaxEntries = INT16_MAX;
constexpr size_t kAnnouncedAt = 34;
constexpr size_t kWrittenAt = 38;
constexpr size_t kText1At = 444;
constexpr size_t kText1Width = 260;
constexpr size_t kText2At = 704;
constexpr size_t kText2Width = 52;
constexpr size_t kText3At = 756;
constexpr size_t kText3Width = 20;
constexpr size_t kEntryCountAt = 776;
constexpr size_t kEntriesAt = 780;
constexpr size_t kEntryValue1At = 40;
constexpr size_t kEntryValue2At = 44;

constexpr uint32_t kDropMultiColSize = 444;
constexpr uint32_t kGetMultiColSize = 452;
constexpr int32_t kTraceLevel = 3;

constexpr FunctionRow kAddMultiColRow{"DICAPAddMultiCol", 2251,       kR3, false, Memory::kText, "DIWADMLC",
                                      PathSource::kCopy,  kTraceLevel};
constexpr FunctionRow kUpdMultiColRow{"DICAPUpdMultiCol", 2252,       kR3, false, Memory::kText, "DIWUPMLC",
                                      PathSource::kCopy,  kTraceLevel};
// Its start line is written at level 3, the end line at the row's 9.
constexpr FunctionRow kDropMultiColRow{"DICAPDropMultiCol", 2253, kR3, false, Memory::kText, "VWDRMLCL",
                                       PathSource::kCopy,   9};
constexpr FunctionRow kGetMultiColRow{"DICAPGetMultiCol", 2250,       kR4, true, Memory::kText, "DICAPGetMultiCol",
                                      PathSource::kCopy,  kTraceLevel};

intptr_t Arg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

// A request with the three names at 324, 364 and 404.
Request ThreeNameRequest(Call& call, uint32_t size, const char* name1, const char* name2, const char* name3) {
    Request request = call.NewRequest(size);
    if (request) {
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(name1));
        request.writer().FixedText(kTable2At, kNameWidth, TextOf(name2));
        request.writer().FixedText(kName3At, kNameWidth, TextOf(name3));
    }
    return request;
}

struct MultiColNames {
    const char* scm;
    const char* tbl;
    const char* col;
    const char* text1;
    const char* text2;
    const char* text3;
};

// One call of DICAPAddMultiCol or DICAPUpdMultiCol: the first call (anchor NULL) takes the names,
// texts and count; every call appends its entry (an update only with a count above 0); the call
// that reaches the announced count sends the request and clears the anchor.
void BuildMultiCol(Call& call, bool update, void** anchor, const MultiColNames& names, int32_t count,
                   const char* kColName, int32_t value1, int32_t value2) {
    call.TraceEntry("ScmName=%s TblName=%s ColName=%s K_ColName=%s\n", Arg(names.scm), Arg(names.tbl), Arg(names.col),
                    Arg(kColName));
    if (*anchor == nullptr) {
        // The request has room for neither a negative count nor, in an add, an empty one.
        const int32_t least = update ? 0 : 1;
        if (count < least || count > kMultiColMaxEntries) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "The number of entries of a multi-column (%ld) must lie between %ld and %ld.",
                          static_cast<long>(count), static_cast<long>(least), static_cast<long>(kMultiColMaxEntries));
            return call.Fail(text);
        }
        Request request = call.NewRequest(kMultiColFixedSize + kMultiColEntrySize * static_cast<uint32_t>(count));
        if (!request)
            return;
        BlockWriter& w = request.writer();
        w.U16(kAnnouncedAt, static_cast<uint16_t>(count));
        w.FixedText(kParamsAt, kNameWidth, TextOf(names.scm));
        w.FixedText(kTable2At, kNameWidth, TextOf(names.tbl));
        w.FixedText(kName3At, kNameWidth, TextOf(names.col));
        w.FixedText(kText1At, kText1Width, TextOf(names.text1));
        w.FixedText(kText2At, kText2Width, TextOf(names.text2));
        w.FixedText(kText3At, kText3Width, TextOf(names.text3));
        w.U32(kEntryCountAt, static_cast<uint32_t>(count));
        *anchor = request.Release();
    }
    void* block = *anchor;
    const int16_t announced = static_cast<int16_t>(HeldU16(block, kAnnouncedAt));
    int16_t written = static_cast<int16_t>(HeldU16(block, kWrittenAt));
    if ((!update || count > 0) && written < announced) {
        BlockWriter entry(static_cast<uint8_t*>(block) + kEntriesAt + kMultiColEntrySize * static_cast<size_t>(written),
                          kMultiColEntrySize);
        entry.FixedText(0, kNameWidth, TextOf(kColName));
        entry.U32(kEntryValue1At, static_cast<uint32_t>(value1));
        entry.U32(kEntryValue2At, static_cast<uint32_t>(value2));
        PutHeldU16(block, kWrittenAt, static_cast<uint16_t>(++written));
    }
    if (written < announced)
        return;
    PutHeldU16(block, kAnnouncedAt, 0);
    PutHeldU16(block, kWrittenAt, 0);
    *anchor = nullptr;
    AnswerChain answer;
    call.Synchronous(Request::Adopt(call.cv(), block), &answer);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAddMultiCol(PUMCVT* cv, int32_t* rcode, void** anchor, const char* ScmName, const char* TblName,
                                 const char* ColName, const char* text1, const char* text2, const char* text3,
                                 int32_t count, const char* K_ColName, int32_t value1, int32_t value2, char* MsgID,
                                 char* MsgText) {
    Call call(cv, kAddMultiColRow, rcode, MsgID, MsgText, false);
    BuildMultiCol(call, false, anchor, {ScmName, TblName, ColName, text1, text2, text3}, count, K_ColName, value1,
                  value2);
}

extern "C" void DICAPUpdMultiCol(PUMCVT* cv, int32_t* rcode, void** anchor, const char* ScmName, const char* TblName,
                                 const char* ColName, const char* text1, const char* text2, const char* text3,
                                 int32_t count, const char* K_ColName, int32_t value1, int32_t value2, char* MsgID,
                                 char* MsgText) {
    Call call(cv, kUpdMultiColRow, rcode, MsgID, MsgText, false);
    BuildMultiCol(call, true, anchor, {ScmName, TblName, ColName, text1, text2, text3}, count, K_ColName, value1,
                  value2);
}

extern "C" void DICAPDropMultiCol(PUMCVT* cv, int32_t* rcode, const char* schema_name, const char* table_name,
                                  const char* multi_name, char* MsgID, char* MsgText) {
    PUMCJDBG(kTraceLevel, "<<VWDRMLCL>> start. schema_name=%s table_name=%s multi_name=%s\n", Arg(schema_name),
             Arg(table_name), Arg(multi_name), 0, 0);
    Call call(cv, kDropMultiColRow, rcode, MsgID, MsgText, false);
    AnswerChain answer;
    call.Synchronous(ThreeNameRequest(call, kDropMultiColSize, schema_name, table_name, multi_name), &answer);
}

extern "C" void DICAPGetMultiCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* scmname,
                                 const char* tblname, const char* multiname, int32_t* count, int32_t* v1, int32_t* v2,
                                 int32_t* v3, int32_t* v4, char* t5, char* t6, int32_t* v7, int32_t* v8, char* t9,
                                 int32_t* v10, char* t11, int32_t* v12, int32_t* v13, int32_t* v14, char* t15,
                                 int32_t* v16, int32_t* v17, int32_t* v18, char* t19, int32_t* v20, int32_t* v21,
                                 int32_t* v22, int32_t* v23, int32_t* v24, int32_t* v25, int32_t* v26, int32_t* v27,
                                 int32_t* v28, int32_t* v29, char* t30, char* t31, int32_t* v32, char* MsgID,
                                 char* MsgText) {
    Call call(cv, kGetMultiColRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s multiname=%s op=%ld ca=%p\n", Arg(scmname), Arg(tblname), Arg(multiname), op,
                    reinterpret_cast<intptr_t>(*ca));
    std::vector<OutField> fields = {
        U32Out(0, v1),
        U32Out(4, v2),
        U32Out(8, v3),
        U32Out(12, v4),
        TrimmedOut(16, 36, t5),
        TrimmedOut(52, 256, t6),
        U32Out(308, v7),
        U32Out(312, v8),
        TrimmedOut(316, 48, t9),
        U32Out(364, v10),
        TrimmedOut(368, 16, t11),
        U32Out(384, v12),
        U32Out(388, v13),
        U32Out(392, v14),
        TrimmedOut(396, 40, t15),
        U32Out(436, v16),
        U32Out(440, v17),
        U32Out(444, v18),
        TrimmedOut(448, 20, t19),
    };
    int32_t* tens[10] = {v20, v21, v22, v23, v24, v25, v26, v27, v28, v29};
    for (size_t i = 0; i < 10; ++i)
        fields.push_back(U32Out(468 + 4 * i, tens[i]));
    fields.push_back(TrimmedOut(508, 40, t30));
    fields.push_back(TrimmedOut(548, 48, t31));
    fields.push_back(U32Out(596, v32));
    // GetMultiColumnInfo: one record into the 32 out-parameters.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        PUMCJDBG(kTraceLevel, "<<DICAPGetMultiCol>> GetMultiColumnInfo start.\n", 0, 0, 0, 0, 0);
        int16_t total = 0;
        const bool ok = block.I16(kCountAt, &total) && CopyRecord(block, at, fields);
        if (ok)
            *count = total;
        PUMCJDBG(kTraceLevel, "<<DICAPGetMultiCol>> GetMultiColumnInfo end.\n", 0, 0, 0, 0, 0);
        return ok;
    };
    const auto send = [&](Call& c, AnswerChain* answer) {
        return c.Synchronous(ThreeNameRequest(c, kGetMultiColSize, scmname, tblname, multiname), answer);
    };
    ListForm1(call, Form1Layout{true, 0}, op, ca, send, read);
}
