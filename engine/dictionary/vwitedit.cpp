// Item editing: the change chains of item definitions (plain, behind a schema and table head, and
// behind a site head with two selectors), the removal chain, and the change of an item's kind.
#include <string>
#include <utility>

#include "edit_calls.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Each exported function here packs its parameters into bytes and leaves the exchange to shared
// helpers. The chain calls build one record with RecordBuilder and give it to AppendEditRecord
// along with the caller's anchor, done and count. The two headed ones put the schema and table
// names into a separate head and go through AppendHeadedItem, which adds trace lines and the
// jobId. The kind change works differently: it fills one fixed-offset request, sends it and reads
// a 16-bit number back. In each of them a Call is set up first, as it carries the return code and
// message buffers that the later steps report through.
constexpr FunctionRow kAlterItemRow{"DICAPAlterItemInfo", 2133, kR5, false, Memory::kEngine, nullptr};
constexpr FunctionRow kAlterItemExRow{"DICAPAlterItemInfoEx", 2135, kR5, false, Memory::kEngine, nullptr};
constexpr FunctionRow kAlterItemSiteRow{"DICAPAlterItemSite", 2213, kR5, false, Memory::kEngine, nullptr};
constexpr FunctionRow kDropItemRow{"DICAPDropItemInfo", 2143, kR5, false, Memory::kEngine, nullptr};
// Both kind calls log under the older call's name.
constexpr Variant kAsync16{Exchange::kAsynchronous, Entry::kFullClear, Transfer::kEngine, ServerRule::k16};
constexpr FunctionRow kAlterItemKindRow{"DICAPAlterItemKind", 2267, kAsync16, false, Memory::kText, nullptr,
                                        PathSource::kCopy,    0,    "vwalitkd"};

// The two selectors are neighbouring 16-bit words, 320 + 2 = 322. The kind call's answer value
// also sits at 320, but in the answer block of a different call, so the constants are independent
// of each other.
constexpr size_t kSelector1At = 320;
constexpr size_t kSelector2At = 322;
// The last field written is four bytes at 492 and ends at 496, inside the 500 bytes. A field added
// behind it has to fit in the four bytes left, or this size must change too.
constexpr uint32_t kAlterItemKindSize = 500;
constexpr size_t kKindAnswerAt = 320;
constexpr int32_t kTimeKind = 5;

// Trace arguments travel as integers wide enough for a pointer. A null text becomes an empty
// string because a %s conversion must not be given null. Nothing is copied, so the text has to
// stay alive during the trace call.
intptr_t Arg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

// The seven numbers, `itemname` and texts 2 to 5 of a change record behind a head.
std::string HeadedItemRecord(const int32_t (&numbers)[7], const char* itemname, const char* text2, const char* text3,
                             const char* text4, const char* text5) {
    // All seven numbers come before the texts, although the exported signatures mix them: number7
    // is passed behind text5 but is stored before `itemname`. The array parameter fixes the count
    // at seven.
    RecordBuilder record;
    // The cast keeps the bit pattern of negative numbers, so -1 is stored as 0xFFFFFFFF.
    for (int32_t n : numbers)
        record.U32(static_cast<uint32_t>(n));
    record.Text(Str(itemname)).Text(Str(text2)).Text(Str(text3)).Text(Str(text4)).Text(Str(text5));
    return record.bytes();
}

