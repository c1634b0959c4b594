// Joins between two dictionary tables: adding, changing and deleting one, the older lists (ops
// 604, 606), the newer lists (2263, 2264, 2282, 2283, 2285) and the search of a join by its key
// names, which reads the whole join list of a table on the client.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//    601 DICAPAddJoinTable      860  DICJoinRecord at 324 without join code (324) and number 2 (756)
//    602 DICAPUpdJoinTable      860  DICJoinRecord at 324, complete (reserved 488 zero)
//    603 DICAPDelJoinTable      860  the four names (328, 368, 408, 448)
//    604 DICAPInfJoinTable      328  none; older list of DICJoinRecords, stride i16 at 38
//    605 DICAPDelJoinByJOID     328  u32 JOID at 324
//    606 DICAPInfJoinTableEx    328  u32 selector at 324; older list of DICJoinRecordEx (576)
//   2263 DICAPGetJoinInfo       452  names at 324, 364; 688-byte records
//   2264 DICAPGetJoinTableListEx 452 names at 324, 364, 404, the short sign-extended at 444; 456 bytes
//   2282 DICAPGetJoinTableListEx2 452 as 2264; 752-byte records
//   2283 DICAPGetJoinInfoEx     452  names at 324, 364; 984-byte records
//   2285 DICAPGetJoinList       452  names at 324, 364, u32 DirectFlag at 444; 984-byte records
// DICJoinRecord (532): 0 u32 join code | 4 scmname1 | 44 tblname1 | 84 scmname2 | 124 tblname2 (40
//   each) | 164 reserved | 168 text (260) | 428, 432, 436 u32 numbers 1-3 | 440 key 1 | 480 key 2
//   (40 each) | 520, 524, 528 u32 numbers 4-6; Ex (576): 532 name (40) | 572 u32 number 7.
// Key names 3 to 6 of the older calls are accepted and never sent; their lists hand them back empty.
#include <cstring>
#include <string>
#include <vector>

#include "dic_list.h"
#include "lumvw.h"
#include "record_fields.h"

