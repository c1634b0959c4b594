// The dictionary editing session and schema editing: chains built one record per call (sent by
// the call that appends the announced last record) and the two definitions of a schema from a
// resource.
#include <string>
#include <utility>

#include "dic_list.h"
#include "edit_calls.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Turns dictionary and schema editing calls into requests. The chain functions pack their
// arguments into one record and pass it through AppendEditRecord to AppendChainRecord, together
// with the caller's anchor and announced count. Nothing is kept here between calls, so a caller
// has to pass the same anchor for all records of one chain. The two schema-site functions take no
// anchor: each fills one request block and hands it to Asynchronous with the caller's job id and
// done flag.
constexpr FunctionRow ChainRow(const char* name, uint16_t op) {
    return FunctionRow{name, op, kR5, false, Memory::kEngine, nullptr};
}
constexpr FunctionRow kOpenDictRow = ChainRow("DICAPOpenDictInfo", 2121);
constexpr FunctionRow kCloseDictRow = ChainRow("DICAPCloseDictInfo", 2122);
constexpr FunctionRow kCreateSchemaRow = ChainRow("DICAPCreateSchemaInfo", 2111);
constexpr FunctionRow kAlterSchemaRow = ChainRow("DICAPAlterSchemaInfo", 2131);
constexpr FunctionRow kAlterSchemaExRow = ChainRow("DICAPAlterSchemaInfoEx", 2134);
constexpr FunctionRow kDropSchemaRow = ChainRow("DICAPDropSchemaInfo", 2141);
// This row has the form of the chain functions' rows, though its function builds the whole request
// in one call.
constexpr FunctionRow kSchemaSiteRow = ChainRow("DICAPCreateSchemaSite", 2209);
// Written out in full because its memory kind and its last field differ from what ChainRow sets.
constexpr FunctionRow kSchemaSiteExRow{"DICAPCreateSchemaSiteEx", 2265, kR5, false, Memory::kText, nullptr,
                                       PathSource::kCopy,         0,    "vwcrscsx"};

// The fields below lie end to end: 324 + 132 = 456, + 40 = 496, + 256 = 752, then three numbers of
// 4 bytes each up to 764. Changing one width moves every later offset and this size.
constexpr uint32_t kSchemaSiteExSize = 764;
constexpr size_t kResourceNameAt = 324;
constexpr size_t kResourceNameWidth = 132;
constexpr size_t kSchemaNameAt = 456;
constexpr size_t kSchemaNameWidth = 40;
constexpr size_t kSchemaIdNameAt = 496;
constexpr size_t kSchemaIdNameWidth = 256;
constexpr size_t kDbTypeAt = 752;
constexpr size_t kSiteKindAt = 756;
constexpr size_t kSiteNumberAt = 760;

} // namespace

// One record of a count-driven editing chain; the caller's done flag reports the answer.
void AppendEditRecord(Call& call, void** anchor, int32_t* done, int32_t announced, const std::string& record,
                      const char* dumpTitle) {
    ChainOptions options;
    options.dumpTitle = dumpTitle;
    // The exported functions use int32_t for the flag while the chain options take uint32_t. The
    // two have the same size, and C++ allows access to an object through its signed or unsigned
    // counterpart.
    options.done = reinterpret_cast<uint32_t*>(done);
    AppendEditRecord(call, anchor, announced, record, std::move(options));
}

void AppendEditRecord(Call& call, void** anchor, int32_t announced, const std::string& record,
                      ChainOptions options) {
    // Set here for both overloads, so a dump level already in the caller's options is replaced.
    // The options come by value, which leaves the caller's own copy as it was.
    options.dumpLevel = 4;
    // The answer ends with this function; callers get no access to its blocks and learn the
    // outcome through the call's return code and the done flag.
    AnswerChain answer;
    AppendChainRecord(call, anchor, static_cast<uint32_t>(announced), record, options, &answer);
}

} // namespace lumvw

using namespace lumvw;

