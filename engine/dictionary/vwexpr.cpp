// The expression columns of a dictionary table: add, update, delete, list and describe them in
// their short form (a 260-byte expression), their long form (2004 bytes) and the full information
// record, and the local test whether an expression type is available for a database kind.
// No call checks its texts: each is cut to its field less one byte.
#include "expr_record.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// The 9 is the traceLevel that DICAPAddExpr uses for its second trace line. That line spells out
// VWADEXPR by hand, so a new module name here must be changed there as well.
constexpr FunctionRow kAddExprRow{"DICAPAddExpr", 701,        kExprSetVariant,   false,
                                  Memory::kText,  "VWADEXPR", PathSource::kCopy, 9};
constexpr FunctionRow kUpdExprRow{"DICAPUpdExpr", 702,        kExprSetVariant,   false,
                                  Memory::kText,  "VWUPEXPR", PathSource::kCopy, 9};
constexpr FunctionRow kDelExprRow{"DICAPDelExpr", 703, kR3, false, Memory::kText, "VWDLEXPR", PathSource::kCopy, 9};
constexpr FunctionRow kInfExprRow{"DICAPInfExpr", 704, kR3, false, Memory::kText, "VWIFEXPR", PathSource::kCopy, 9};
// The three list rows, 706, 707 and 2256, share the module name VWGTECOL and are told apart by
// function name and number. They are also the only rows here whose flag is true.
constexpr FunctionRow kGetExprColRow{"DICAPGetExprCol", 706,        kExprListVariant,  true,
                                     Memory::kText,     "VWGTECOL", PathSource::kCopy, 3};
constexpr FunctionRow kGetExprColExRow{"DICAPGetExprColEx", 707,        kExprListVariant,  true,
                                       Memory::kText,       "VWGTECOL", PathSource::kCopy, 3};
constexpr FunctionRow kGetExprLongRow{"DICAPGetExprLong", 2256,       kExprListVariant,  true,
                                      Memory::kText,      "VWGTECOL", PathSource::kCopy, 3};
// The long add and update write their own trace lines: the tag followed by the function's name.
constexpr FunctionRow kAddExprLongRow{"DICAPAddExprLong", 2254, kExprSetVariant, false, Memory::kText, "VWADLEXP"};
// Like the long add row, this one stops at the module name and leaves the later fields at their
// defaults. SetExprLong therefore takes its trace level from kLongTraceLevel and not from the row.
constexpr FunctionRow kUpdExprLongRow{"DICAPUpdExprLong", 2255, kExprSetVariant, false, Memory::kText, "VWUPLEXP"};
// This row has no module name. SetExprLong builds a std::string from row.module, which is
// undefined for a null pointer, so this row must not be passed to it. The last text is the
// logSource under which DICAPGetExprInfo dumps its results.
constexpr FunctionRow kGetExprInfoRow{"DICAPGetExprInfo", 2261, kExprInfoVariant, false, Memory::kText, nullptr,
                                      PathSource::kCopy,  0,    "vwgtexif"};

constexpr int32_t kLongTraceLevel = 3;

