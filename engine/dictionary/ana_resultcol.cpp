// The key id, the result columns, the join tables and keys of an aggregation-information set, and
// the description of a dictionary group.
//
// Requests (every byte not named is zero):
//   3221 DICAPSetKeyID            336        324 set id, 328 key id, 332 kind         traced, error-16
//   3223 DICAPSetResultColInfoX   412 + 156n 324 set id, 328 schema (40), 368 table (40), 408 n,
//                                            412 the records                            traced, error-16
//   3203 DICAPSetResultColInfo    408 + 156n 324 schema (40), 364 table (40), 404 n, 408 the records
//   1413 DICAPGetJoinTableInfo    336        324 the caller's op word, 328 set id; single-block list,
//                                            124-byte records                           traced, error-16
//   1414 DICAPGetJoinKeyInfo      336        as 1413, 160-byte records                 traced, error-16
//   3264 DICAPGetJoinTableInfoEX  328        324 set id; answer: 324 u32 table count, 328 u32
//                                            trailing value, 36 i16 read index (kept), 124-byte
//                                            records from 332, a NUL-terminated text behind them
//   1601 DICAPGetGroupDesc        452        324 kind; kind 1: 328 group id; else 332 schema, 372
//                                            table, 412 item (40 each); answer: 324 number, 328
//                                            name (52), 380 text (260), 640, 644 values, 648 text
//                                            to the end of the block
// A result-column record: 0 column name (40) | 40 u32 kind | 44 text (68) | 112 name (40) |
// 152 u32 value; its count field carries 16 bits, so a count stays below 32768.
#include <algorithm>
#include <cstring>
#include <string>

#include "ana_list.h"
#include "ana_own_trace.h"
#include "ana_query_calls.h"
#include "little_endian.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr int32_t kTraceLevel = 9;
constexpr size_t kIdAt = 324;
constexpr size_t kNameWidth = 40;

constexpr AnaRow kSetKeyIdRow{"VWSTKYID:DICAPSetKeyID", 3221, AnaTransport::kSynchronous, AnaRule::kError16,
                              kTraceLevel};
constexpr AnaRow kSetResultColInfoXRow{"VWSTRCIFX", 3223, AnaTransport::kSynchronous, AnaRule::kError16,
                                       kTraceLevel};