namespace {

// Kinds 2 and 3 name their object with two and three names; every other kind with one.
std::string DictObjectRecord(int32_t kind, const char* name1, const char* name2, const char* name3) {
    // The kind goes first because it decides how many names follow, and no name count is written.
    // Kind 1 gives the number and one name, kind 3 the number and three names. Names that a kind
    // does not use are ignored, whatever the caller passed.
    RecordBuilder record;
    record.U32(static_cast<uint32_t>(kind)).Text(Str(name1));
    if (kind == 2 || kind == 3)
        record.Text(Str(name2));
    if (kind == 3)
        record.Text(Str(name3));
    return record.bytes();
}

} // namespace

// One call names one object. To open three, the caller makes three calls with count 3 and the same
// anchor, and the third one sends the chain.
extern "C" void DICAPOpenDictInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                  int32_t kind, const char* name1, const char* name2, const char* name3, char* MsgID,
                                  char* MsgText) {
    Call call(cv, kOpenDictRow, rcode, MsgID, MsgText);
    AppendEditRecord(call, anchor, done, count, DictObjectRecord(kind, name1, name2, name3), "<<VWOPDICT>> sbuff");
}

// Uses the same record form as DICAPOpenDictInfo, so an object is named for closing just as it was
// for opening; the op code in the row tells the two requests apart.
extern "C" void DICAPCloseDictInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                   int32_t kind, const char* name1, const char* name2, const char* name3, char* MsgID,
                                   char* MsgText) {
    Call call(cv, kCloseDictRow, rcode, MsgID, MsgText);
    AppendEditRecord(call, anchor, done, count, DictObjectRecord(kind, name1, name2, name3), "<<VWCLDICT>> sbuff");
}

