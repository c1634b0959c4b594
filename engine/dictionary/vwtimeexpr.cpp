// The time-expression columns of a dictionary table: two partner items and a base date where an
// expression column holds its text. Add, update, delete, list and describe them; the list and the
// key requests behave as those of the expression columns.
#include "expr_record.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Each entry point builds a Call from its own row and leaves the exchange to a shared helper. Add
// and update pack their arguments into one struct that SetTimeExpr turns into numbered record
// fields, while delete sends only an item id. The list and describe calls work the other way: they
// pair field numbers with the caller's output pointers and let ExprList or ExprInfo fill them.
// List shares its record layout and field numbers with add and update, but describe has its own.
// Nothing is kept here between calls, so whatever a list needs to continue travels through the
// caller's arguments.
constexpr FunctionRow kAddTimeExprRow{"DICAPAddTimeExpr", 2217,       kExprSetVariant,   false,
                                      Memory::kText,      "VWADTEXP", PathSource::kCopy, 9};
constexpr FunctionRow kUpdTimeExprRow{"DICAPUpdTimeExpr", 2218,       kExprSetVariant,   false,
                                      Memory::kText,      "VWUPTEXP", PathSource::kCopy, 9};
constexpr FunctionRow kDelTimeExprRow{"DICAPDelTimeExpr", 2219, kR3, false, Memory::kText, "VWDLTEXP",
                                      PathSource::kCopy,  9};
constexpr FunctionRow kGetTimeExprRow{"DICAPGetTimeExpr", 2216,       kExprListVariant,  true,
                                      Memory::kText,      "VWGTTCOL", PathSource::kCopy, 3};
// This row has no module name, so it must not be given to SetTimeExpr, which builds a string from
// the module. Its last text is the source name under which the describe call logs its results.
constexpr FunctionRow kGetTimeExprInfoRow{"DICAPGetTimeExprInfo", 2262, kExprInfoVariant, false, Memory::kText, nullptr,
                                          PathSource::kCopy,      0,    "vwgtextm"};

// The parameters of the add and update calls, in their order (the DicMode the add call ignores).
struct TimeExprIn {
    // Both callers fill this struct with a positional brace list, so the order of the members is
    // part of the contract. Swapping two neighbours of the same type still compiles and silently
    // sends each value in the other's field.
    int32_t ItemID;
    const char* scmname;
    const char* tblname;
    const char* colname;
    int32_t DicMode;
    const char* heading;
    const char* comment;
    const char* unit;
    // The order follows the exported parameter lists, not the digits. If these were sorted to 2,
    // 3, 4, 5, 6, 7, the second initializer, the caller's TimeValue5, would land in TimeValue3,
    // TimeValue3 in TimeValue4 and TimeValue4 in TimeValue5.
    int32_t TimeValue2, TimeValue5, TimeValue3, TimeValue4, TimeValue6, TimeValue7;
    // A partner item is a kind, a table and an item name; the second partner repeats the three in
    // the same order.
    int32_t P1Kind;
    const char* P1TableName;
    const char* P1ItemName;
    int32_t P2Kind;
    const char* P2TableName;
    const char* P2ItemName;
    // The index is also the offset from the field number kTimeBaseType: entry 0 is BaseType, entry
    // 3 is BaseDay and entry 8 is AdjType.
    int32_t base[kTimeBaseValues]; // BaseType .. AdjType
};