constexpr AnaRow kSetResultColInfoRow{"VWSTRCIF", 3203, AnaTransport::kSynchronous, AnaRule::kError16, kTraceLevel};
constexpr AnaRow kJoinTableRow{"DICAPGetJoinTableInfo", 1413, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kJoinKeyRow{"DICAPGetJoinKeyInfo", 1414, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kJoinTableExRow{"DICAPGetJoinTableInfoEX", 3264, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr AnaRow kGroupDescRow{"VWGTGRDE", 1601, AnaTransport::kSynchronous, AnaRule::kError16, 3};

constexpr uint32_t kSetKeyIdSize = 336;

// Result columns.
constexpr size_t kColumnRecordSize = 156;
// Checked before anything is allocated; it also bounds the request, at most 412 + 156 * 32767 =
// 5112064 bytes, which fits the 32-bit size.
constexpr int32_t kColumnCountLimit = 32768;
// The struct's field sizes are used as the widths on the wire, so a change to the struct would
// change the request; this stops one that alters the total size.
static_assert(sizeof(DICResultColRecord) == kColumnRecordSize, "a result column travels as it lies");
constexpr char kColumnCountText[] = "The result-column count must lie in 0 to 32767 and the columns must be given.";

// Writes the records one behind the other, each field at its fixed offset. With the first record
// at 412 the second starts at 568, and its value lies at 568 + 152 = 720. The caller has already
// sized the request for count records.
void PutColumns(BlockWriter& w, size_t at, int32_t count, const DICResultColRecord* columns) {
    for (int32_t i = 0; i < count; ++i, at += kColumnRecordSize) {
        const DICResultColRecord& c = columns[i];
        w.FixedText(at, sizeof c.columnName, TextOf(c.columnName, sizeof c.columnName));
        w.U32(at + 40, static_cast<uint32_t>(c.kind));
        w.FixedText(at + 44, sizeof c.text, TextOf(c.text, sizeof c.text));
        w.FixedText(at + 112, sizeof c.name, TextOf(c.name, sizeof c.name));
        w.U32(at + 152, static_cast<uint32_t>(c.value));
    }
}

// The head of a result-column request: schema and table names at `namesAt`, the count behind them.
void SendColumns(AnaCall& call, bool withId, int32_t aggId, const char* schemaName, const char* tableName,
                 int32_t count, const DICResultColRecord* columns) {
    // A count of 0 may come with null columns and sends a request without records. A refusal
    // happens before any segment is taken.
    if (count < 0 || count >= kColumnCountLimit || (count > 0 && columns == nullptr))
        return call.Fail(kColumnCountText);
    // The set id shifts everything behind it by four bytes. With it the names start at 328, the
    // count lies at 408 and the records at 412; without it these are 324, 404 and 408.
    const size_t namesAt = withId ? kIdAt + 4 : kIdAt;
    const size_t countAt = namesAt + 2 * kNameWidth;
    const size_t recordsAt = countAt + 4;
    Request request = call.NewRequest(static_cast<uint32_t>(recordsAt + kColumnRecordSize * static_cast<size_t>(count)));
    if (!request)
        return;
    BlockWriter& w = request.writer();
    if (withId)
        w.U32(kIdAt, static_cast<uint32_t>(aggId));
    w.FixedText(namesAt, kNameWidth, TextOf(schemaName));
    w.FixedText(namesAt + kNameWidth, kNameWidth, TextOf(tableName));
    w.U32(countAt, static_cast<uint32_t>(count));
    PutColumns(w, recordsAt, count, columns);
    AnswerChain answer;
    call.Exchange(std::move(request), &answer);
}

// Join lists.
constexpr uint32_t kJoinRequestSize = 336;
constexpr size_t kJoinAggIdAt = 328;
constexpr uint32_t kJoinTableRecordSize = 124;
constexpr uint32_t kJoinKeyRecordSize = 160;
constexpr size_t kSingleRecordsAt = 324;
// CopyFields and the copy in DICAPGetJoinTableInfoEX treat the caller's structs as images of the
// answer's records, so their sizes must agree.
static_assert(sizeof(DICJoinTableRecord) == kJoinTableRecordSize && sizeof(DICJoinKeyRecord) == kJoinKeyRecordSize,
              "join records lie as the answer holds them");

// Returns a builder and allocates nothing itself. The op and the set id are captured by value,
// because the builder runs after this function has returned.
AnaRequestBuilder JoinRequest(int32_t op, int32_t aggId) {
    return [op, aggId](AnaCall& call) {
        Request request = call.NewRequest(kJoinRequestSize);
        // When no segment was to be had the empty request is handed back as it is, and nothing is
        // written.
        if (request) {
            request.writer().U32(kIdAt, static_cast<uint32_t>(op)); // sent, never read by the client
            request.writer().U32(kJoinAggIdAt, static_cast<uint32_t>(aggId));
        }
        return request;
    };
}

// The texts of a record, field by field, into the caller's record of the same layout.
bool CopyFields(const BlockReader& block, size_t at, char* out, size_t fields) {
    // Source and target advance together in steps of 40 bytes, so the target fields must lie next
    // to each other in the struct. Each text is cut to 39 characters and a NUL. If a later field
    // runs past the block, the earlier ones have already been written.
    for (size_t i = 0; i < fields; ++i) {
        std::string text;
        if (!block.Text(at + i * kNameWidth, kNameWidth, &text))
            return false;
        CopyText(out + i * kNameWidth, kNameWidth, text);
    }
    return true;
}

// The read index the record at `at` advances the list to.
intptr_t AdvancedIndex(size_t at, uint32_t size) { return static_cast<intptr_t>((at - kSingleRecordsAt) / size + 1); }

// The list of 3264.
constexpr uint32_t kJoinExRequestSize = 328;
constexpr size_t kJoinExCountAt = 324;
constexpr size_t kJoinExValueAt = 328;
// The read position is kept inside the held answer block, so it travels with the caller's word
// from one call to the next and needs no state here.
constexpr size_t kJoinExIndexAt = 36;
constexpr size_t kJoinExRecordsAt = 332;

// Setting the word to null matters as much as the freeing: a null word is what makes the next call
// send a new request.
void FreeKept(PUMCVT* cv, void** ca) {
    DICAPFreeBlockChain(cv, *ca);
    *ca = nullptr;
}

// Group description.
constexpr uint32_t kGroupRequestSize = 452;
constexpr size_t kGroupIdAt = 328;
constexpr size_t kGroupSchemaAt = 332;
constexpr size_t kGroupNameAt = 328;
constexpr size_t kGroupTextAt = 380;
constexpr size_t kGroupTextWidth = LUMVW_GROUP_TEXT_SIZE;
constexpr size_t kGroupValue1At = 640;
constexpr size_t kGroupValue2At = 644;
constexpr size_t kGroupOpenTextAt = 648;

} // namespace

bool GetGroupDesc(PUMCVT* cv, int32_t* rcode, int32_t kind, int32_t groupId, const char* schemaName,
                  const char* tableName, const char* itemName, GroupDescription* out, char* msgId, char* msgText) {
    // The caller's message buffers keep what they hold unless the call fails.
    char id[kMsgIdSize], text[kMsgTextSize];
    // The call works on local message buffers. Only the fail helper below copies them to the
    // caller, so every failing path has to leave through it.
    AnaCall call(cv, kGroupDescRow, rcode, id, text);
    call.TraceStart("kind=%ld,group_id=%ld\n", kind, groupId);
    // Returns whether *out was decided (written, or cleared by a server rcode).
    const auto fail = [&](int32_t rc, bool decided = false) {
        // Sets the final rcode last, over whatever the frame stored, and passes the messages on.
        // The decided flag becomes the function's result and is true only for a server rcode.
        call.SetRcode(rc);
        CopyText(msgId, kMsgIdSize, TextOf(id, sizeof id));
        CopyText(msgText, kMsgTextSize, TextOf(text, sizeof text));
        return decided;
    };
    const auto malformed = [&] {
        call.Malformed();
        return fail(kRcError);
    };
    Request request = call.NewRequest(kGroupRequestSize);
    if (!request)
        return fail(call.rcode());
    BlockWriter& w = request.writer();
    w.U32(kIdAt, static_cast<uint32_t>(kind));
    // Kind 1 names the group by its id alone. Any other kind sends the three names at 332, 372 and
    // 412, the last of which ends at 452, the size of the request.
    if (kind == 1) {
        w.U32(kGroupIdAt, static_cast<uint32_t>(groupId));
    } else {
        w.FixedText(kGroupSchemaAt, kNameWidth, TextOf(schemaName));
        w.FixedText(kGroupSchemaAt + kNameWidth, kNameWidth, TextOf(tableName));
        w.FixedText(kGroupSchemaAt + 2 * kNameWidth, kNameWidth, TextOf(itemName));
    }
    AnswerChain answer;
    // Whatever made the transport fail, the caller gets kRcClosed; the messages are those the
    // frame wrote.
    if (!call.Transported(std::move(request), &answer)) // the messages of 16 and 20
        return fail(kRcClosed);
    const BlockReader block(answer.first());
    int16_t server = 0;
    // The server's code is read before any other field, since the description is only looked at
    // when that code is 0.
    if (answer.first() == nullptr || !block.I16(kServerRcodeAt, &server))
        return malformed();
    if (server != 0) {
        *out = GroupDescription{};
        // Called for the message texts; fail then puts the server's own code into rcode.
        call.ServerResult(block, AnaRule::kError16); // both texts, whatever they hold
        return fail(server, true);
    }
    uint32_t number = 0, value1 = 0, value2 = 0;
    // Everything is read into a local description and moved to the output at the end, so an answer
    // that breaks off halfway leaves the output as it was.
    GroupDescription d;
    // The open text is optional: an answer that ends at 648, right behind the second value, leaves
    // it empty. If present it runs to the end of the block.
    if (!block.U32(kIdAt, &number) || !block.Text(kGroupNameAt, LUMVW_GROUP_NAME_SIZE, &d.name) ||
        !block.Text(kGroupTextAt, kGroupTextWidth, &d.text) || !block.U32(kGroupValue1At, &value1) ||
        !block.U32(kGroupValue2At, &value2) ||
        (block.length() > kGroupOpenTextAt && !block.Text(kGroupOpenTextAt, SIZE_MAX, &d.openText)))
        return malformed();
    // A field filled to its last byte has no room for a NUL, so the lengths are held to what the
    // caller's buffers can take: 259 bytes for the text, and one byte less than its field for the
    // name.
    d.name.resize(std::min(d.name.size(), size_t{LUMVW_GROUP_NAME_SIZE - 1}));
    d.text.resize(std::min(d.text.size(), kGroupTextWidth - 1));
    d.number = static_cast<int32_t>(number);
    d.value1 = static_cast<int32_t>(value1);
    d.value2 = static_cast<int32_t>(value2);
    *out = std::move(d);
    return true;
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPSetKeyID(PUMCVT* cv, int32_t* rcode, int32_t aggId, int32_t keyId, int32_t kind, char* MsgID,
                              char* MsgText) {
    AnaCall call(cv, kSetKeyIdRow, rcode, MsgID, MsgText);
    call.TraceStart();
    Request request = call.NewRequest(kSetKeyIdSize);
    if (!request)
        return;
    request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
    request.writer().U32(kIdAt + 4, static_cast<uint32_t>(keyId));
    request.writer().U32(kIdAt + 8, static_cast<uint32_t>(kind));
    AnswerChain answer;
    // The answer holds nothing to read, and the call object has already put the outcome into rcode
    // and the messages, so the result is not needed.
    call.Exchange(std::move(request), &answer);
}

extern "C" void DICAPSetResultColInfoX(PUMCVT* cv, int32_t* rcode, int32_t aggId, const char* schemaName,
                                       const char* tableName, int32_t count, const DICResultColRecord* columns,
                                       char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetResultColInfoXRow, rcode, MsgID, MsgText);
    call.TraceStart("schema_name=%s,table_name=%s,col_num=%ld\n", TraceText(schemaName), TraceText(tableName), count);
    SendColumns(call, true, aggId, schemaName, tableName, count, columns);
}

extern "C" void DICAPSetResultColInfo(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                      int32_t count, const DICResultColRecord* columns, char* MsgID, char* MsgText) {
    AnaCall call(cv, kSetResultColInfoRow, rcode, MsgID, MsgText);
    call.TraceStart("col_num=%ld\n", count);
    // The 0 is a placeholder for the set id: with the flag false it is never written into the
    // request.
    SendColumns(call, false, 0, schemaName, tableName, count, columns);
}

extern "C" void DICAPGetJoinTableInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t aggId, int32_t* count,
                                      DICJoinTableRecord* record, char* MsgID, char* MsgText) {
    int32_t recnum = 0; // the count of the end line: what the call delivered
    // The trace gets the addresses of rcode and recnum, so that its end line can show their final
    // values. recnum is declared first and therefore outlives it. The start line reads the
    // caller's word, which means ca itself must not be null.
    const OwnTrace trace(kTraceLevel, "<<VWGTJTIF>> start. op=%ld,ca=%08lx\n", "<<VWGTJTIF>> end. rcode=%ld,recnum=%ld\n",
                         rcode, &recnum, op, reinterpret_cast<intptr_t>(*ca));
    AnaCall call(cv, kJoinTableRow, rcode, MsgID, MsgText);
    int16_t answerCount = 0;
    // Fills the caller's record from the answer record at the given offset: three 40-byte texts,
    // then the kind at 120. Returning false reports a record that runs past the block.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        uint32_t kind = 0;
        if (!CopyFields(block, at, record->schemaName, 3) || !block.U32(at + 120, &kind))
            return false;
        record->kind = static_cast<int32_t>(kind);
        // The index shown is the one after this record: the second record lies at 324 + 124 = 448,
        // which gives (448 - 324) / 124 + 1 = 2.
        trace.Line("<<VWGTJTIF>> ansrec=%ld,scm=%s,tbl=%s,rel=%s,kind=%ld\n", AdvancedIndex(at, kJoinTableRecordSize),
                   TraceText(record->schemaName), TraceText(record->tableName), TraceText(record->relationName),
                   record->kind);
        return true;
    };
    SingleBlockList(call, SingleBlockLayout{kJoinTableRecordSize}, ca, JoinRequest(op, aggId), read, &answerCount);
    // Only a successful call sets the count. At the end of the list the caller's value stays,
    // unlike in DICAPGetJoinKeyInfo.
    if (call.ok())
        *count = recnum = answerCount;
}