// The long forms' add and update: the same record, only the op differs.
void SetExprLong(PUMCVT* cv, const FunctionRow& row, int32_t* rcode, int32_t ItemID, const char* scmname,
                 const char* tblname, const char* colname, const char* heading, const char* comment, const char* unit,
                 int32_t LongValue3, int32_t LongValue4, int32_t LongValue5, int32_t LongValue6, const char* expstr,
                 char* MsgID, char* MsgText) {
    // The tag becomes part of the format string, so neither the module nor the function name may
    // hold a percent sign. For the add row it reads "<<VWADLEXP>> DICAPAddExprLong". The caller's
    // texts are passed as arguments instead, where a percent sign is plain data.
    const std::string tag = "<<" + std::string(row.module) + ">> " + row.name;
    // Each trace call takes five values after its format, so the seven texts need two lines: five
    // here, then two more with three zeros as filling.
    PUMCJDBG(kLongTraceLevel, (tag + " start. scmname=%s tblname=%s colname=%s heading=%s comment=%s\n").c_str(),
             TraceArg(scmname), TraceArg(tblname), TraceArg(colname), TraceArg(heading), TraceArg(comment));
    PUMCJDBG(kLongTraceLevel, (tag + " unit=%s expstr=%s\n").c_str(), TraceArg(unit), TraceArg(expstr), 0, 0, 0);
    {
        // The Call has a block of its own so that it is closed before the end line reads *rcode.
        // The start lines above are written by hand, and the last argument is false as in the
        // other entries that trace their own start.
        Call call(cv, row, rcode, MsgID, MsgText, false);
        // The field constant in each pair decides where a value goes. The four LongValue numbers
        // are all int32_t, so a swapped pair would still compile. LongValue1 and LongValue2 are no
        // inputs of the long forms; DICAPGetExprLong only returns them.
        SendRecord(call, kExprLongRequestSize, kExprLongRecord, kColSets,
                   {InNumber(kLongItemID, ItemID), InText(kLongSchema, scmname), InText(kLongTable, tblname),
                    InText(kLongColumn, colname), InText(kLongHeading, heading), InText(kLongComment, comment),
                    InText(kLongUnit, unit), InNumber(kLongValue3, LongValue3), InNumber(kLongValue4, LongValue4),
                    InNumber(kLongValue5, LongValue5), InNumber(kLongValue6, LongValue6), InText(kLongExpr, expstr)});
    }
    PUMCJDBG(kLongTraceLevel, (tag + " end. rcode=%ld\n").c_str(), *rcode, 0, 0, 0, 0);
}

} // namespace

// Sends the three-part key and takes the answer's text from kRecordsAt. *text is assigned only on
// the last line, so after a failed exchange or a malformed answer it still holds what the caller
// had in it. The outcome is reported through rcode alone.
void InfExpr(PUMCVT* cv, int32_t* rcode, const char* scm, const char* tbl, const char* col, std::string* text,
             char* msgId, char* msgText) {
    Call call(cv, kInfExprRow, rcode, msgId, msgText, false);
    call.TraceEntry("scm=%s tbl=%s col=%s\n", TraceArg(scm), TraceArg(tbl), TraceArg(col));
    AnswerChain answer;
    if (!call.Synchronous(KeyRequest(call, kInfExprRequestSize, scm, tbl, col), &answer))
        return;
    // The text runs to its NUL, or to the end of the block.
    std::string value;
    // The text is read into a local string first, so a failed read cannot leave a partial value in
    // *text.
    if (!BlockReader(answer.first()).Text(kRecordsAt, SIZE_MAX, &value))
        return call.Malformed();
    *text = std::move(value);
}

} // namespace lumvw

using namespace lumvw;