extern "C" void DICAPCreateSchemaInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                      const char* text1, const char* text2, int32_t number1, int32_t number2,
                                      const char* text3, char* MsgID, char* MsgText) {
    Call call(cv, kCreateSchemaRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    // Both numbers go ahead of the texts, although the parameters have them between text2 and
    // text3. The record's order is what the receiver reads, so it must not be rearranged to match
    // the parameter list.
    record.U32(static_cast<uint32_t>(number1)).U32(static_cast<uint32_t>(number2));
    record.Text(Str(text1)).Text(Str(text2)).Text(Str(text3));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWCRSCIF>> sbuff");
}

extern "C" void DICAPAlterSchemaInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                     int32_t number1, const char* text1, const char* text2, const char* text3,
                                     int32_t number2, char* MsgID, char* MsgText) {
    Call call(cv, kAlterSchemaRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    // number2 is the last parameter but the second value in the record, which gives this record
    // the same layout as the one for creating a schema.
    record.U32(static_cast<uint32_t>(number1)).U32(static_cast<uint32_t>(number2));
    record.Text(Str(text1)).Text(Str(text2)).Text(Str(text3));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWALSCIF>> sbuff");
}

extern "C" void DICAPAlterSchemaInfoEx(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                       int32_t number1, const char* text1, const char* text2, const char* text3,
                                       const char* text4, int32_t number2, char* MsgID, char* MsgText) {
    Call call(cv, kAlterSchemaExRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    record.U32(static_cast<uint32_t>(number1)).U32(static_cast<uint32_t>(number2));
    // The fourth text comes after the three that DICAPAlterSchemaInfo also writes, so the two
    // records agree up to there.
    record.Text(Str(text1)).Text(Str(text2)).Text(Str(text3)).Text(Str(text4));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWALSCEX>> sbuff");
}

extern "C" void DICAPDropSchemaInfo(PUMCVT* cv, int32_t* rcode, void** anchor, int32_t* done, int32_t count,
                                    const char* text1, char* MsgID, char* MsgText) {
    Call call(cv, kDropSchemaRow, rcode, MsgID, MsgText);
    RecordBuilder record;
    // The record is the one text, with no number ahead of it.
    record.Text(Str(text1));
    AppendEditRecord(call, anchor, done, count, record.bytes(), "<<VWDRSCIF>> sbuff");
}

extern "C" void DICAPCreateSchemaSite(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId, const char* text1,
                                      const char* text2, int32_t number1, int32_t number2, const char* text3,
                                      const char* text4, int32_t number3, char* MsgID, char* MsgText) {
    Call call(cv, kSchemaSiteRow, rcode, MsgID, MsgText);
    RecordBuilder texts;
    texts.Text(Str(text1)).Text(Str(text2)).Text(Str(text3)).Text(Str(text4));
    // This may refer to the builder's own buffer, so texts has to stay alive and unchanged until
    // the bytes are copied into the block.
    const std::string& bytes = texts.bytes();
    // The texts must fit the record area of a single block, as they are not spread over several.
    // Checking before the request is made means that nothing has to be undone on failure.
    if (bytes.size() > kChainRecordMax)
        return call.Fail(kRecordTooLargeText);
    // The block has the fixed chain size, while the second argument counts just the part in use:
    // the offset of the record area plus the length of the texts.
    Request request = call.NewRequest(kChainBlockSize, static_cast<uint32_t>(kChainRecordsAt + bytes.size()));
    if (!request)
        return;
    BlockWriter& w = request.writer();
    // There is no chain to count here, so the three count fields of the block header carry the
    // caller's plain numbers. The byte field keeps its usual meaning, the length of the texts.
    w.U32(kChainCountAt, static_cast<uint32_t>(number1));
    w.U32(kChainAppendedAt, static_cast<uint32_t>(number2));
    w.U32(kChainInBlockAt, static_cast<uint32_t>(number3));
    w.U32(kChainBytesAt, static_cast<uint32_t>(bytes.size()));
    w.Bytes(kChainRecordsAt, bytes);
    AnswerChain answer;
    // The job id goes before the done flag, the reverse of this function's own parameters. Both
    // are int32_t pointers, so exchanging them would compile without a warning.
    call.Asynchronous(std::move(request), &answer, reinterpret_cast<uint32_t*>(jobId), reinterpret_cast<uint32_t*>(done));
}

extern "C" void DICAPCreateSchemaSiteEx(PUMCVT* cv, int32_t* rcode, int32_t* done, int32_t* jobId,
                                        const char* resrcname, const char* scmname, const char* scmIdname,
                                        int32_t dbtype, int32_t sitekind, int32_t number, char* MsgID,
                                        char* MsgText) {
    // The entry line is written by TraceEntry below with the argument values in it, so false is
    // passed here, as in DICAPGetDataRecord.
    Call call(cv, kSchemaSiteExRow, rcode, MsgID, MsgText, false);
    // The names travel as integers and are printed with %s, so a null pointer is replaced by an
    // empty string first.
    call.TraceEntry("resrcname=%s scmname=%s scmIdname=%s dbtype=%ld sitekind=%ld\n",
                    reinterpret_cast<intptr_t>(resrcname != nullptr ? resrcname : ""),
                    reinterpret_cast<intptr_t>(scmname != nullptr ? scmname : ""),
                    reinterpret_cast<intptr_t>(scmIdname != nullptr ? scmIdname : ""), dbtype, sitekind);
    Request request = call.NewRequest(kSchemaSiteExSize);
    if (!request)
        return;
    // Each name is cut to its field less one byte, so that it keeps its NUL.
    BlockWriter& w = request.writer();
    // The longest names that fit are 131, 39 and 255 bytes for the three fields; a longer one is
    // shortened and the call goes on.
    w.FixedText(kResourceNameAt, kResourceNameWidth, Str(resrcname));
    w.FixedText(kSchemaNameAt, kSchemaNameWidth, Str(scmname));
    w.FixedText(kSchemaIdNameAt, kSchemaIdNameWidth, Str(scmIdname));
    w.U32(kDbTypeAt, static_cast<uint32_t>(dbtype));
    w.U32(kSiteKindAt, static_cast<uint32_t>(sitekind));
    w.U32(kSiteNumberAt, static_cast<uint32_t>(number));
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, reinterpret_cast<uint32_t*>(jobId), reinterpret_cast<uint32_t*>(done));
}