extern "C" void DICAPGetJoinKeyInfo(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t aggId, int32_t* count,
                                    DICJoinKeyRecord* record, char* MsgID, char* MsgText) {
    int32_t recnum = 0; // the count of the end line: what the call delivered
    const OwnTrace trace(kTraceLevel, "<<VWGTJKIF>> start.\n", "<<VWGTJKIF>> end. rcode=%ld,recnum=%ld\n", rcode,
                         &recnum);
    AnaCall call(cv, kJoinKeyRow, rcode, MsgID, MsgText);
    int16_t answerCount = 0;
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        // The four texts of 40 bytes make up the whole 160-byte record, so there is no number to
        // read behind them.
        if (!CopyFields(block, at, record->transactionRelation, 4))
            return false;
        trace.Line("<<VWGTJKIF>> ansrec=%ld,trn_rel=%s,trn_key=%s\n", AdvancedIndex(at, kJoinKeyRecordSize),
                   TraceText(record->transactionRelation), TraceText(record->transactionKey));
        trace.Line("<<VWGTJKIF>> mst_rel=%s,mst_key=%s\n", TraceText(record->masterRelation),
                   TraceText(record->masterKey));
        return true;
    };
    SingleBlockList(call, SingleBlockLayout{kJoinKeyRecordSize}, ca, JoinRequest(op, aggId), read, &answerCount);
    if (call.ok() || call.rcode() == kRcNoData) // the end of the list also tells the count
        *count = recnum = answerCount;
}