// A headed chain call: its own start and end lines at level 3 around the shared step.
void AppendHeadedItem(Call& call, const char* module, int32_t* jobId, int32_t* done, void** anchor, int32_t count,
                      const char* scmname, const char* tblname, const char* itemname, const std::string& record,
                      ChainOptions options) {
    const std::string tag = std::string("(") + module + ") ";
    // The tag becomes part of the format string itself, which is why `module` must not contain a
    // percent sign.
    PUMCJDBG(3, (tag + "start. scmname=%s,tblname=%s,itemname=%s\n").c_str(), Arg(scmname), Arg(tblname),
             Arg(itemname), 0, 0);
    const std::string title = std::string("<<") + module + ">> sbuff";
    // `title` is a named local so that this pointer stays valid until AppendEditRecord has
    // returned; a temporary string would be gone by then.
    options.dumpTitle = title.c_str();
    // Signed and unsigned forms of the same integer type may alias in C++, so the helper can write
    // the caller's int32_t variables through these pointers.
    options.jobId = reinterpret_cast<uint32_t*>(jobId);
    options.done = reinterpret_cast<uint32_t*>(done);
    AppendEditRecord(call, anchor, count, record, std::move(options));
    PUMCJDBG(3, (tag + "end. rcode=%ld\n").c_str(), call.rcode(), 0, 0, 0, 0);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAlterItemInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                   int32_t number1, const char* text1, const char* text2, const char* text3,
                                   const char* text4, const char* text5, const char* text6, const char* text7,
                                   char* MsgID, char* MsgText) {
    Call call(cv, kAlterItemRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    // The number takes bytes 0 to 3 and the reserved word bytes 4 to 7, so the texts start at byte
    // 8.
    record.U32(static_cast<uint32_t>(number1)).U32(0); // four reserved bytes
    // Nothing added here labels the texts, so their order alone tells them apart. It must stay the
    // parameter order.
    for (const char* text : {text1, text2, text3, text4, text5, text6, text7})
        record.Text(Str(text));
    // This form takes `done` as a direct argument, and there is no jobId. The headed calls pass
    // both inside ChainOptions.
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWALITIF>> sbuff");
}

extern "C" void DICAPAlterItemInfoEx(PUMCVT* cv, int32_t* rcode, int32_t* jobId, int32_t* done, void** anchor,
                                     int32_t count, int32_t number1, int32_t number2, const char* scmname,
                                     const char* tblname, const char* itemname, const char* text2, int32_t number3,
                                     int32_t number4, int32_t number5, int32_t number6, const char* text3,
                                     const char* text4, const char* text5, int32_t number7, char* MsgID,
                                     char* MsgText) {
    Call call(cv, kAlterItemExRow, rcode, MsgID, MsgText, false);
    RecordBuilder head;
    // Schema and table go into the head and `itemname` into the record, so the record alone does
    // not tell which table is meant.
    head.Text(Str(scmname)).Text(Str(tblname));
    ChainOptions options;
    options.head = head.bytes();
    // scmname, tblname and itemname are handed over again just for the start line of the trace;
    // the bytes to send are already complete in the head and the record.
    AppendHeadedItem(call, "VWALITEX", jobId, done, anchor, count, scmname, tblname, itemname,
                     HeadedItemRecord({number1, number2, number3, number4, number5, number6, number7}, itemname,
                                      text2, text3, text4, text5),
                     std::move(options));
}

extern "C" void DICAPAlterItemSite(PUMCVT* cv, int32_t* rcode, int32_t* jobId, int32_t* done, void** anchor,
                                   int32_t count, int32_t number1, int32_t number2, const char* headText,
                                   int32_t selector1, int32_t selector2, const char* scmname, const char* tblname,
                                   const char* itemname, const char* text2, int32_t number3, int32_t number4,
                                   int32_t number5, int32_t number6, const char* text3, const char* text4,
                                   const char* text5, int32_t number7, char* MsgID, char* MsgText) {
    Call call(cv, kAlterItemSiteRow, rcode, MsgID, MsgText, false);
    RecordBuilder head;
    // headText comes third in the head, behind the table name, though the caller passes it before
    // both names.
    head.Text(Str(scmname)).Text(Str(tblname)).Text(Str(headText));
    ChainOptions options;
    options.head = head.bytes();
    // Both selectors are cut to their low 16 bits: 65537 would be sent as 1 and -1 as 65535.
    options.words.push_back({kSelector1At, static_cast<uint16_t>(selector1), true});
    options.words.push_back({kSelector2At, static_cast<uint16_t>(selector2), true});
    AppendHeadedItem(call, "VWALITSI", jobId, done, anchor, count, scmname, tblname, itemname,
                     HeadedItemRecord({number1, number2, number3, number4, number5, number6, number7}, itemname,
                                      text2, text3, text4, text5),
                     std::move(options));
}

extern "C" void DICAPDropItemInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                  const char* text1, const char* text2, const char* text3, char* MsgID,
                                  char* MsgText) {
    Call call(cv, kDropItemRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    // A removal record has no leading number, unlike the change records; it is the three texts
    // alone.
    record.Text(Str(text1)).Text(Str(text2)).Text(Str(text3));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWDRITIF>> sbuff");
}

// Sends one request and returns the answer's number. `answerValue` is written without a check, so
// it must not be null. It is zeroed before anything is sent, which means that a return on any
// failure leaves 0 there.
extern "C" void DICAPAlterItemKindEx(PUMCVT* cv, int32_t* rcode, const char* SchemaAliasName, const char* TableName,
                                     const char* ItemName, int32_t ItemKind, int32_t ItemTimeFlag,
                                     int32_t ItemTimeKind, const char* ItemTimePic, int32_t ItemAggNum,
                                     int32_t ItemAggMonth, int32_t ItemAggDay, int32_t ItemExprKind,
                                     int32_t* answerValue, char* MsgID, char* MsgText) {
    Call call(cv, kAlterItemKindRow, rcode, MsgID, MsgText, false);
    *answerValue = 0;
    call.TraceEntry("SchemaAliasName=%s TableName=%s ItemName=%s ItemKind=%ld\n", Arg(SchemaAliasName),
                    Arg(TableName), Arg(ItemName), ItemKind);
    // The time settings are traced for every kind, including those whose request leaves them out.
    // The trace shows what the caller passed, not what was sent.
    call.TraceEntry("ItemTimeFlag=%ld ItemTimeKind=%ld ItemTimePic=%s\n", ItemTimeFlag, ItemTimeKind,
                    Arg(ItemTimePic));
    call.TraceEntry("ItemAggNum=%ld ItemAggMonth=%ld ItemAggDay=%ld ItemExprKind=%ld\n", ItemAggNum, ItemAggMonth,
                    ItemAggDay, ItemExprKind);
    Request request = call.NewRequest(kAlterItemKindSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // The three names lie edge to edge: 324 + 40 = 364, 364 + 40 = 404, 404 + 40 = 444, where the
    // kind begins. Widening one would overwrite the next.
    w.FixedText(324, 40, Str(SchemaAliasName));
    w.FixedText(364, 40, Str(TableName));
    w.FixedText(404, 40, Str(ItemName));
    w.U32(444, static_cast<uint32_t>(ItemKind));
    // The time and aggregation settings belong to time items only.
    if (ItemKind == kTimeKind) {
        // This group fills 448 to 491 without a gap, the 24-byte picture running from 456 to 480.
        // For other kinds the values passed by the caller are ignored.
        w.U32(448, static_cast<uint32_t>(ItemTimeFlag));
        w.U32(452, static_cast<uint32_t>(ItemTimeKind));
        w.FixedText(456, 24, Str(ItemTimePic));
        w.U32(480, static_cast<uint32_t>(ItemAggNum));
        w.U32(484, static_cast<uint32_t>(ItemAggMonth));
        w.U32(488, static_cast<uint32_t>(ItemAggDay));
    }
    // The expression kind stands outside the branch because it is sent for every item kind.
    w.U32(492, static_cast<uint32_t>(ItemExprKind));
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer))
        return;
    // The answer is a signed 16-bit value taken from the first block and widened on assignment, so
    // a negative value stays negative. It is read into a local first, so a block too short for it
    // ends in Malformed with *answerValue still 0.
    int16_t value = 0;
    if (!BlockReader(answer.first()).I16(kKindAnswerAt, &value))
        return call.Malformed();
    *answerValue = value;
}

extern "C" void DICAPAlterItemKind(PUMCVT* cv, int32_t* rcode, const char* SchemaAliasName, const char* TableName,
                                   const char* ItemName, int32_t ItemKind, int32_t ItemTimeFlag, int32_t ItemTimeKind,
                                   const char* ItemTimePic, int32_t ItemAggNum, int32_t ItemAggMonth,
                                   int32_t ItemAggDay, int32_t ItemExprKind, char* MsgID, char* MsgText) {
    // This variant has no parameter for the answer, so a local takes it and is dropped. Everything
    // else, including rcode and the messages, is passed straight through.
    int32_t answerValue = 0;
    DICAPAlterItemKindEx(cv, rcode, SchemaAliasName, TableName, ItemName, ItemKind, ItemTimeFlag, ItemTimeKind,
                         ItemTimePic, ItemAggNum, ItemAggMonth, ItemAggDay, ItemExprKind, &answerValue, MsgID,
                         MsgText);
}
