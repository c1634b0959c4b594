// Table editing: the creation, change and removal chains of table definitions and the three
// single creation requests (from a resource's table, from a data-source description, and the
// nine-value form).
#include <string>
#include <utility>

#include "edit_calls.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// The first three rows belong to calls that append to a chain, the last three to calls that send a
// single block at once.
constexpr FunctionRow kCreateTableRow{"DICAPCreateTableInfo", 2112, kR5, false, Memory::kEngine, "VWCRTBIF",
                                      PathSource::kCopy,      3};
constexpr FunctionRow kAlterTableRow{"DICAPAlterTableInfo", 2132, kR5, false, Memory::kEngine, nullptr};
constexpr FunctionRow kDropTableRow{"DICAPDropTableInfo", 2142, kR5, false, Memory::kEngine, nullptr};
constexpr FunctionRow kTableSiteExRow{"DICAPCreateTableSiteEx", 2266, kR5, false, Memory::kText, nullptr,
                                      PathSource::kCopy,        0,    "vwcrtbsx"};
constexpr FunctionRow kTblInfoXRow{"DICAPCreateTblInfoX", 2286, kR5, false, Memory::kText, nullptr,
                                   PathSource::kCopy,     0,    "vwcrtifx"};
constexpr FunctionRow kTableInfoXXRow{"DICAPCreateTableInfoXX", 2288, kR1, false, Memory::kEngine, nullptr};

constexpr size_t kRowNumAt = 316;
// Each size is the end of its last field: 496 + 40 = 536, 996 + 136 = 1132 and 1120 + 260 = 1380.
// A field added at the end needs a larger size too.
constexpr uint32_t kTableSiteExSize = 536;
constexpr uint32_t kTblInfoXSize = 1132;
constexpr uint32_t kTableInfoXXSize = 1380;
constexpr size_t kNameWidth = 40;
constexpr size_t kResourceWidth = 132;