extern "C" void DICAPGetJoinTableInfoEX(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t aggId,
                                        int32_t* count, DICJoinTableRecord* record, int32_t* trailingValue,
                                        const char** trailingText, char* MsgID, char* MsgText) {
    // Hands out one record per call. The first call fetches the whole answer and leaves it in the
    // caller's word; later calls read on from there, and the first call that does not succeed
    // frees it. The three outputs are reset first, so no path leaves old values in them.
    AnaCall call(cv, kJoinTableExRow, rcode, MsgID, MsgText);
    *count = 0;
    *trailingValue = 0;
    *trailingText = nullptr;
    // Op 2 ends the list early: the held answer is dropped and the caller sees the same rcode as
    // at a normal end.
    if (op == 2) {
        FreeKept(cv, ca);
        return call.SetRcode(kRcNoData);
    }
    if (*ca == nullptr) {
        Request request = call.NewRequest(kJoinExRequestSize);
        if (!request)
            return;
        request.writer().U32(kIdAt, static_cast<uint32_t>(aggId));
        AnswerChain answer;
        // On failure the word stays null, so nothing needs freeing. On success the chain passes
        // from the local object to the word, which owns it from here on.
        if (!call.Exchange(std::move(request), &answer))
            return;
        *ca = answer.Release();
    }
    // The body is a lambda so that each early return inside it still reaches the cleanup below.
    [&] {
        const BlockReader block(*ca);
        uint32_t tables = 0, value = 0;
        int16_t index = 0;
        // A negative index is refused here, because as an unsigned number it would turn into a
        // huge offset.
        if (!block.U32(kJoinExCountAt, &tables) || !block.U32(kJoinExValueAt, &value) ||
            !block.I16(kJoinExIndexAt, &index) || index < 0)
            return call.Malformed();
        *count = static_cast<int32_t>(tables);
        *trailingValue = static_cast<int32_t>(value);
        // An answer of no tables may still carry the server's FROM text: it is handed out once,
        // with no record, so the caller does not lose the whole FROM clause.
        const bool textOnly = tables == 0 && value != 0 && index == 0;
        // With no tables but a text, the first call finds index 0 and passes. It moves the index
        // to 1, so the second call ends here.
        if (!textOnly && static_cast<uint32_t>(index) >= tables)
            return call.SetRcode(kRcNoData);
        // Index 1 gives 332 + 124 = 456. A text-only answer has no record at this place, so the
        // bounds check applies only when one will be copied.
        const size_t at = kJoinExRecordsAt + static_cast<size_t>(index) * kJoinTableRecordSize;
        if (!textOnly && !block.Has(at, kJoinTableRecordSize))
            return call.Malformed();
        const char* text = nullptr;
        if (value != 0) {
            // The text behind the records, NUL-terminated inside the block.
            const uint64_t textAt = kJoinExRecordsAt + uint64_t{kJoinTableRecordSize} * tables;
            // The text starts behind all records, not behind the current one: with two tables at
            // 332 + 248 = 580. The 64-bit sum keeps a very large table count from wrapping to a
            // small offset that would pass this check.
            if (textAt >= block.length())
                return call.Malformed();
            text = reinterpret_cast<const char*>(block.bytes() + textAt);
            // The caller gets a plain C string, so its NUL must lie inside the block; otherwise
            // reading it would run past the end.
            if (std::memchr(text, '\0', block.length() - textAt) == nullptr)
                return call.Malformed();
        }
        // In the text-only case the caller's record is left untouched.
        if (!textOnly)
            std::memcpy(record, block.bytes() + at, kJoinTableRecordSize);
        *trailingText = text;
        // The index advances last, once every check has passed. The text handed out points into
        // the held block and is valid only until that block is freed, which the call reporting the
        // end of the list does.
        lumc::PutU16LEAt(static_cast<uint8_t*>(*ca) + kJoinExIndexAt, static_cast<uint16_t>(index + 1));
    }();
    // The end of the list counts as not ok too, so the normal end frees the answer just as an
    // error does.
    if (!call.ok()) {
        *trailingText = nullptr;
        FreeKept(cv, ca);
    }
}

extern "C" void DICAPGetGroupDesc(PUMCVT* cv, int32_t* rcode, int32_t kind, int32_t groupId, const char* schemaName,
                                  const char* tableName, const char* itemName, int32_t* number, char* name, char* text,
                                  int32_t* value1, int32_t* value2, char* openText, char* MsgID, char* MsgText) {
    GroupDescription d;
    // A server rcode returns true with an empty description, so the lines below then set the
    // numbers to 0 and the texts to empty strings.
    if (!GetGroupDesc(cv, rcode, kind, groupId, schemaName, tableName, itemName, &d, MsgID, MsgText))
        return; // a transport failure leaves the outputs
    *number = d.number;
    CopyText(name, LUMVW_GROUP_NAME_SIZE, d.name);
    CopyText(text, LUMVW_GROUP_TEXT_SIZE, d.text);
    *value1 = d.value1;
    *value2 = d.value2;
    // The export's buffer for the open text is only as large as the one for the name, so a longer
    // text is cut here; GetGroupDesc delivers it whole.
    CopyText(openText, LUMVW_GROUP_NAME_SIZE, d.openText);
}