namespace lumvw {
namespace {

constexpr size_t kNameWidth = 40;
// The 260-byte text appears in the three record families; the text added by the Ex forms of the
// newer lists is 4 bytes shorter, at 256. Mixing up the two widths would reach past the end of the
// 984 and 752-byte records.
constexpr size_t kJoinTextWidth = 260;
constexpr size_t kLongTextWidth = 256;
constexpr size_t kName4Width = 52;

// The record placed at 324 ends at 324 + 532 = 856; the 4 bytes behind it are not written and stay
// zero.
constexpr uint32_t kJoinRequestSize = 860;
// Room for one u32 behind the 324 bytes in front. DICAPInfJoinTable leaves it zero,
// DICAPInfJoinTableEx puts the selector there and DICAPDelJoinByJOID the JOID.
constexpr uint32_t kOldListRequestSize = 328;
// The value at 444 ends at 448, so the last 4 bytes of the request stay zero.
constexpr uint32_t kJoinListRequestSize = 452;

// DICJoinRecord offsets inside the record (requests place it at 324).
constexpr size_t kRecJoinCode = 0;
// The join code and the four names take the first 164 bytes in the same way in the older records
// and in the join info records, so JoinInfoFields uses these offsets too. Moving one of them
// changes both readers.
constexpr size_t kRecScm1 = 4;
constexpr size_t kRecTbl1 = 44;
constexpr size_t kRecScm2 = 84;
constexpr size_t kRecTbl2 = 124;
// Four reserved bytes at 164 separate the last name from the text. The join info records have no
// such gap and start their text at 164, see kInfoText.
constexpr size_t kRecText = 168;
constexpr size_t kRecNumber1 = 428;
constexpr size_t kRecNumber2 = 432;
constexpr size_t kRecNumber3 = 436;
constexpr size_t kRecKey1 = 440;
constexpr size_t kRecKey2 = 480;
// Stands for three numbers in a row; 5 and 6 are addressed as this offset plus 4 and plus 8, and
// the record ends at 528 + 4 = 532.
constexpr size_t kRecNumber4 = 520;
constexpr size_t kRecExName = 532;
constexpr size_t kRecExNumber7 = 572;
constexpr int32_t kJoinRecordSize = 532;
// The plain record of 532 bytes plus a name of 40 and a u32 at 572.
constexpr int32_t kJoinRecordExSize = 576;

// DICJoinListRequest.
constexpr size_t kListName1At = 324;
constexpr size_t kListName2At = 364;
constexpr size_t kListName3At = 404;
constexpr size_t kListValueAt = 444;

// DICJoinInfoRecord (688) and its Ex form (984).
constexpr int32_t kJoinInfoSize = 688;
constexpr int32_t kJoinInfoExSize = 984;
constexpr size_t kInfoText = 164;
constexpr size_t kInfoNumber1 = 424;
constexpr size_t kInfoKey1 = 428;
constexpr size_t kInfoNumber2 = 668;
constexpr size_t kInfoExName = 688;
constexpr size_t kInfoExText = 728;

// DICJoinTableRecord (456) and its Ex2 form (752).
constexpr int32_t kJoinTableSize = 456;
constexpr int32_t kJoinTableEx2Size = 752;

// Full clear on entry, T-16, S-16: the table lists.
constexpr Variant kR3FullClear{Exchange::kSynchronous, Entry::kFullClear, Transfer::k16, ServerRule::k16};

// The start and end lines of the single requests carry different tags; the end line is the row's.
constexpr FunctionRow kAddJoinTableRow{"DICAPAddJoinTable", 601, kR3, false, Memory::kText, "DICADDJO",
                                       PathSource::kCopy,   9};
constexpr FunctionRow kUpdJoinTableRow{"DICAPUpdJoinTable", 602, kR3, false, Memory::kText, "DIWUPDJO",
                                       PathSource::kCopy,   9};
constexpr FunctionRow kDelJoinTableRow{"DICAPDelJoinTable", 603, kR3, false, Memory::kText, "DICDELJO",
                                       PathSource::kCopy,   9};
constexpr FunctionRow kInfJoinTableRow{"DICAPInfJoinTable", 604, kR3, true, Memory::kText, "DIWIFJOI",
                                       PathSource::kCopy,   3};
constexpr FunctionRow kDelJoinByJoidRow{"DICAPDelJoinByJOID", 605, kR1, false, Memory::kEngine, nullptr};
constexpr FunctionRow kInfJoinTableExRow{"DICAPInfJoinTableEx", 606, kR3, true, Memory::kText, "DIWIFJOX",
                                         PathSource::kCopy,     3};
constexpr FunctionRow kGetJoinInfoRow{"DICAPGetJoinInfo", 2263, kR3,       true, Memory::kText, "VWGTJOIF",
                                      PathSource::kCopy,  0,    "vwgtjoif"};
// Carries the same two tags as the row of 2263; the name and the number tell the two calls apart.
constexpr FunctionRow kGetJoinInfoExRow{"DICAPGetJoinInfoEx", 2283, kR3,       true, Memory::kText, "VWGTJOIF",
                                        PathSource::kCopy,    0,    "vwgtjoif"};
constexpr FunctionRow kGetJoinListRow{"DICAPGetJoinList", 2285, kR3,       true, Memory::kText, "VWGTJOLS",
                                      PathSource::kCopy,  0,    "vwgtjols"};
// The Ex list logs under the name of the call it grew from.
constexpr FunctionRow kGetJoinTableListExRow{
    "DICAPGetJoinTableList", 2264, kR3FullClear, true, Memory::kText, "VWGTJTLS", PathSource::kCopy, 0, "vwgtjtls"};
constexpr FunctionRow kGetJoinTableListEx2Row{
    "DICAPGetJoinTableListEx2", 2282, kR3FullClear, true, Memory::kText, "VWGTJTLS", PathSource::kCopy, 0, "vwgtjtls"};

// Gives the trace calls a printable string for a null text.
intptr_t Arg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

// The values of a join that the add and update requests carry.
struct JoinValues {
    // The structure is filled by position, and neighbouring members share a type, so a changed
    // order here would silently move values into other fields. The texts are borrowed pointers and
    // must stay valid until the request has been written.
    int32_t joincode;
    const char* scm1;
    const char* tbl1;
    const char* scm2;
    const char* tbl2;
    const char* text;
    int32_t number1, number2, number3;
    const char* key1;
    const char* key2;
    int32_t number4, number5, number6;
};

// Writes the record into a request, with kParamsAt added to the offsets of the record: key 1 goes
// to 324 + 440 = 764. The reserved word at 324 + 164 = 488 is left out and stays zero.
void PutJoinRecord(BlockWriter& w, const JoinValues& v) {
    w.U32(kParamsAt + kRecJoinCode, static_cast<uint32_t>(v.joincode));
    w.FixedText(kParamsAt + kRecScm1, kNameWidth, TextOf(v.scm1));
    w.FixedText(kParamsAt + kRecTbl1, kNameWidth, TextOf(v.tbl1));
    w.FixedText(kParamsAt + kRecScm2, kNameWidth, TextOf(v.scm2));
    w.FixedText(kParamsAt + kRecTbl2, kNameWidth, TextOf(v.tbl2));
    w.FixedText(kParamsAt + kRecText, kJoinTextWidth, TextOf(v.text));
    w.U32(kParamsAt + kRecNumber1, static_cast<uint32_t>(v.number1));
    w.U32(kParamsAt + kRecNumber2, static_cast<uint32_t>(v.number2));
    w.U32(kParamsAt + kRecNumber3, static_cast<uint32_t>(v.number3));
    w.FixedText(kParamsAt + kRecKey1, kNameWidth, TextOf(v.key1));
    w.FixedText(kParamsAt + kRecKey2, kNameWidth, TextOf(v.key2));
    w.U32(kParamsAt + kRecNumber4, static_cast<uint32_t>(v.number4));
    // Numbers 5 and 6 have no constants of their own; they go to 324 + 524 = 848 and 324 + 528 =
    // 852.
    w.U32(kParamsAt + kRecNumber4 + 4, static_cast<uint32_t>(v.number5));
    w.U32(kParamsAt + kRecNumber4 + 8, static_cast<uint32_t>(v.number6));
}

// A single request of ops 601 to 603 (R3); `put` fills the record.
template <typename Put> void SendJoinRequest(Call& call, Put put) {
    Request request = call.NewRequest(kJoinRequestSize);
    if (request)
        put(request.writer());
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

// The out-parameters of an older list's record.
struct JoinRecordOuts {
    // The pointers belong to the caller of the exported function. The two with a null default are
    // used by the reader when ex is true and are left unset by DICAPInfJoinTable.
    int32_t* count;
    int32_t* joincode;
    char* scm1;
    char* tbl1;
    char* scm2;
    char* tbl2;
    char* text;
    int32_t *number1, *number2, *number3;
    char *key1, *key2, *key3, *key4, *key5, *key6;
    int32_t *number4, *number5, *number6;
    char* exName = nullptr;       // Ex only
    int32_t* exNumber7 = nullptr; // Ex only
};

// Builds the field table once and returns a reader that can be called for one record after
// another. The reader holds copies of the table and of the pointers, since the local vector is
// gone when it runs; the buffers themselves are not copied.
RecordReader JoinRecordReader(const JoinRecordOuts& o, bool ex) {
    std::vector<OutField> fields = {
        U32Out(kRecJoinCode, o.joincode),      TextOut(kRecScm1, kNameWidth, o.scm1),
        TextOut(kRecTbl1, kNameWidth, o.tbl1), TextOut(kRecScm2, kNameWidth, o.scm2),
        TextOut(kRecTbl2, kNameWidth, o.tbl2), TextOut(kRecText, kJoinTextWidth, o.text),
        U32Out(kRecNumber1, o.number1),        U32Out(kRecNumber2, o.number2),
        U32Out(kRecNumber3, o.number3),        TextOut(kRecKey1, kNameWidth, o.key1),
        TextOut(kRecKey2, kNameWidth, o.key2), U32Out(kRecNumber4, o.number4),
        U32Out(kRecNumber4 + 4, o.number5),    U32Out(kRecNumber4 + 8, o.number6),
    };
    // The test keeps the null pointers of the plain form, and offsets beyond its 532 bytes, out of
    // the table.
    if (ex) {
        fields.push_back(TextOut(kRecExName, kNameWidth, o.exName));
        fields.push_back(U32Out(kRecExNumber7, o.exNumber7));
    }
    return [o, fields](const BlockReader& block, size_t at, size_t*) {
        int16_t count = 0;
        // Stops before the count and keys 3 to 6 are touched if either the count or the record
        // cannot be read.
        if (!block.I16(kCountAt, &count) || !CopyRecord(block, at, fields))
            return false;
        *o.count = count;
        // The older records hold two keys, so the other four buffers are emptied with each record.
        // Otherwise the caller would see whatever was in them before.
        for (char* key : {o.key3, o.key4, o.key5, o.key6})
            CopyText(key, kNameWidth, {});
        return true;
    };
}

// Shared by the two older lists. The selector pointer carries the value and also chooses the form:
// null means the plain record of 532 bytes, a pointer the Ex record of 576.
void InfJoinList(Call& call, int32_t op, void** ca, const uint32_t* selector, const JoinRecordOuts& outs) {
    call.TraceEntry("op=%ld\n", op);
    // Captures the pointer, not the value behind it. That value is a local variable of
    // DICAPInfJoinTableEx, which stays alive until this function has returned.
    const auto send = [selector](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kOldListRequestSize);
        if (request && selector != nullptr)
            request.writer().U32(kParamsAt, *selector);
        return c.Synchronous(std::move(request), answer);
    };
    // Tests the pointer, so a selector of 0 still gives the Ex form.
    const bool ex = selector != nullptr;
    const OldListLayout layout{.positionAt = kReadIndexAt,
                               .chained = true,
                               .recordSize = static_cast<int32_t>(ex ? kJoinRecordExSize : kJoinRecordSize)};
    // The record size in the layout and the field table of the reader depend on the same flag. If
    // they disagreed, the Ex fields at 532 and 572 would be read out of the following record.
    OldList(call, layout, op, ca, send, JoinRecordReader(outs, ex));
}

// The out-parameters of a DICJoinInfoRecord (and of the Ex form's two fields behind it).
struct JoinInfoOuts {
    // This pointer and the next may be null, as CountedReader tests them before it writes the
    // zero.
    int32_t* reserved1;
    int32_t* reserved2;
    int32_t* count;
    int32_t* joincode;
    char *scm1, *tbl1, *scm2, *tbl2, *text;
    int32_t* number1;
    char* keys[6];
    // The index is two below the number in the name: numbers[0] is number 2 and numbers[4] is
    // number 6. Number 1 lies ahead of the keys in the record and has its own member.
    int32_t* numbers[5]; // numbers 2 to 6
    char* exName = nullptr;
    char* exText = nullptr;
};

// Describes where the fields of a join info record go; nothing is read or written yet. The table
// is handed to CountedReader, which applies it to each record.
std::vector<OutField> JoinInfoFields(const JoinInfoOuts& o, bool ex) {
    std::vector<OutField> fields = {
        U32Out(kRecJoinCode, o.joincode),      TextOut(kRecScm1, kNameWidth, o.scm1),
        TextOut(kRecTbl1, kNameWidth, o.tbl1), TextOut(kRecScm2, kNameWidth, o.scm2),
        TextOut(kRecTbl2, kNameWidth, o.tbl2), TextOut(kInfoText, kJoinTextWidth, o.text),
        U32Out(kInfoNumber1, o.number1),
    };
    // The keys lie at 428, 468, 508, 548, 588 and 628, the numbers of the next loop at 668 to 684
    // in steps of 4.
    for (size_t i = 0; i < 6; ++i)
        fields.push_back(TextOut(kInfoKey1 + kNameWidth * i, kNameWidth, o.keys[i]));
    for (size_t i = 0; i < 5; ++i)
        fields.push_back(U32Out(kInfoNumber2 + 4 * i, o.numbers[i]));
    // Both the offsets and the pointers of these two fields are valid in the Ex form alone; the
    // plain record ends at 688, where the name would start.
    if (ex) {
        fields.push_back(TextOut(kInfoExName, kNameWidth, o.exName));
        fields.push_back(TextOut(kInfoExText, kLongTextWidth, o.exText));
    }
    return fields;
}

// A record reader that also hands out the block's total count and zeroes the reserved outputs.
RecordReader CountedReader(int32_t* count, std::vector<int32_t*> zeroed, std::vector<OutField> fields) {
    // Captures by value, because the parameters no longer exist when the list function calls the
    // reader.
    return [=](const BlockReader& block, size_t at, size_t*) {
        int16_t total = 0;
        // The count has 16 bits in the block and is widened for the caller. It is stored after the
        // record has been copied, so it does not change if the read fails.
        if (!block.I16(kCountAt, &total) || !CopyRecord(block, at, fields))
            return false;
        *count = total;
        // The list is empty for the table lists; the join info lists pass their two reserved
        // outputs, which may be null.
        for (int32_t* z : zeroed)
            if (z != nullptr)
                *z = 0;
        return true;
    };
}

// The newer lists: a DICJoinListRequest with up to three names and the u32 at 444.
ListSender JoinListSender(const char* name1, const char* name2, const char* name3, uint32_t value) {
    return [=](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kJoinListRequestSize);
        if (request) {
            BlockWriter& w = request.writer();
            w.FixedText(kListName1At, kNameWidth, TextOf(name1));
            w.FixedText(kListName2At, kNameWidth, TextOf(name2));
            w.FixedText(kListName3At, kNameWidth, TextOf(name3));
            // What the value means depends on the call: zero for 2263 and 2283, DirectFlag for
            // 2285 and the sign-extended short for the table lists.
            w.U32(kListValueAt, value);
        }
        return c.Synchronous(std::move(request), answer);
    };
}

// Joins sender, layout and reader for the three join info lists. The flag ex selects the stride
// and the fields together, 688 bytes without and 984 bytes with the last two fields; opFirst goes
// into the layout unchanged.
void JoinInfoList(Call& call, int32_t op, void** ca, bool opFirst, const ListSender& send, const JoinInfoOuts& o,
                  bool ex) {
    ListForm1(call, Form1Layout{opFirst, ex ? kJoinInfoExSize : kJoinInfoSize}, op, ca, send,
              CountedReader(o.count, {o.reserved1, o.reserved2}, JoinInfoFields(o, ex)));
}

// The out-parameters of a DICJoinTableRecord (Ex2: and the two fields behind it).
struct JoinTableOuts {
    // CountedReader stores the count here, but JoinTableList sets it to zero first, so the caller
    // has a defined count even when no record is read.
    int32_t* count;
    char *name1, *name2;
    int32_t* number1;
    char* text;
    int32_t* number2;
    char *name3, *name4;
    int32_t* numbers[4]; // numbers 3 to 6
    char* exName = nullptr;
    char* exText = nullptr;
};

// Serves both table lists. One field table is used twice, first to clear the outputs and then to
// read the record, so a field added to it is covered in both places.
void JoinTableList(Call& call, int32_t op, void** ca, const char* name1, const char* name2, const char* name3,
                   int16_t value, const JoinTableOuts& o, bool ex2) {
    call.TraceEntry("op=%ld\n", op);
    // The offsets are written in place, as no other function uses this record. The order follows
    // the parameters, which is why number 1 at offset 0 stands behind the two names. The last name
    // is 52 bytes wide and ends at 388 + 52 = 440, where the numbers start.
    std::vector<OutField> fields = {
        TextOut(4, kNameWidth, o.name1),     TextOut(44, kNameWidth, o.name2), U32Out(0, o.number1),
        TextOut(84, kJoinTextWidth, o.text), U32Out(344, o.number2),           TextOut(348, kNameWidth, o.name3),
        TextOut(388, kName4Width, o.name4),
    };
    for (size_t i = 0; i < 4; ++i)
        fields.push_back(U32Out(440 + 4 * i, o.numbers[i]));
    if (ex2) {
        fields.push_back(TextOut(456, kNameWidth, o.exName));
        fields.push_back(TextOut(496, kLongTextWidth, o.exText));
    }
    *o.count = 0;
    // Must come before the list call: the reader is what fills these outputs, and cleared
    // afterwards they would lose the record. The count is not in the table and is therefore set on
    // its own.
    ClearOuts(fields);
    // Widens the short with its sign: 5 is sent as 5 and -1 as 0xFFFFFFFF. A conversion through
    // uint16_t would send 0x0000FFFF instead.
    const uint32_t extended = static_cast<uint32_t>(static_cast<int32_t>(value));
    ListForm1(call, Form1Layout{false, ex2 ? kJoinTableEx2Size : kJoinTableSize}, op, ca,
              JoinListSender(name1, name2, name3, extended), CountedReader(o.count, {}, fields));
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// Has no parameter for the join code or for number 2; the signature goes from number1 straight to
// number3.
extern "C" void DICAPAddJoinTable(PUMCVT* cv, int32_t* rcode, const char* scmname1, const char* tblname1,
                                  const char* scmname2, const char* tblname2, const char* joinText, int32_t number1,
                                  int32_t number3, const char* keyName1, const char* keyName2, const char* /*keyName3*/,
                                  const char* /*keyName4*/, const char* /*keyName5*/, const char* /*keyName6*/,
                                  int32_t number4, int32_t number5, int32_t number6, char* MsgID, char* MsgText) {
    PUMCJDBG(9, "<<DIWADDJO>> start.\n", 0, 0, 0, 0, 0);
    Call call(cv, kAddJoinTableRow, rcode, MsgID, MsgText, false);
    // The first 0 is the join code and the second, between number1 and number3, is number 2. Both
    // zeros are needed to keep the values behind them in their places.
    const JoinValues v{0, scmname1, tblname1, scmname2, tblname2, joinText, number1,
                       0, number3,  keyName1, keyName2, number4,  number5,  number6};
    SendJoinRequest(call, [&](BlockWriter& w) { PutJoinRecord(w, v); });
}

// Sends the same record as the add call, with the join code and number 2 taken from the caller.
// The whole record goes out, so values that should stay as they are have to be passed as well.
extern "C" void DICAPUpdJoinTable(PUMCVT* cv, int32_t* rcode, int32_t joincode, const char* scmname1,
                                  const char* tblname1, const char* scmname2, const char* tblname2,
                                  const char* joinText, int32_t number1, int32_t number2, int32_t number3,
                                  const char* keyName1, const char* keyName2, const char* /*keyName3*/,
                                  const char* /*keyName4*/, const char* /*keyName5*/, const char* /*keyName6*/,
                                  int32_t number4, int32_t number5, int32_t number6, char* MsgID, char* MsgText) {
    Call call(cv, kUpdJoinTableRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("joincode=%ld\n", joincode);
    const JoinValues v{joincode, scmname1, tblname1, scmname2, tblname2, joinText, number1,
                       number2,  number3,  keyName1, keyName2, number4,  number5,  number6};
    SendJoinRequest(call, [&](BlockWriter& w) { PutJoinRecord(w, v); });
}

extern "C" void DICAPDelJoinTable(PUMCVT* cv, int32_t* rcode, const char* scmname1, const char* tblname1,
                                  const char* scmname2, const char* tblname2, char* MsgID, char* MsgText) {
    PUMCJDBG(9, "<<DIWDELJO>> start. scmname1=%s tblname1=%s\n", Arg(scmname1), Arg(tblname1), 0, 0, 0);
    Call call(cv, kDelJoinTableRow, rcode, MsgID, MsgText, false);
    // Writes the four names and leaves the rest of the 860 bytes zero, the join code included, so
    // the names are what identifies the join. The lambda refers to the parameters and runs inside
    // SendJoinRequest.
    SendJoinRequest(call, [&](BlockWriter& w) {
        w.FixedText(kParamsAt + kRecScm1, kNameWidth, TextOf(scmname1));
        w.FixedText(kParamsAt + kRecTbl1, kNameWidth, TextOf(tblname1));
        w.FixedText(kParamsAt + kRecScm2, kNameWidth, TextOf(scmname2));
        w.FixedText(kParamsAt + kRecTbl2, kNameWidth, TextOf(tblname2));
    });
}

// Names the join by its number instead of the four names. It uses the short request of the older
// lists and so builds it here rather than through SendJoinRequest, which has a fixed size of 860.
extern "C" void DICAPDelJoinByJOID(PUMCVT* cv, int32_t* rcode, int32_t JOID, char* MsgID, char* MsgText) {
    Call call(cv, kDelJoinByJoidRow, rcode, MsgID, MsgText, false);
    Request request = call.NewRequest(kOldListRequestSize);
    if (request)
        request.writer().U32(kParamsAt, static_cast<uint32_t>(JOID));
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

extern "C" void DICAPInfJoinTable(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count, int32_t* joincode,
                                  char* scmname1, char* tblname1, char* scmname2, char* tblname2, char* joinText,
                                  int32_t* number1, int32_t* number2, int32_t* number3, char* keyName1, char* keyName2,
                                  char* keyName3, char* keyName4, char* keyName5, char* keyName6, int32_t* number4,
                                  int32_t* number5, int32_t* number6, char* MsgID, char* MsgText) {
    Call call(cv, kInfJoinTableRow, rcode, MsgID, MsgText, false);
    // Leaves exName and exNumber7 at null, which fits the null selector in the call below.
    const JoinRecordOuts outs{count,    joincode, scmname1, tblname1, scmname2, tblname2, joinText,
                              number1,  number2,  number3,  keyName1, keyName2, keyName3, keyName4,
                              keyName5, keyName6, number4,  number5,  number6};
    InfJoinList(call, op, ca, nullptr, outs);
}

extern "C" void DICAPInfJoinTableEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t selector, int32_t* count,
                                    int32_t* joincode, char* scmname1, char* tblname1, char* scmname2, char* tblname2,
                                    char* joinText, int32_t* number1, int32_t* number2, int32_t* number3,
                                    char* keyName1, char* keyName2, char* keyName3, char* keyName4, char* keyName5,
                                    char* keyName6, int32_t* number4, int32_t* number5, int32_t* number6, char* exName,
                                    int32_t* number7, char* MsgID, char* MsgText) {
    Call call(cv, kInfJoinTableExRow, rcode, MsgID, MsgText, false);
    const JoinRecordOuts outs{count,    joincode, scmname1, tblname1, scmname2, tblname2, joinText,
                              number1,  number2,  number3,  keyName1, keyName2, keyName3, keyName4,
                              keyName5, keyName6, number4,  number5,  number6,  exName,   number7};
    // A local copy is needed because InfJoinList takes an address; it must live until that call
    // returns.
    const uint32_t sel = static_cast<uint32_t>(selector);
    InfJoinList(call, op, ca, &sel, outs);
}

extern "C" void DICAPGetJoinInfo(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                 void** ca, const char* SchemaAliasName, const char* TableName, int32_t* count,
                                 int32_t* joincode, char* scmname1, char* tblname1, char* scmname2, char* tblname2,
                                 char* joinText, int32_t* number1, char* keyName1, char* keyName2, char* keyName3,
                                 char* keyName4, char* keyName5, char* keyName6, int32_t* number2, int32_t* number3,
                                 int32_t* number4, int32_t* number5, int32_t* number6, char* MsgID, char* MsgText) {
    Call call(cv, kGetJoinInfoRow, rcode, MsgID, MsgText, false);
    // Reads *ca for the trace, so ca must point to a variable, with null in it if there is no
    // anchor yet.
    call.TraceEntry("op=%ld ca=%p SchemaAliasName=%s TableName=%s\n", op, reinterpret_cast<intptr_t>(*ca),
                    Arg(SchemaAliasName), Arg(TableName));
    // Both reserved outputs are set to zero when a record is read; if the call ends without one,
    // this code does not touch them.
    const JoinInfoOuts outs{reserved1,
                            reserved2,
                            count,
                            joincode,
                            scmname1,
                            tblname1,
                            scmname2,
                            tblname2,
                            joinText,
                            number1,
                            {keyName1, keyName2, keyName3, keyName4, keyName5, keyName6},
                            {number2, number3, number4, number5, number6}};
    // The final false keeps the record at 688 bytes and must match the outputs above, which have
    // no exName and exText.
    JoinInfoList(call, op, ca, false, JoinListSender(SchemaAliasName, TableName, nullptr, 0), outs, false);
}

// Sends the same names as DICAPGetJoinInfo under another number and reads 984-byte records. The
// caller needs 40 bytes for exName and 256 for exText.
extern "C" void DICAPGetJoinInfoEx(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                   void** ca, const char* SchemaAliasName, const char* TableName, int32_t* count,
                                   int32_t* joincode, char* scmname1, char* tblname1, char* scmname2, char* tblname2,
                                   char* joinText, int32_t* number1, char* keyName1, char* keyName2, char* keyName3,
                                   char* keyName4, char* keyName5, char* keyName6, int32_t* number2, int32_t* number3,
                                   int32_t* number4, int32_t* number5, int32_t* number6, char* exName, char* exText,
                                   char* MsgID, char* MsgText) {
    Call call(cv, kGetJoinInfoExRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p SchemaAliasName=%s TableName=%s\n", op, reinterpret_cast<intptr_t>(*ca),
                    Arg(SchemaAliasName), Arg(TableName));
    const JoinInfoOuts outs{reserved1,
                            reserved2,
                            count,
                            joincode,
                            scmname1,
                            tblname1,
                            scmname2,
                            tblname2,
                            joinText,
                            number1,
                            {keyName1, keyName2, keyName3, keyName4, keyName5, keyName6},
                            {number2, number3, number4, number5, number6},
                            exName,
                            exText};
    JoinInfoList(call, op, ca, false, JoinListSender(SchemaAliasName, TableName, nullptr, 0), outs, true);
}

// Returns the same Ex record as DICAPGetJoinInfoEx but also sends DirectFlag.
extern "C" void DICAPGetJoinList(PUMCVT* cv, int32_t* rcode, int32_t* reserved1, int32_t* reserved2, int32_t op,
                                 void** ca, const char* SchemaAliasName, const char* TableName, int32_t DirectFlag,
                                 int32_t* count, int32_t* joincode, char* scmname1, char* tblname1, char* scmname2,
                                 char* tblname2, char* joinText, int32_t* number1, char* keyName1, char* keyName2,
                                 char* keyName3, char* keyName4, char* keyName5, char* keyName6, int32_t* number2,
                                 int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6, char* exName,
                                 char* exText, char* MsgID, char* MsgText) {
    Call call(cv, kGetJoinListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld DirectFlag=%ld SchemaAliasName=%s TableName=%s\n", op, DirectFlag, Arg(SchemaAliasName),
                    Arg(TableName));
    const JoinInfoOuts outs{reserved1,
                            reserved2,
                            count,
                            joincode,
                            scmname1,
                            tblname1,
                            scmname2,
                            tblname2,
                            joinText,
                            number1,
                            {keyName1, keyName2, keyName3, keyName4, keyName5, keyName6},
                            {number2, number3, number4, number5, number6},
                            exName,
                            exText};
    // The one join info list that sets opFirst; the other two pass false. A negative DirectFlag
    // keeps its bits in the cast, so -1 is sent as 0xFFFFFFFF.
    JoinInfoList(call, op, ca, true,
                 JoinListSender(SchemaAliasName, TableName, nullptr, static_cast<uint32_t>(DirectFlag)), outs, true);
}

// The two unused pointers are not written, unlike the reserved outputs of the join info calls,
// which are set to zero.
extern "C" void DICAPGetJoinTableListEx(PUMCVT* cv, int32_t* rcode, int32_t* /*unused1*/, int32_t* /*unused2*/,
                                        int32_t op, void** ca, const char* name1, const char* name2, const char* name3,
                                        int16_t value, int32_t* count, char* recordName1, char* recordName2,
                                        int32_t* number1, char* text, int32_t* number2, char* recordName3,
                                        char* recordName4, int32_t* number3, int32_t* number4, int32_t* number5,
                                        int32_t* number6, char* MsgID, char* MsgText) {
    Call call(cv, kGetJoinTableListExRow, rcode, MsgID, MsgText, false);
    const JoinTableOuts outs{count,       recordName1, recordName2,
                             number1,     text,        number2,
                             recordName3, recordName4, {number3, number4, number5, number6}};
    JoinTableList(call, op, ca, name1, name2, name3, value, outs, false);
}

extern "C" void DICAPGetJoinTableListEx2(PUMCVT* cv, int32_t* rcode, int32_t* /*unused1*/, int32_t* /*unused2*/,
                                         int32_t op, void** ca, const char* name1, const char* name2, const char* name3,
                                         int16_t value, int32_t* count, char* recordName1, char* recordName2,
                                         int32_t* number1, char* text, int32_t* number2, char* recordName3,
                                         char* recordName4, int32_t* number3, int32_t* number4, int32_t* number5,
                                         int32_t* number6, char* exName, char* exText, char* MsgID, char* MsgText) {
    Call call(cv, kGetJoinTableListEx2Row, rcode, MsgID, MsgText, false);
    // The braces follow the order of JoinTableOuts, with numbers 3 to 6 as one array and the two
    // Ex2 outputs at the end, where the plain form leaves the null defaults.
    const JoinTableOuts outs{count,       recordName1, recordName2,
                             number1,     text,        number2,
                             recordName3, recordName4, {number3, number4, number5, number6},
                             exName,      exText};
    JoinTableList(call, op, ca, name1, name2, name3, value, outs, true);
}

extern "C" void DICAPGetJoinTableList(PUMCVT* cv, int32_t* rcode, int32_t* unused1, int32_t* unused2, int32_t op,
                                      void** ca, const char* name1, const char* name2, const char* name3, int16_t value,
                                      int32_t* count, char* recordName1, char* recordName2, int32_t* number1,
                                      char* text, int32_t* number2, char* MsgID, char* MsgText) {
    // Stand in for outputs this call does not offer. The shared reader writes every field of the
    // record, so it needs real storage, and the sizes have to match the widths of 40 and 52 in
    // JoinTableList.
    char name3Out[kNameWidth], name4Out[kName4Width];
    int32_t discarded[4];
    // The whole call is passed on, so it sends 2264 and works with the row of the Ex list.
    DICAPGetJoinTableListEx(cv, rcode, unused1, unused2, op, ca, name1, name2, name3, value, count, recordName1,
                            recordName2, number1, text, number2, name3Out, name4Out, &discarded[0], &discarded[1],
                            &discarded[2], &discarded[3], MsgID, MsgText);
}

// Reads the table's whole join list and keeps the first record whose six names equal the
// arguments byte for byte; the found flag, not the rcode, tells whether one matched.
extern "C" void DICAPGetJoinInfoByKeyName(PUMCVT* cv, int32_t* rcode, const char* SchemaAliasName,
                                          const char* TableName, const char* keyName1, const char* scmname2,
                                          const char* tblname2, const char* keyName2, int32_t* found, int32_t* joincode,
                                          char* scmname1Out, char* tblname1Out, char* scmname2Out, char* tblname2Out,
                                          char* joinText, int32_t* number1, char* keyName1Out, char* keyName2Out,
                                          char* keyName3Out, char* keyName4Out, char* keyName5Out, char* keyName6Out,
                                          int32_t* number2, int32_t* number3, int32_t* number4, int32_t* number5,
                                          int32_t* number6, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    // Empties the message first, so text from an earlier call of the caller cannot be taken for a
    // result of this one.
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    *found = 0;
    // Holds one record while it is compared. The caller's outputs are not used for reading,
    // because records that do not match would overwrite them. The array sizes equal the widths in
    // JoinInfoFields, which are the limits for the copies.
    struct Record {
        int32_t reserved1, reserved2, count, joincode, number1, numbers[5];
        char scm1[kNameWidth], tbl1[kNameWidth], scm2[kNameWidth], tbl2[kNameWidth], text[kJoinTextWidth];
        char keys[6][kNameWidth];
    } r{};
    // A null argument counts as an empty name: it matches an empty field and nothing else.
    const auto same = [](const char* arg, const char* field) {
        return std::strcmp(arg != nullptr ? arg : "", field) == 0;
    };
    // Starts the list at its beginning. DICAPGetJoinInfo keeps its place through this variable
    // from one round to the next, so it must be declared outside the loop.
    void* anchor = nullptr;
    for (;;) {
        int32_t rc = 0;
        // Each round overwrites the record with the next one, so a match has to be copied out
        // before the loop goes on. The local rc keeps the end-of-list code away from the caller's
        // rcode.
        DICAPGetJoinInfo(cv, &rc, &r.reserved1, &r.reserved2, 1, &anchor, SchemaAliasName, TableName, &r.count,
                         &r.joincode, r.scm1, r.tbl1, r.scm2, r.tbl2, r.text, &r.number1, r.keys[0], r.keys[1],
                         r.keys[2], r.keys[3], r.keys[4], r.keys[5], &r.numbers[0], &r.numbers[1], &r.numbers[2],
                         &r.numbers[3], &r.numbers[4], MsgID, MsgText);
        // The normal way out, with or without a match. The rcode stays kRcOk, and found is still 0
        // if no record fitted.
        if (rc == kRcNoData)
            return;
        // An error ends the search and is passed on. If it comes after a match, found is already 1
        // and the outputs are filled, so callers have to look at rcode as well.
        if (rc != kRcOk) {
            *rcode = rc;
            return;
        }
        // After a match the loop does not stop but reads on until the list ends, since the anchor
        // is local and has no other use here. If record 2 of 5 matches, records 3 to 5 are read
        // and dropped, and a later duplicate cannot replace the first.
        if (*found != 0 || !same(keyName2, r.keys[1]) || !same(tblname2, r.tbl2) || !same(scmname2, r.scm2) ||
            !same(keyName1, r.keys[0]) || !same(TableName, r.tbl1) || !same(SchemaAliasName, r.scm1))
            continue;
        *joincode = r.joincode;
        // From here on the caller's outputs are written for the first time apart from found;
        // without a match they keep their old content. The names are returned from the record.
        CopyText(scmname1Out, kNameWidth, r.scm1);
        CopyText(tblname1Out, kNameWidth, r.tbl1);
        CopyText(scmname2Out, kNameWidth, r.scm2);
        CopyText(tblname2Out, kNameWidth, r.tbl2);
        CopyText(joinText, kJoinTextWidth, r.text);
        *number1 = r.number1;
        char* keys[6] = {keyName1Out, keyName2Out, keyName3Out, keyName4Out, keyName5Out, keyName6Out};
        // Copies the six keys although two were compared; keys 3 to 6 play no part in the match,
        // so the caller can check them here.
        for (size_t i = 0; i < 6; ++i)
            CopyText(keys[i], kNameWidth, r.keys[i]);
        int32_t* numbers[5] = {number2, number3, number4, number5, number6};
        for (size_t i = 0; i < 5; ++i)
            *numbers[i] = r.numbers[i];
        *found = 1;
    }
}
