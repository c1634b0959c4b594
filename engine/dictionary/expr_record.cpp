/*
 * Moves call parameters to and from fixed-offset records, with the field tables deciding where
 * each value lies and which calls carry it. Senders build a request, fill it and hand it to the
 * exchange of the Call; readers decode the answer block through ReadRecord. The use bits passed
 * down must match the call, because a parameter whose field lacks the bit is silently passed over
 * in both directions.
 */
#include "expr_record.h"

#include <vector>

#include "dic_list.h"

namespace lumvw {

void WriteRecord(BlockWriter& writer, size_t base, RecordTable table, uint8_t use, std::initializer_list<FieldIn> in) {
    for (const FieldIn& parameter : in) {
        // The enumerator is the row index, so the enum and its table must keep the same order.
        const RecordField& field = table[parameter.field];
        // For example DicMode of kExprColRecord has uses 2 | 4 | 8 = 14, so an add (1) drops it
        // and an update (2) sends it.
        if ((field.uses & use) == 0)
            continue; // a parameter the call does not send
        if (field.kind == FieldKind::kNumber)
            writer.U32(base + field.at, parameter.number);
        else
            writer.FixedText(base + field.at, field.width, TextOf(parameter.text));
    }
}

bool ReadRecord(const BlockReader& block, size_t base, RecordTable table, uint8_t use,
                std::initializer_list<FieldOut> out) {
    struct Value {
        uint32_t number = 0;
        std::string text;
    };
    // Values wait here until the whole record has been read, so a failure on a late field leaves
    // the caller's variables as they were.
    std::vector<Value> values(out.size());
    size_t i = 0;
    for (const FieldOut& parameter : out) {
        const RecordField& field = table[parameter.field];
        Value& value = values[i++];
        if ((field.uses & use) == 0)
            continue;
        const bool ok = field.kind == FieldKind::kNumber ? block.U32(base + field.at, &value.number)
                                                         : block.Text(base + field.at, field.width, &value.text);
        if (!ok)
            return false;
    }
    // Values are matched by position in the list, so this pass must advance the index for skipped
    // fields too.
    i = 0;
    for (const FieldOut& parameter : out) {
        const RecordField& field = table[parameter.field];
        const Value& value = values[i++];
        if ((field.uses & use) == 0)
            continue;
        if (field.kind == FieldKind::kNumber) {
            // A null pointer only suppresses the store; the field was still read, and one outside
            // the block still fails the record.
            if (parameter.number != nullptr)
                *parameter.number = static_cast<int32_t>(value.number);
        } else if (parameter.text != nullptr) {
            // The field's bytes up to its NUL (at most its width), trailing blanks dropped.
            DICAPCopyTrimmed(parameter.text, value.text.c_str(), static_cast<int32_t>(value.text.size()) + 1);
        }
    }
    return true;
}

Request KeyRequest(Call& call, uint32_t size, const char* schema, const char* table, const char* item,
                   uint32_t itemId) {
    Request request = call.NewRequest(size);
    // A failed request goes back unfilled, and callers pass it on to the exchange without testing
    // it.
    if (!request)
        return request;
    BlockWriter& w = request.writer();
    w.FixedText(kKeySchemaAt, kKeyNameWidth, TextOf(schema));
    w.FixedText(kKeyTableAt, kKeyNameWidth, TextOf(table));
    w.FixedText(kKeyItemAt, kKeyNameWidth, TextOf(item));
    // The word takes bytes 444 to 447, so a request of 448 bytes just holds it and carries the
    // default id 0.
    if (size >= kKeyItemIdAt + 4)
        w.U32(kKeyItemIdAt, itemId);
    return request;
}

void SendRecord(Call& call, uint32_t size, RecordTable table, uint8_t use, std::initializer_list<FieldIn> in,
                uint32_t* done) {
    Request request = call.NewRequest(size);
    if (request)
        WriteRecord(request.writer(), kParamsAt, table, use, in);
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, nullptr, done);
}

void ExprList(Call& call, int32_t op, void** ca, const char* schema, const char* table, uint32_t* done, int32_t* count,
              RecordTable record, uint8_t use, std::initializer_list<FieldOut> out, const char* reader) {
    const auto send = [&](Call& c, AnswerChain* answer) {
        return c.Asynchronous(KeyRequest(c, kExprKeyRequestSize, schema, table, nullptr), answer, nullptr, done);
    };
    const std::string tag = "<<" + std::string(call.row().module) + ">> " + reader;
    const std::string start = tag + " start.\n";
    const std::string end = tag + " end.\n";
    // The end line is traced for a failed read too, and the count is stored only after the record
    // was read, so a failure changes neither.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        PUMCJDBG(call.row().traceLevel, start.c_str(), 0, 0, 0, 0, 0);
        int16_t blockCount = 0;
        const bool ok = block.I16(kCountAt, &blockCount) && ReadRecord(block, at, record, use, out);
        if (ok && count != nullptr)
            *count = blockCount;
        PUMCJDBG(call.row().traceLevel, end.c_str(), 0, 0, 0, 0, 0);
        return ok;
    };
    OldList(call, OldListLayout{kReadIndexAt, 0, true}, op, ca, send, read);
}

bool ExprInfo(Call& call, const char* schema, const char* table, const char* item, uint32_t* jobId, uint32_t* done,
              RecordTable record, std::initializer_list<FieldOut> out) {
    AnswerChain answer;
    // The answer is looked at only after the exchange succeeded; until then no out-parameter has
    // been touched.
    if (!call.Asynchronous(KeyRequest(call, kExprKeyRequestSize, schema, table, item), &answer, jobId, done))
        return false;
    // The record is read whatever the record count says, but never past the block.
    if (!ReadRecord(BlockReader(answer.first()), kRecordsAt, record, kInfoReturns, out)) {
        call.Malformed();
        return false;
    }
    return true;
}

void DeleteById(Call& call, uint32_t itemId) {
    AnswerChain answer;
    call.Synchronous(KeyRequest(call, kExprKeyRequestSize, nullptr, nullptr, nullptr, itemId), &answer);
}

} // namespace lumvw