// Add and update send the same record; the add call's use leaves DicMode (and, in both, the
// TimeValue1 of the unused parameter 13) zero. The wait ends on the caller's done flag.
void SetTimeExpr(Call& call, uint8_t use, uint32_t* done, const TimeExprIn& p) {
    // The names that identify the column are traced before anything is sent, so the trace shows
    // them even when the request fails. TraceArg turns each text into the integer form the trace
    // arguments take.
    call.TraceEntry("scmname=%s tblname=%s colname=%s\n", TraceArg(p.scmname), TraceArg(p.tblname),
                    TraceArg(p.colname));
    // The format is put together at run time because the module differs between add and update;
    // for add the line starts with <<VWADTEXP>>. The module must not be null, and since it becomes
    // part of a format string it must hold no percent sign.
    const std::string second = "<<" + std::string(call.row().module) + ">> heading=%s comment=%s unit=%s\n";
    // The trace call takes five values after the format, so the two that this line does not need
    // are passed as zero.
    PUMCJDBG(call.row().traceLevel, second.c_str(), TraceArg(p.heading), TraceArg(p.comment), TraceArg(p.unit), 0, 0);
    // This relies on the nine base fields having consecutive numbers: base(3) sends p.base[3], the
    // BaseDay, under kTimeBaseType + 3. The sum is an int, hence the cast back to the 8-bit field
    // number.
    auto base = [&p](int i) { return InNumber(static_cast<uint8_t>(kTimeBaseType + i), p.base[i]); };
    // Each value is paired with its field number, and a wrong pairing compiles but fills another
    // field. The list is the same for both uses, and the use value decides which entries take
    // effect. A new field needs an entry here, a struct member and a place in both callers' brace
    // lists.
    SendRecord(call, kTimeExprRequestSize, kTimeExprRecord, use,
               {InNumber(kTimeItemID, p.ItemID),
                InText(kTimeSchema, p.scmname),
                InText(kTimeTable, p.tblname),
                InText(kTimeColumn, p.colname),
                InNumber(kTimeDicMode, p.DicMode),
                InText(kTimeHeading, p.heading),
                InText(kTimeComment, p.comment),
                InText(kTimeUnit, p.unit),
                InNumber(kTimeValue2, p.TimeValue2),
                InNumber(kTimeValue5, p.TimeValue5),
                InNumber(kTimeValue3, p.TimeValue3),
                InNumber(kTimeValue4, p.TimeValue4),
                InNumber(kTimeValue6, p.TimeValue6),
                InNumber(kTimeValue7, p.TimeValue7),
                InNumber(kTimeP1Kind, p.P1Kind),
                InText(kTimeP1Table, p.P1TableName),
                InText(kTimeP1Item, p.P1ItemName),
                InNumber(kTimeP2Kind, p.P2Kind),
                InText(kTimeP2Table, p.P2TableName),
                InText(kTimeP2Item, p.P2ItemName),
                base(0),
                base(1),
                base(2),
                base(3),
                base(4),
                base(5),
                base(6),
                base(7),
                base(8)},
               done);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// The outcome reaches the caller only through rcode, MsgID and MsgText. Parameters 4 and 13 are
// never read but hold their places: with C linkage, a caller built against another parameter list
// would still link and pass shifted arguments. ItemID is an input here, so no new id is handed
// back.
extern "C" void DICAPAddTimeExpr(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t /*unused4*/, int32_t ItemID,
                                 const char* scmname, const char* tblname, const char* colname, int32_t DicMode,
                                 const char* heading, const char* comment, const char* unit, int32_t /*unused13*/,
                                 int32_t TimeValue2, int32_t TimeValue5, int32_t TimeValue3, int32_t TimeValue4,
                                 int32_t TimeValue6, int32_t TimeValue7, int32_t P1Kind, const char* P1TableName,
                                 const char* P1ItemName, int32_t P2Kind, const char* P2TableName,
                                 const char* P2ItemName, int32_t BaseType, int32_t BaseYear, int32_t BaseMonth,
                                 int32_t BaseDay, int32_t BaseDsp, int32_t BaseKind, int32_t FisType, int32_t RelType,
                                 int32_t AdjType, char* MsgID, char* MsgText) {
    // The call object comes first because the trace and the request both go through it, and
    // because it is given the return code and message buffers that report a failure.
    Call call(cv, kAddTimeExprRow, rcode, MsgID, MsgText, false);
    // The inner braces gather the nine separate base parameters into the array. Their order has to
    // stay that of the consecutive field numbers used in SetTimeExpr.
    SetTimeExpr(call, kAddSets, done,
                {ItemID,
                 scmname,
                 tblname,
                 colname,
                 DicMode,
                 heading,
                 comment,
                 unit,
                 TimeValue2,
                 TimeValue5,
                 TimeValue3,
                 TimeValue4,
                 TimeValue6,
                 TimeValue7,
                 P1Kind,
                 P1TableName,
                 P1ItemName,
                 P2Kind,
                 P2TableName,
                 P2ItemName,
                 {BaseType, BaseYear, BaseMonth, BaseDay, BaseDsp, BaseKind, FisType, RelType, AdjType}});
}

// Takes the same parameters in the same order as the add call and differs only in the row and the
// use value. A change to the parameter order has to be made in both functions and in TimeExprIn
// together.
extern "C" void DICAPUpdTimeExpr(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t /*unused4*/, int32_t ItemID,
                                 const char* scmname, const char* tblname, const char* colname, int32_t DicMode,
                                 const char* heading, const char* comment, const char* unit, int32_t /*unused13*/,
                                 int32_t TimeValue2, int32_t TimeValue5, int32_t TimeValue3, int32_t TimeValue4,
                                 int32_t TimeValue6, int32_t TimeValue7, int32_t P1Kind, const char* P1TableName,
                                 const char* P1ItemName, int32_t P2Kind, const char* P2TableName,
                                 const char* P2ItemName, int32_t BaseType, int32_t BaseYear, int32_t BaseMonth,
                                 int32_t BaseDay, int32_t BaseDsp, int32_t BaseKind, int32_t FisType, int32_t RelType,
                                 int32_t AdjType, char* MsgID, char* MsgText) {
    Call call(cv, kUpdTimeExprRow, rcode, MsgID, MsgText, false);
    // With kUpdSets the DicMode counts: a caller passing 2 sends 2, while the same argument to the
    // add call leaves the field zero.
    SetTimeExpr(call, kUpdSets, done,
                {ItemID,
                 scmname,
                 tblname,
                 colname,
                 DicMode,
                 heading,
                 comment,
                 unit,
                 TimeValue2,
                 TimeValue5,
                 TimeValue3,
                 TimeValue4,
                 TimeValue6,
                 TimeValue7,
                 P1Kind,
                 P1TableName,
                 P1ItemName,
                 P2Kind,
                 P2TableName,
                 P2ItemName,
                 {BaseType, BaseYear, BaseMonth, BaseDay, BaseDsp, BaseKind, FisType, RelType, AdjType}});
}

// The item id alone selects the column, so no schema, table or column name is needed. Unlike the
// other calls here it takes no done flag.
extern "C" void DICAPDelTimeExpr(PUMCVT* cv, int32_t* rcode, int32_t itmid, char* MsgID, char* MsgText) {
    Call call(cv, kDelTimeExprRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("itmid=%ld\n", itmid);
    // The cast keeps the bit pattern, so an id of -1 goes on as 4294967295 and is not rejected
    // here.
    DeleteById(call, static_cast<uint32_t>(itmid));
}

// Schema and table name choose the table, and colname is an output here, unlike in add and update.
// op, ca, done and count are handed to ExprList unread, so the steps of listing are governed there
// and not in this function.
extern "C" void DICAPGetTimeExpr(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done, int32_t /*unused6*/,
                                 int32_t* count, int32_t* ItemID, const char* scmname, const char* tblname,
                                 char* colname, int32_t* DicMode, char* heading, char* comment, char* unit,
                                 int32_t* TimeValue1, int32_t* TimeValue2, int32_t* TimeValue5, int32_t* TimeValue3,
                                 int32_t* TimeValue4, int32_t* TimeValue6, int32_t* TimeValue7, int32_t* P1Kind,
                                 char* P1TableName, char* P1ItemName, int32_t* P2Kind, char* P2TableName,
                                 char* P2ItemName, int32_t* BaseType, int32_t* BaseYear, int32_t* BaseMonth,
                                 int32_t* BaseDay, int32_t* BaseDsp, int32_t* BaseKind, int32_t* FisType,
                                 int32_t* RelType, int32_t* AdjType, char* MsgID, char* MsgText) {
    Call call(cv, kGetTimeExprRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("DICAPGetTimeExpr scmname=%s tblname=%s\n", TraceArg(scmname), TraceArg(tblname));
    // Collecting the pointers lets one index pick both the field number and its target. The order
    // must match the order in which add and update send these values, or a listed column would
    // come back with its base values exchanged.
    int32_t* base[kTimeBaseValues] = {BaseType, BaseYear, BaseMonth, BaseDay, BaseDsp,
                                      BaseKind, FisType,  RelType,   AdjType};
    // baseOut(8), for example, ties field kTimeBaseType + 8 to AdjType. The array is captured by
    // reference, which holds because the lambda is used only while this function runs.
    auto baseOut = [&base](int i) { return OutNumber(static_cast<uint8_t>(kTimeBaseType + i), base[i]); };
    // The record is the one SetTimeExpr sends, so a change to its layout touches both directions.
    // The outputs differ from the inputs in two ways: schema and table are missing because the
    // caller supplied them, and TimeValue1 is returned although add and update have no entry for
    // it.
    ExprList(call, op, ca, scmname, tblname, done, count, kTimeExprRecord, kListReturns,
             {OutNumber(kTimeItemID, ItemID),
              OutText(kTimeColumn, colname),
              OutNumber(kTimeDicMode, DicMode),
              OutText(kTimeHeading, heading),
              OutText(kTimeComment, comment),
              OutText(kTimeUnit, unit),
              OutNumber(kTimeValue1, TimeValue1),
              OutNumber(kTimeValue2, TimeValue2),
              OutNumber(kTimeValue5, TimeValue5),
              OutNumber(kTimeValue3, TimeValue3),
              OutNumber(kTimeValue4, TimeValue4),
              OutNumber(kTimeValue6, TimeValue6),
              OutNumber(kTimeValue7, TimeValue7),
              OutNumber(kTimeP1Kind, P1Kind),
              OutText(kTimeP1Table, P1TableName),
              OutText(kTimeP1Item, P1ItemName),
              OutNumber(kTimeP2Kind, P2Kind),
              OutText(kTimeP2Table, P2TableName),
              OutText(kTimeP2Item, P2ItemName),
              baseOut(0),
              baseOut(1),
              baseOut(2),
              baseOut(3),
              baseOut(4),
              baseOut(5),
              baseOut(6),
              baseOut(7),
              baseOut(8)},
             "DICAPReadTimeExpr");
}

// Finds one column by schema, table and item name, so the item id is an output. After a successful
// answer the numeric results are read back for the log, which means those pointers must be valid
// even if the caller has no use for the values.
extern "C" void DICAPGetTimeExprInfo(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId,
                                     const char* SchemaAliasName, const char* TableName, const char* ItemName,
                                     int32_t* DicMode, int32_t* ItemID, char* ItemHead, char* ItemComment,
                                     char* ItemUnit, int32_t* ItemDataType, int32_t* ItemAllCol, int32_t* ItemDecCol,
                                     int32_t* SeqNum, int32_t* ExprType, int32_t* P1Kind, char* P1TableName,
                                     char* P1ItemName, int32_t* P2Kind, char* P2TableName, char* P2ItemName,
                                     int32_t* BaseType, int32_t* BaseYear, int32_t* BaseMonth, int32_t* BaseDay,
                                     int32_t* BaseDsp, int32_t* BaseKind, int32_t* FisType, int32_t* RelType,
                                     int32_t* AdjType, int32_t* AddDate, int32_t* UpdateDate, char* MsgID,
                                     char* MsgText) {
    Call call(cv, kGetTimeExprInfoRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("SchemaAliasName=%s TableName=%s ItemName=%s\n", TraceArg(SchemaAliasName), TraceArg(TableName),
                    TraceArg(ItemName));
    int32_t* base[kTimeBaseValues] = {BaseType, BaseYear, BaseMonth, BaseDay, BaseDsp,
                                      BaseKind, FisType,  RelType,   AdjType};
    // Describe has its own field numbers, so the offset starts at kTInfoBaseType and not at the
    // kTimeBaseType of the list. Both rely on nine consecutive numbers.
    auto baseOut = [&base](int i) { return OutNumber(static_cast<uint8_t>(kTInfoBaseType + i), base[i]); };
    // A false result returns before the log lines, which would otherwise print outputs that no
    // answer has filled. The record carries the data type, sizes, sequence number and dates that
    // the list lacks, but none of the TimeValue numbers.
    if (!ExprInfo(call, SchemaAliasName, TableName, ItemName, jobId, done, kTimeExprInfoRecord,
                  {OutNumber(kTInfoDicMode, DicMode),
                   OutNumber(kTInfoItemID, ItemID),
                   OutText(kTInfoHead, ItemHead),
                   OutText(kTInfoComment, ItemComment),
                   OutText(kTInfoUnit, ItemUnit),
                   OutNumber(kTInfoDataType, ItemDataType),
                   OutNumber(kTInfoAllCol, ItemAllCol),
                   OutNumber(kTInfoDecCol, ItemDecCol),
                   OutNumber(kTInfoSeqNum, SeqNum),
                   OutNumber(kTInfoExprType, ExprType),
                   OutNumber(kTInfoP1Kind, P1Kind),
                   OutText(kTInfoP1Table, P1TableName),
                   OutText(kTInfoP1Item, P1ItemName),
                   OutNumber(kTInfoP2Kind, P2Kind),
                   OutText(kTInfoP2Table, P2TableName),
                   OutText(kTInfoP2Item, P2ItemName),
                   baseOut(0),
                   baseOut(1),
                   baseOut(2),
                   baseOut(3),
                   baseOut(4),
                   baseOut(5),
                   baseOut(6),
                   baseOut(7),
                   baseOut(8),
                   OutNumber(kTInfoAddDate, AddDate),
                   OutNumber(kTInfoUpdateDate, UpdateDate)}))
        return;
    const char* source = kGetTimeExprInfoRow.logSource;
    // The name is converted once and serves as the first value of every log line below.
    const intptr_t name = TraceArg("(DICAPGetTimeExprInfo)");
    // Each log call takes exactly five values after its format. The name uses one, so a line can
    // show at most four results, and unused places are filled with zero; this is why the answer is
    // spread over several lines.
    LumcErrorLog_Dump0(1, source, 0, "%s ItemID=%ld DicMode=%ld\n", name, *ItemID, *DicMode, 0, 0);
    LumcErrorLog_Dump0(1, source, 0, "%s AddDate=%ld UpdateDate=%ld ItemDataType=%ld\n", name, *AddDate, *UpdateDate,
                       *ItemDataType, 0);
    LumcErrorLog_Dump0(1, source, 0, "%s ItemAllCol=%ld ItemDecCol=%ld ExprType=%ld SeqNum=%ld\n", name, *ItemAllCol,
                       *ItemDecCol, *ExprType, *SeqNum);
    LumcErrorLog_Dump0(1, source, 0, "%s ItemHead=%s ItemComment=%s ItemUnit=%s\n", name, TraceArg(ItemHead),
                       TraceArg(ItemComment), TraceArg(ItemUnit), 0);
    LumcErrorLog_Dump0(1, source, 0, "%s P1Kind=%ld P1TableName=%s P1ItemName=%s\n", name, *P1Kind,
                       TraceArg(P1TableName), TraceArg(P1ItemName), 0);
    LumcErrorLog_Dump0(1, source, 0, "%s P2Kind=%ld P2TableName=%s P2ItemName=%s\n", name, *P2Kind,
                       TraceArg(P2TableName), TraceArg(P2ItemName), 0);
    // The nine base values need three lines under that limit: four here, four on the next and
    // AdjType alone on the last.
    LumcErrorLog_Dump0(1, source, 0, "%s BaseType=%ld BaseYear=%ld BaseMonth=%ld BaseDay=%ld\n", name, *BaseType,
                       *BaseYear, *BaseMonth, *BaseDay);
    LumcErrorLog_Dump0(1, source, 0, "%s BaseDsp=%ld BaseKind=%ld FisType=%ld RelType=%ld\n", name, *BaseDsp, *BaseKind,
                       *FisType, *RelType);
    LumcErrorLog_Dump0(1, source, 0, "%s AdjType=%ld\n", name, *AdjType, 0, 0, 0);
}