// Trace arguments travel as pointer-sized integers. A null pointer becomes an empty text, because
// %s must have a string to read.
intptr_t Arg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// One call adds one record, and the chain lives in *anchor between calls. itemnum goes to
// AppendEditRecord in the place where the change and removal calls pass count.
extern "C" void DICAPCreateTableInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, const char* scmname,
                                     const char* tblname, const char* tblcomm, int32_t rownum, int32_t itemnum,
                                     const char* itemname, int32_t number1, int32_t number2, int32_t number3,
                                     int32_t number4, const char* heading, const char* comment, const char* unit,
                                     int32_t number5, char* MsgID, char* MsgText) {
    Call call(cv, kCreateTableRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s,tblname=%s,itemnum=%ld\n", Arg(scmname), Arg(tblname), itemnum);
    PUMCJDBG(3, "<<VWCRTBIF>> tblcomm=%s,rownum=%ld\n", Arg(tblcomm), rownum, 0, 0, 0);
    PUMCJDBG(4, "<<VWCRTBIF>> itemname=%s,heading=%s\n", Arg(itemname), Arg(heading), 0, 0, 0);
    PUMCJDBG(4, "<<VWCRTBIF>> comment=%s,unit=%s\n", Arg(comment), Arg(unit), 0, 0, 0);
    // Only the call that starts the chain writes the head; later calls' head values are traced only.
    RecordBuilder head;
    head.Text(Str(scmname)).Text(Str(tblname)).Text(Str(tblcomm)).U32(0);
    RecordBuilder record;
    // number5 is the last value argument, but the record has the five numbers together in front of
    // the texts. The texts vary in length, so a number behind them would have no fixed offset.
    for (int32_t n : {number1, number2, number3, number4, number5})
        record.U32(static_cast<uint32_t>(n));
    record.Text(Str(itemname)).Text(Str(heading)).Text(Str(comment)).Text(Str(unit));
    ChainOptions options;
    options.dumpTitle = "<<VWCRTBIF>> sbuff";
    options.done = reinterpret_cast<uint32_t*>(done);
    options.head = head.bytes();
    // The row number travels in the word at 316 and is part of neither the head texts nor the
    // record.
    options.words.push_back({kRowNumAt, static_cast<uint32_t>(rownum)});
    AppendEditRecord(call, anchor, itemnum, record.bytes(), std::move(options));
}

extern "C" void DICAPAlterTableInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                    int32_t number1, const char* text1, const char* text2, const char* text3,
                                    const char* text4, int32_t number2, char* MsgID, char* MsgText) {
    Call call(cv, kAlterTableRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    // number2 comes last among the values but second in the record, so the two words stand at 0
    // and 4 and the four texts follow.
    record.U32(static_cast<uint32_t>(number1)).U32(static_cast<uint32_t>(number2));
    record.Text(Str(text1)).Text(Str(text2)).Text(Str(text3)).Text(Str(text4));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWALTBIF>> sbuff");
}

extern "C" void DICAPDropTableInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                   const char* text1, const char* text2, char* MsgID, char* MsgText) {
    Call call(cv, kDropTableRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    record.Text(Str(text1)).Text(Str(text2));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWDRTBIF>> sbuff");
}

extern "C" void DICAPCreateTableSiteEx(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId,
                                       const char* resrcname, const char* scmname, const char* tblname, char* MsgID,
                                       char* MsgText) {
    Call call(cv, kTableSiteExRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("resrcname=%s scmname=%s tblname=%s\n", Arg(resrcname), Arg(scmname), Arg(tblname));
    Request request = call.NewRequest(kTableSiteExSize);
    // An empty request ends the call here, before anything is written or sent.
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // The fields follow without a gap: 324 + 132 = 456, 456 + 40 = 496 and 496 + 40 = 536, the
    // block size.
    w.FixedText(324, kResourceWidth, Str(resrcname));
    w.FixedText(456, kNameWidth, Str(scmname));
    w.FixedText(496, kNameWidth, Str(tblname));
    AnswerChain answer;
    // The job id goes before the done word here, the reverse of the parameter list. Both are
    // uint32_t pointers after the cast, so an exchange would compile and store each value in the
    // other's variable.
    call.Asynchronous(std::move(request), &answer, reinterpret_cast<uint32_t*>(jobId), reinterpret_cast<uint32_t*>(done));
}

extern "C" void DICAPCreateTblInfoX(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId,
                                    const char* DataSourceName, int32_t DBKindCode, int32_t SchemaCreateFlag,
                                    const char* SchemaName, const char* SchemaAliasName, const char* SchemaIDName,
                                    int32_t SiteKind, int32_t TableNum, const char* TableName, char* MsgID,
                                    char* MsgText) {
    Call call(cv, kTblInfoXRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("DataSourceName=%s DBKindCode=%ld SchemaCreateFlag=%ld SchemaName=%s SchemaAliasName=%s\n",
                    Arg(DataSourceName), DBKindCode, SchemaCreateFlag, Arg(SchemaName), Arg(SchemaAliasName));
    call.TraceEntry("SchemaIDName=%s SiteKind=%ld TableNum=%ld TableName=%s\n", Arg(SchemaIDName), SiteKind,
                    TableNum, Arg(TableName));
    Request request = call.NewRequest(kTblInfoXSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // The offsets leave no gap: 324 + 132 = 456, two words to 464, then texts of 132, 132 and 260
    // bytes to 596, 728 and 988, and two more words to 996.
    w.FixedText(324, 132, Str(DataSourceName));
    w.U32(456, static_cast<uint32_t>(DBKindCode));
    w.U32(460, static_cast<uint32_t>(SchemaCreateFlag));
    w.FixedText(464, 132, Str(SchemaName));
    w.FixedText(596, 132, Str(SchemaAliasName));
    w.FixedText(728, 260, Str(SchemaIDName));
    w.U32(988, static_cast<uint32_t>(SiteKind));
    w.U32(992, static_cast<uint32_t>(TableNum));
    // The table name takes what is left, 1132 - 996 = 136 bytes, so its width follows the block
    // size.
    w.FixedText(996, kTblInfoXSize - 996, Str(TableName));
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, reinterpret_cast<uint32_t*>(jobId), reinterpret_cast<uint32_t*>(done));
}

extern "C" void DICAPCreateTableInfoXX(PUMCVT* cv, int32_t* rcode, const char* text1, int32_t number1,
                                       const char* text2, const char* text3, const char* text4, int32_t number2,
                                       int32_t number3, const char* text5, const char* text6, char* MsgID,
                                       char* MsgText) {
    Call call(cv, kTableInfoXXRow, rcode, MsgID, MsgText, false);
    Request request = call.NewRequest(kTableInfoXXSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // The nine values go out in argument order. text4 has 256 bytes, not 260 like the last text:
    // 724 + 256 = 980, two words to 988, 988 + 132 = 1120 and 1120 + 260 = 1380.
    w.FixedText(324, 132, Str(text1));
    w.U32(456, static_cast<uint32_t>(number1));
    w.FixedText(460, 132, Str(text2));
    w.FixedText(592, 132, Str(text3));
    w.FixedText(724, 256, Str(text4));
    w.U32(980, static_cast<uint32_t>(number2));
    w.U32(984, static_cast<uint32_t>(number3));
    w.FixedText(988, 132, Str(text5));
    w.FixedText(1120, 260, Str(text6));
    AnswerChain answer;
    // The exchange is synchronous, so there is no job id or done word to hand back, unlike the two
    // creation calls above.
    call.Synchronous(std::move(request), &answer);
}