// Add takes no DicMode and no ItemDataType, unlike DICAPUpdExpr. The value list below leaves both
// out and goes with kAddSets instead of kUpdSets.
extern "C" void DICAPAddExpr(PUMCVT* cv, int32_t* rcode, int32_t ItemID, const char* scmname, const char* tblname,
                             const char* colname, const char* heading, const char* comment, const char* unit,
                             int32_t ItemAllCol, int32_t ItemDecCol, int32_t ItemExprType, const char* expr,
                             char* MsgID, char* MsgText) {
    Call call(cv, kAddExprRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s colname=%s\n", TraceArg(scmname), TraceArg(tblname), TraceArg(colname));
    // The first trace line carries the key, this one the remaining texts, at the row's own level
    // so that both can be switched together. Four texts are passed, and the 0 fills the fifth
    // place.
    PUMCJDBG(kAddExprRow.traceLevel, "<<VWADEXPR>> heading=%s comment=%s unit=%s expr=%s\n", TraceArg(heading),
             TraceArg(comment), TraceArg(unit), TraceArg(expr), 0);
    // Add and update share one request size and one record layout; the set and the value list are
    // what differ. A new column field therefore has to be considered in both calls and in the two
    // short listings, which read the same kExprColRecord.
    SendRecord(call, kExprColRequestSize, kExprColRecord, kAddSets,
               {InNumber(kColItemID, ItemID), InText(kColSchema, scmname), InText(kColTable, tblname),
                InText(kColColumn, colname), InText(kColHeading, heading), InText(kColComment, comment),
                InText(kColUnit, unit), InNumber(kColAllCol, ItemAllCol), InNumber(kColDecCol, ItemDecCol),
                InNumber(kColExprType, ItemExprType), InText(kColExpr, expr)});
}

extern "C" void DICAPUpdExpr(PUMCVT* cv, int32_t* rcode, int32_t ItemID, int32_t DicMode, const char* scmname,
                             const char* tblname, const char* colname, const char* heading, const char* comment,
                             const char* unit, int32_t ItemDataType, int32_t ItemAllCol, int32_t ItemDecCol,
                             int32_t ItemExprType, const char* expr, char* MsgID, char* MsgText) {
    // This entry writes no opening trace line of its own and leaves the last argument of the Call
    // at its default, where the other entries pass false.
    Call call(cv, kUpdExprRow, rcode, MsgID, MsgText);
    // ItemDataType, ItemAllCol, ItemDecCol and ItemExprType are neighbours of one type in the
    // parameter list, so the compiler cannot catch a mix-up. Check each against its kCol constant
    // when the list changes.
    SendRecord(call, kExprColRequestSize, kExprColRecord, kUpdSets,
               {InNumber(kColItemID, ItemID), InNumber(kColDicMode, DicMode), InText(kColSchema, scmname),
                InText(kColTable, tblname), InText(kColColumn, colname), InText(kColHeading, heading),
                InText(kColComment, comment), InText(kColUnit, unit), InNumber(kColDataType, ItemDataType),
                InNumber(kColAllCol, ItemAllCol), InNumber(kColDecCol, ItemDecCol),
                InNumber(kColExprType, ItemExprType), InText(kColExpr, expr)});
}

extern "C" void DICAPDelExpr(PUMCVT* cv, int32_t* rcode, int32_t coid, char* MsgID, char* MsgText) {
    Call call(cv, kDelExprRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("coid=%ld\n", coid);
    // The id goes out unsigned while the trace line above shows it signed: a coid of -1 is traced
    // as -1 and sent as 4294967295.
    DeleteById(call, static_cast<uint32_t>(coid));
}

// The C form of InfExpr. The caller's buffer must hold LUMVW_EXPR_INF_TEXT_SIZE bytes, since no
// size is passed in.
extern "C" void DICAPInfExpr(PUMCVT* cv, int32_t* rcode, const char* scm, const char* tbl, const char* col, char* text,
                             char* MsgID, char* MsgText) {
    std::string value;
    InfExpr(cv, rcode, scm, tbl, col, &value, MsgID, MsgText);
    // InfExpr has returned by now and its Call is closed, so *rcode is final. On any other code
    // the caller's text is left as it was.
    if (*rcode == kRcOk)
        CopyText(text, LUMVW_EXPR_INF_TEXT_SIZE, value);
}

extern "C" void DICAPGetExprCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t* count, int32_t* ItemID,
                                const char* scmname, const char* tblname, char* colname, int32_t* DicMode,
                                char* heading, char* comment, char* unit, int32_t* ItemDataType, int32_t* ItemAllCol,
                                int32_t* ItemDecCol, int32_t* ItemExprType, char* expr, char* MsgID, char* MsgText) {
    Call call(cv, kGetExprColRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s\n", TraceArg(scmname), TraceArg(tblname));
    // The nullptr stands in the place where the other two listings pass done, because this entry
    // has no such output. The closing name says Read where the entry itself says Get.
    ExprList(call, op, ca, scmname, tblname, nullptr, count, kExprColRecord, kListReturns,
             {OutNumber(kColItemID, ItemID), OutText(kColColumn, colname), OutNumber(kColDicMode, DicMode),
              OutText(kColHeading, heading), OutText(kColComment, comment), OutText(kColUnit, unit),
              OutNumber(kColDataType, ItemDataType), OutNumber(kColAllCol, ItemAllCol),
              OutNumber(kColDecCol, ItemDecCol), OutNumber(kColExprType, ItemExprType), OutText(kColExpr, expr)},
             "DICAPReadExprCol");
}

// Differs from DICAPGetExprCol by done and ExtValue. ExtValue sits between ItemAllCol and
// ItemDecCol, so the outputs after it are shifted by one place against the shorter entry. All of
// these are int32_t pointers, and a call with the old order would compile as long as the count
// fits.
extern "C" void DICAPGetExprColEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done, int32_t* count,
                                  int32_t* ItemID, const char* scmname, const char* tblname, char* colname,
                                  int32_t* DicMode, char* heading, char* comment, char* unit, int32_t* ItemDataType,
                                  int32_t* ItemAllCol, int32_t* ExtValue, int32_t* ItemDecCol, int32_t* ItemExprType,
                                  char* expr, char* MsgID, char* MsgText) {
    Call call(cv, kGetExprColExRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s\n", TraceArg(scmname), TraceArg(tblname));
    // kExReturns goes with the added kColExtValue output; the record layout is still
    // kExprColRecord.
    ExprList(call, op, ca, scmname, tblname, done, count, kExprColRecord, kExReturns,
             {OutNumber(kColItemID, ItemID), OutText(kColColumn, colname), OutNumber(kColDicMode, DicMode),
              OutText(kColHeading, heading), OutText(kColComment, comment), OutText(kColUnit, unit),
              OutNumber(kColDataType, ItemDataType), OutNumber(kColAllCol, ItemAllCol),
              OutNumber(kColExtValue, ExtValue), OutNumber(kColDecCol, ItemDecCol),
              OutNumber(kColExprType, ItemExprType), OutText(kColExpr, expr)},
             "DICAPReadExprColEx");
}

extern "C" void DICAPAddExprLong(PUMCVT* cv, int32_t* rcode, int32_t ItemID, const char* scmname, const char* tblname,
                                 const char* colname, const char* heading, const char* comment, const char* unit,
                                 int32_t LongValue3, int32_t LongValue4, int32_t LongValue5, int32_t LongValue6,
                                 const char* expstr, char* MsgID, char* MsgText) {
    SetExprLong(cv, kAddExprLongRow, rcode, ItemID, scmname, tblname, colname, heading, comment, unit, LongValue3,
                LongValue4, LongValue5, LongValue6, expstr, MsgID, MsgText);
}

extern "C" void DICAPUpdExprLong(PUMCVT* cv, int32_t* rcode, int32_t ItemID, const char* scmname, const char* tblname,
                                 const char* colname, const char* heading, const char* comment, const char* unit,
                                 int32_t LongValue3, int32_t LongValue4, int32_t LongValue5, int32_t LongValue6,
                                 const char* expstr, char* MsgID, char* MsgText) {
    SetExprLong(cv, kUpdExprLongRow, rcode, ItemID, scmname, tblname, colname, heading, comment, unit, LongValue3,
                LongValue4, LongValue5, LongValue6, expstr, MsgID, MsgText);
}

// Lists the long record. The six LongValue outputs take the place of the data type, column and
// expression type numbers of the short listing, and the caller's expr buffer has to suit the long
// expression field, not the short one.
extern "C" void DICAPGetExprLong(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t* done, int32_t* count,
                                 int32_t* ItemID, const char* scmname, const char* tblname, char* colname,
                                 int32_t* DicMode, char* heading, char* comment, char* unit, int32_t* LongValue1,
                                 int32_t* LongValue2, int32_t* LongValue3, int32_t* LongValue4, int32_t* LongValue5,
                                 int32_t* LongValue6, char* expr, char* MsgID, char* MsgText) {
    Call call(cv, kGetExprLongRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s\n", TraceArg(scmname), TraceArg(tblname));
    // This listing passes done like DICAPGetExprColEx but uses kListReturns like DICAPGetExprCol,
    // because it has no ExtValue.
    ExprList(call, op, ca, scmname, tblname, done, count, kExprLongRecord, kListReturns,
             {OutNumber(kLongItemID, ItemID), OutText(kLongColumn, colname), OutNumber(kLongDicMode, DicMode),
              OutText(kLongHeading, heading), OutText(kLongComment, comment), OutText(kLongUnit, unit),
              OutNumber(kLongValue1, LongValue1), OutNumber(kLongValue2, LongValue2),
              OutNumber(kLongValue3, LongValue3), OutNumber(kLongValue4, LongValue4),
              OutNumber(kLongValue5, LongValue5), OutNumber(kLongValue6, LongValue6), OutText(kLongExpr, expr)},
             "DICAPReadExprLong");
}

// The caller must supply real pointers for all the number outputs: once ExprInfo succeeds, the
// dumps at the end read through each of them.
extern "C" void DICAPGetExprInfo(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId,
                                 const char* SchemaAliasName, const char* TableName, const char* ItemName,
                                 int32_t* DicMode, int32_t* ItemID, char* ItemHead, char* ItemComment, char* ItemUnit,
                                 int32_t* ItemDataType, int32_t* ItemAllCol, int32_t* ItemDecCol, int32_t* ItemExprType,
                                 char* ItemExpr, int32_t* AddDate, int32_t* UpdateDate, char* MsgID, char* MsgText) {
    Call call(cv, kGetExprInfoRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("SchemaAliasName=%s TableName=%s ItemName=%s\n", TraceArg(SchemaAliasName), TraceArg(TableName),
                    TraceArg(ItemName));
    // ExprInfo takes jobId before done, while this entry takes done before jobId. Both are
    // uint32_t pointers, so exchanging them would go unnoticed by the compiler. On false the
    // function returns before the dumps, which read the outputs.
    if (!ExprInfo(call, SchemaAliasName, TableName, ItemName, jobId, done, kExprInfoRecord,
                  {OutNumber(kInfoDicMode, DicMode), OutNumber(kInfoItemID, ItemID), OutText(kInfoHead, ItemHead),
                   OutText(kInfoComment, ItemComment), OutText(kInfoUnit, ItemUnit),
                   OutNumber(kInfoDataType, ItemDataType), OutNumber(kInfoAllCol, ItemAllCol),
                   OutNumber(kInfoDecCol, ItemDecCol), OutNumber(kInfoExprType, ItemExprType),
                   OutText(kInfoExpr, ItemExpr), OutNumber(kInfoAddDate, AddDate),
                   OutNumber(kInfoUpdateDate, UpdateDate)}))
        return;
    const char* source = kGetExprInfoRow.logSource;
    // The name is passed as the first %s value of each dump, which leaves four of the five places
    // for results.
    const intptr_t name = TraceArg("(DICAPGetExprInfo)");
    // The twelve outputs are spread over four lines as 2, 3, 3 and 4 values, with zeros filling
    // the unused places.
    LumcErrorLog_Dump0(1, source, 0, "%s ItemID=%ld DicMode=%ld\n", name, *ItemID, *DicMode, 0, 0);
    LumcErrorLog_Dump0(1, source, 0, "%s AddDate=%ld UpdateDate=%ld ItemDataType=%ld\n", name, *AddDate, *UpdateDate,
                       *ItemDataType, 0);
    LumcErrorLog_Dump0(1, source, 0, "%s ItemAllCol=%ld ItemDecCol=%ld ItemExprType=%ld\n", name, *ItemAllCol,
                       *ItemDecCol, *ItemExprType, 0);
    LumcErrorLog_Dump0(1, source, 0, "%s ItemHead=%s ItemComment=%s ItemUnit=%s ItemExpr=%s\n", name,
                       TraceArg(ItemHead), TraceArg(ItemComment), TraceArg(ItemUnit), TraceArg(ItemExpr));
}

// Decides without any request: cv is not used, and the result depends on DBKind and TypeCode
// alone. The answer is given twice, as the return value and through Available, which may be null.
// *rcode is kRcOk for every input, so a refusal is not an error.
extern "C" int32_t DICAPIsExprAvailable(PUMCVT* /*cv*/, int32_t* rcode, int32_t DBKind, int32_t /*unused*/,
                                        int32_t TypeCode, int32_t* Available, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    // Both message buffers are emptied on each call, so they must have their full sizes even
    // though no message is ever put in them here.
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    // The expression types a database kind cannot evaluate; the kind is an unsigned code.
    const uint32_t kind = static_cast<uint32_t>(DBKind);
    bool refused = false;
    // The cases list refusals, and whatever is not listed counts as available. Kind 8 with type 3
    // falls in the range 1 to 4 and gives 0; kind 8 with type 5 gives 1. A negative DBKind turns
    // into a large unsigned number, reaches the default and also gives 1.
    switch (kind) {
    case 8:
        refused = (TypeCode >= 1 && TypeCode <= 4) || TypeCode == 10;
        break;
    case 80:
        refused = TypeCode == 3;
        break;
    case 81:
        refused = TypeCode == 4 || TypeCode == 10;
        break;
    default:
        break;
    }
    // A 1 means only that the pair is not refused above. An unknown type such as 99 gets it too,
    // so the result does not prove that the type exists.
    const int32_t available = refused ? 0 : 1;
    if (Available != nullptr)
        *Available = available;
    return available;
}
