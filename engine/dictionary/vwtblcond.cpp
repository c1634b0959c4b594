// Table conditions in their three generations: the plain calls (add, update and hit chains, delete,
// list), the user calls (update chain, delete, list) and the extended calls (a synchronous chain
// of fixed records, delete, list), and the local availability test.
//
// Requests (FUNC_ID 0x99999999, every other byte zero; names in 40-byte fields):
//   2151 / 2152 / 2155 add, update, hit   op-driven chain (dic_op_chain.h); record: seven u32, then
//                                         schema, table, name 1 to 3, short text, text (prefixed)
//   2161 update (user)                    the same chain; record: seven u32, number 10, seven texts
//   2153 / 2154 delete, list              404: schema 324, table 364 (asynchronous)
//   2162 / 2163 delete, list (user)       408: schema 324, table 364, u32 0 at 404 (asynchronous)
//   2226 update (extended)                chain of 32340-byte blocks, 504-byte records (synchronous)
//   2227 list (extended)                  412: schema, table, key 404, second key 408 (synchronous)
//   2228 delete (extended)                408: schema, table, key 404 (synchronous)
// Answers: the chains' and deletes' server rcode and message; 2155 the hit result u32 at 316. The
// lists are form 2 in layout B: 2154 records of nine u32 and five prefixed texts (name 1 to 3,
// short text, text), 2163 the same with number 10 at 36, 2227 fixed 428-byte records.
// DICTableCondExRecord (504): schema 0 (40) | table 40 (40) | key 80 | numbers 1-5 84..100 |
//   name 1 104 (40) | number 6 144 | name 2 148 (36) | number 7 184 | name 3 188 (36) |
//   short text 224 (8) | text 232 (260) | trailing 1-3 492, 496, 500
// DICTableCondExListRecord (428): numbers 1-5 0..16 | name 1 20 (40) | number 6 60 | name 2 64 (36) |
//   number 7 100 | name 3 104 (36) | short text 140 (8) | text 148 (260) | trailing 1, 2 408, 412 |
//   416 not read | trailing 3, 4 420, 424
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dic_list.h"
#include "dic_op_chain.h"
#include "lumvw.h"
#include "record_fields.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

// Add, update and hit share the module name and the chain form; the call name and the op code are
// what sets their three rows apart.
constexpr FunctionRow kAddRow{"DICAPAddTableCond", 2151, kR5, false, Memory::kTagAllocator, "VWADTBCD"};
constexpr FunctionRow kUpdateRow{"DICAPUpdateTableCond", 2152, kR5, false, Memory::kTagAllocator, "VWADTBCD"};
constexpr FunctionRow kHitRow{"DICAPHitTableCond", 2155, kR5, false, Memory::kTagAllocator, "VWADTBCD"};
constexpr FunctionRow kDeleteRow{"DICAPDeleteTableCond", 2153, kR5, false, Memory::kTagAllocator, "VWDLTBCD"};
constexpr FunctionRow kGetRow{"DICAPGetTableCond", 2154, kR5, false, Memory::kTagAllocator, "VWGTTBCD"};
constexpr FunctionRow kUpdateUserRow{"DICAPUpdateTableCondUser", 2161, kR5, false, Memory::kTagAllocator,
                                     "VWUPTCUS"};
constexpr FunctionRow kDeleteUserRow{"DICAPDeleteTableCondUser", 2162, kR5, false, Memory::kTagAllocator,
                                     "VWDLTCUS"};
constexpr FunctionRow kGetUserRow{"DICAPGetTableCondUser", 2163, kR5, false, Memory::kTagAllocator, "VWGTTCUS"};
constexpr FunctionRow kUpdateExRow{"DICAPUpdateTableCondEx", 2226, kR2, false, Memory::kTag, "VWUPTCEX"};
constexpr FunctionRow kGetExRow{"DICAPGetTableCondEx", 2227, kR2, false, Memory::kTag, "VWGTTCEX"};
constexpr FunctionRow kDeleteExRow{"DICAPDeleteTableCondEx", 2228, kR1, false, Memory::kEngine, nullptr};

constexpr size_t kNameWidth = 40;
// The schema name takes 324 to 363 and the table name 364 to 403. The sizes below therefore also
// decide which key words exist: 404 has none, 408 has one, 412 has two.
constexpr size_t kTableAt = 364;
constexpr size_t kKeyAt = 404;
constexpr size_t kSecondKeyAt = 408;
constexpr uint32_t kKeySize = 404;
constexpr uint32_t kUserKeySize = 408;
constexpr uint32_t kExListKeySize = 412;
constexpr uint32_t kExDeleteKeySize = 408;
constexpr size_t kHitAt = 316;

constexpr OpChainForm kPlainChain{sizeof(DICChainHolder), 4, "<<VWADTBCD>> sbuff"};
constexpr OpChainForm kUserChain{sizeof(DICChainHolder), 4, "<<VWUPTCUS>> sbuff"};

// 64 records would need 64 * 504 = 32256 bytes. With the count word at 324 the first block's head
// takes at least 328, so no more than 63 fit behind it and further ones need another block.
constexpr uint32_t kExBlockSize = 32340;
constexpr uint32_t kExRecordSize = 504;
constexpr size_t kExListRecordSize = 428;
constexpr int32_t kDatabaseKindWithDetail = 8;
constexpr int32_t kDetailOfKind8 = 102;

// The memory kind repeats the one in the row of the call that uses the layout, kTagAllocator for
// the plain and user lists and kTag for the extended one; change them together.
constexpr Form2Layout kPlainList{Form2Counters::kB, 0, kRcOk, Memory::kTagAllocator};
constexpr Form2Layout kUserList{Form2Counters::kB, 2, kRcNoData, Memory::kTagAllocator};
constexpr Form2Layout kExList{Form2Counters::kB, 2, kRcOk, Memory::kTag};

// The values of one table condition in the order the calls take them.
struct TableCond {
    // The pointers are the caller's own and are borrowed for the length of one call; building a
    // record copies the texts.
    const char* schemaName;
    const char* tableName;
    // Numbers 6 and 7 are at index 5 and 6, although the calls pass them between the names. The
    // fixed record has them between the names again, so AppendExRecord writes them one by one.
    int32_t number[7];
    const char* name[3];
    const char* shortText;
    const char* text;
};

// DICTableCondRecord (and, with number 10, DICTableCondUserRecord).
std::string CondRecord(const TableCond& c, const int32_t* number10 = nullptr) {
    // Seven numbers fill 0 to 27. With number 10 the word at 28 is taken too and the texts begin
    // at 32 instead of 28, so the form must match the op code: 2161 has the extra word, the plain
    // chains do not.
    RecordBuilder record;
    for (int32_t n : c.number)
        record.U32(static_cast<uint32_t>(n));
    // A pointer is taken because a number 10 of 0 still has to be written; null means that the
    // word is left out, not that it is zero.
    if (number10 != nullptr)
        record.U32(static_cast<uint32_t>(*number10));
    for (const char* text : {c.schemaName, c.tableName, c.name[0], c.name[1], c.name[2], c.shortText, c.text})
        record.Text(TextOf(text));
    return record.Release();
}

// The key request of the delete and list calls: the two names and, for the longer forms, the
// words at 404 and 408.
Request KeyRequest(Call& call, uint32_t size, const char* schemaName, const char* tableName, uint32_t key = 0,
                   uint32_t secondKey = 0) {
    // An empty request is returned as it is; the callers hand the result straight to the exchange
    // without a test of their own.
    Request request = call.NewRequest(size);
    if (request) {
        BlockWriter& w = request.writer();
        w.FixedText(kParamsAt, kNameWidth, TextOf(schemaName));
        w.FixedText(kTableAt, kNameWidth, TextOf(tableName));
        // The user calls have 408 bytes and pass no key, so 0 is written at 404. The second test
        // then fails, since 408 > 408 is false; a size of 412 passes both.
        if (size > kKeyAt)
            w.U32(kKeyAt, key);
        if (size > kSecondKeyAt)
            w.U32(kSecondKeyAt, secondKey);
    }
    return request;
}

// The op-driven chain calls: op 1 appends, op 2 sends and waits, any other op only makes sure
// the chain exists. `hit` receives the answer's hit result (null: not read).
void CondChain(Call& call, const OpChainForm& form, int32_t op, void** ca, uint32_t* done, const std::string& record,
               int32_t* hit) {
    // This runs for whatever op is given, so op 2 on an empty anchor goes on with a newly started
    // chain that holds no record.
    if (!EnsureOpChain(call, ca, form))
        return;
    if (op == 1) {
        AppendOpChainRecord(call, ca, record);
        return;
    }
    if (op != 2)
        return;
    AnswerChain answer;
    // For add and update hit is null and the body of the answer is not looked at. After a failed
    // exchange *hit keeps the caller's value.
    if (!SendOpChain(call, ca, form, done, &answer) || hit == nullptr)
        return;
    uint32_t value = 0;
    // The word takes 316 to 319, so an answer too short to hold it is reported as malformed and
    // *hit stays as it was.
    if (!BlockReader(answer.first()).U32(kHitAt, &value))
        return call.Malformed();
    *hit = static_cast<int32_t>(value);
}

// The out-parameters of a plain or user list record, by record order.
struct CondListOut {
    // Index 7 and 8 are numbers 8 and 9, which the calls take after the count. The callers fill
    // this struct by position in braces, so two exchanged pointers of one type still compile.
    int32_t* number[9];
    int32_t* number10; // the user record's; null in the plain one
    char* text[5];     // name 1 to 3, short text, text
    int32_t* count;
};

// Apart from number10 the pointers are written without a test, so the caller has to supply all of
// them, with LUMVW_TEXT_SIZE bytes for each text.
void ClearCondListOut(const CondListOut& out) {
    for (int32_t* n : out.number)
        *n = 0;
    if (out.number10 != nullptr)
        *out.number10 = 0;
    for (char* t : out.text)
        CopyText(t, LUMVW_TEXT_SIZE, {});
    *out.count = 0;
}

// The plain and user lists: the key request exchanged asynchronously, every answer block of the
// first call dumped, records of nine (or ten) u32 and five prefixed texts.
void CondList(Call& call, const Form2Layout& layout, int32_t op, void** ca, uint32_t* done, uint32_t keySize,
              const char* schemaName, const char* tableName, const CondListOut& out) {
    // The trace reads *ca before anything else, so ca itself must not be null, while the anchor it
    // points to may be.
    PUMCJDBG(3, ("<<" + std::string(call.row().module) + ">> start..ca=%ld \n").c_str(),
             reinterpret_cast<intptr_t>(*ca), 0, 0, 0, 0);
    const std::string title = "(" + std::string(call.row().module) + ")answer block";
    const auto send = [&](Call& c, AnswerChain* answer) {
        return SendForm2(c, KeyRequest(c, keySize, schemaName, tableName), answer, {5, title.c_str()}, nullptr, done);
    };
    // The presence of number10 picks the record form: nine words without it, and with it a tenth
    // at 9 * 4 = 36 and the texts from 40.
    const size_t count = out.number10 != nullptr ? 10 : 9;
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        // The record is taken apart into locals first. If it cannot be read, the lambda returns
        // false before an output is touched, so the caller does not get half a record.
        uint32_t numbers[10];
        std::string texts[5];
        // The record's length comes back through size. The walk needs it to find the next record,
        // because the texts make the records unequal in length.
        if (!ReadVariableRecord(block, at, std::span(numbers, count), texts, size))
            return false;
        *out.count = static_cast<int32_t>(Form2Total(ca));
        for (size_t i = 0; i < 9; ++i)
            *out.number[i] = static_cast<int32_t>(numbers[i]);
        if (out.number10 != nullptr)
            *out.number10 = static_cast<int32_t>(numbers[9]);
        for (size_t i = 0; i < 5; ++i)
            CopyText(out.text[i], LUMVW_TEXT_SIZE, texts[i]);
        return true;
    };
    ListForm2(call, layout, op, ca, send, read);
}

// The extended chain in the caller's anchor: the first 32340-byte block itself, every block
// zeroed whole when it is started.
void* StartExBlock(Call& call) {
    return StartOpBlock(call, kExBlockSize, Memory::kTag);
}

void FreeExChain(PUMCVT* cv, void** ca) {
    // Emptying the anchor keeps the next call from appending to freed blocks: it finds null and
    // starts a new chain.
    DICAPFreeBlockChain(cv, *ca);
    *ca = nullptr;
}

struct ExTrailing {
    int32_t key;
    int32_t trailing[3];
};

// A failed append drops the whole chain, with the records of earlier calls, so the caller has to
// begin again from its first record.
void AppendExRecord(Call& call, void** ca, const TableCond& c, const ExTrailing& x) {
    // The record starts as zeros and the writer below works in the string's own storage, so the
    // string must keep its length until it is appended.
    std::string record(kExRecordSize, '\0');
    BlockWriter r(record.data(), kExRecordSize);
    r.FixedText(0, 40, TextOf(c.schemaName));
    r.FixedText(40, 40, TextOf(c.tableName));
    r.U32(80, static_cast<uint32_t>(x.key));
    for (size_t i = 0; i < 5; ++i)
        r.U32(84 + 4 * i, static_cast<uint32_t>(c.number[i]));
    r.FixedText(104, 40, TextOf(c.name[0]));
    // From here numbers and names alternate: 104 + 40 = 144, 144 + 4 = 148, 148 + 36 = 184, 188 +
    // 36 = 224. Names 2 and 3 have 36 bytes here, not the 40 of name 1.
    r.U32(144, static_cast<uint32_t>(c.number[5]));
    r.FixedText(148, 36, TextOf(c.name[1]));
    r.U32(184, static_cast<uint32_t>(c.number[6]));
    r.FixedText(188, 36, TextOf(c.name[2]));
    r.FixedText(224, 8, TextOf(c.shortText));
    r.FixedText(232, 260, TextOf(c.text));
    // The text ends at 232 + 260 = 492, and three words lead to 504, the record size.
    for (size_t i = 0; i < 3; ++i)
        r.U32(492 + 4 * i, static_cast<uint32_t>(x.trailing[i]));
    // The extended chain counts its records at 324 of the first block as they come.
    if (!AppendBlockRecord(call, *ca, kExBlockSize, Memory::kTag, kChainCountAt, record))
        FreeExChain(call.cv(), ca);
}

// The worker behind the three plain chain calls: `row` names the op code; `hit` receives the hit
// result (null: the answer's is not read).
void DICAPBuildTableCondChain(PUMCVT* cv, int32_t* rcode, const FunctionRow& row, uint32_t* done, int32_t op, void** ca,
                              const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                              int32_t number3, int32_t number4, int32_t number5, const char* name1, int32_t number6,
                              const char* name2, int32_t number7, const char* name3, const char* shortText,
                              const char* text, int32_t* hit, char* MsgID, char* MsgText) {
    Call call(cv, row, rcode, MsgID, MsgText);
    const TableCond c{schemaName,
                      tableName,
                      {number1, number2, number3, number4, number5, number6, number7},
                      {name1, name2, name3},
                      shortText,
                      text};
    // The record is built for op 1 alone. For another op an empty string stands in and the
    // condition arguments are not looked at.
    CondChain(call, kPlainChain, op, ca, done, op == 1 ? CondRecord(c) : std::string(), hit);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAddTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t op, void** ca,
                                  const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                                  int32_t number3, int32_t number4, int32_t number5, const char* name1,
                                  int32_t number6, const char* name2, int32_t number7, const char* name3,
                                  const char* shortText, const char* text, char* MsgID, char* MsgText) {
    DICAPBuildTableCondChain(cv, rcode, kAddRow, done, op, ca, schemaName, tableName, number1, number2, number3,
                             number4, number5, name1, number6, name2, number7, name3, shortText, text, nullptr, MsgID,
                             MsgText);
}

extern "C" void DICAPUpdateTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t op, void** ca,
                                     const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                                     int32_t number3, int32_t number4, int32_t number5, const char* name1,
                                     int32_t number6, const char* name2, int32_t number7, const char* name3,
                                     const char* shortText, const char* text, char* MsgID, char* MsgText) {
    DICAPBuildTableCondChain(cv, rcode, kUpdateRow, done, op, ca, schemaName, tableName, number1, number2, number3,
                             number4, number5, name1, number6, name2, number7, name3, shortText, text, nullptr, MsgID,
                             MsgText);
}

// hitResult is written by op 2 alone, once the exchange has succeeded and the word could be read.
// After op 1 it still has the caller's old value, so it means nothing until the chain has been
// sent.
extern "C" void DICAPHitTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t op, void** ca,
                                  const char* schemaName, const char* tableName, int32_t number1, int32_t number2,
                                  int32_t number3, int32_t number4, int32_t number5, const char* name1,
                                  int32_t number6, const char* name2, int32_t number7, const char* name3,
                                  const char* shortText, const char* text, int32_t* hitResult, char* MsgID,
                                  char* MsgText) {
    DICAPBuildTableCondChain(cv, rcode, kHitRow, done, op, ca, schemaName, tableName, number1, number2, number3,
                             number4, number5, name1, number6, name2, number7, name3, shortText, text, hitResult,
                             MsgID, MsgText);
}

extern "C" void DICAPDeleteTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, const char* schemaName,
                                     const char* tableName, char* MsgID, char* MsgText) {
    Call call(cv, kDeleteRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    call.Asynchronous(KeyRequest(call, kKeySize, schemaName, tableName), &answer, nullptr, done);
}

// The fourth argument is ignored and the list runs with op 0, so a caller cannot close the list by
// passing 2 there.
extern "C" void DICAPGetTableCond(PUMCVT* cv, int32_t* rcode, uint32_t* done, int32_t /*unused*/, void** ca,
                                  const char* schemaName, const char* tableName, int32_t* number1, int32_t* number2,
                                  int32_t* number3, int32_t* number4, int32_t* number5, char* name1, int32_t* number6,
                                  char* name2, int32_t* number7, char* name3, char* shortText, char* text,
                                  int32_t* count, int32_t* number8, int32_t* number9, char* MsgID, char* MsgText) {
    Call call(cv, kGetRow, rcode, MsgID, MsgText, false);
    // The outputs are not cleared first, unlike in the user list. They change when a record is
    // read, so the caller has to look at rcode before using them.
    CondList(call, kPlainList, 0, ca, done, kKeySize, schemaName, tableName,
             {{number1, number2, number3, number4, number5, number6, number7, number8, number9},
              nullptr,
              {name1, name2, name3, shortText, text},
              count});
}

extern "C" void DICAPUpdateTableCondUser(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                         const char* tableName, int32_t number1, int32_t number2, int32_t number3,
                                         int32_t number4, int32_t number5, const char* name1, int32_t number6,
                                         const char* name2, int32_t number7, const char* name3, const char* shortText,
                                         const char* text, int32_t number10, char* MsgID, char* MsgText) {
    Call call(cv, kUpdateUserRow, rcode, MsgID, MsgText);
    const TableCond c{schemaName,
                      tableName,
                      {number1, number2, number3, number4, number5, number6, number7},
                      {name1, name2, name3},
                      shortText,
                      text};
    // This call has no done word, hence the null. Passing number10 by address is what puts the
    // eighth word into the record.
    CondChain(call, kUserChain, op, ca, nullptr, op == 1 ? CondRecord(c, &number10) : std::string(), nullptr);
}

// The number the caller passes is not sent; KeyRequest writes 0 at 404 in its place.
extern "C" void DICAPDeleteTableCondUser(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                         int32_t /*notSent*/, char* MsgID, char* MsgText) {
    Call call(cv, kDeleteUserRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    call.Asynchronous(KeyRequest(call, kUserKeySize, schemaName, tableName), &answer);
}

extern "C" void DICAPGetTableCondUser(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                      const char* tableName, int32_t* number1, int32_t* number2, int32_t* number3,
                                      int32_t* number4, int32_t* number5, char* name1, int32_t* number6, char* name2,
                                      int32_t* number7, char* name3, char* shortText, char* text, int32_t* number10,
                                      int32_t* count, int32_t* number8, int32_t* number9, char* MsgID,
                                      char* MsgText) {
    Call call(cv, kGetUserRow, rcode, MsgID, MsgText, false);
    const CondListOut out{{number1, number2, number3, number4, number5, number6, number7, number8, number9},
                          number10,
                          {name1, name2, name3, shortText, text},
                          count};
    // Clearing comes before the exchange, so after a failure or at the end of the list the caller
    // finds zeros and empty texts and not the record of the call before.
    ClearCondListOut(out);
    CondList(call, kUserList, op, ca, nullptr, kUserKeySize, schemaName, tableName, out);
}

extern "C" void DICAPUpdateTableCondEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                       const char* tableName, int32_t key, int32_t number1, int32_t number2,
                                       int32_t number3, int32_t number4, int32_t number5, const char* name1,
                                       int32_t number6, const char* name2, int32_t number7, const char* name3,
                                       const char* shortText, const char* text, int32_t trailing1, int32_t trailing2,
                                       int32_t trailing3, char* MsgID, char* MsgText) {
    LumcErrorLog_Dump0(1, "vwuptcex", 0, "(DICAPUpdateTableCondEX) start. \n", 0, 0, 0, 0, 0);
    Call call(cv, kUpdateExRow, rcode, MsgID, MsgText);
    // The chain is started whatever op says, so op 2 on an empty anchor sends a block without a
    // record, and an op other than 1 or 2 just prepares the chain. If the start fails, the anchor
    // stays null.
    if (*ca == nullptr && (*ca = StartExBlock(call)) == nullptr)
        return;
    if (op == 1) {
        const TableCond c{schemaName,
                          tableName,
                          {number1, number2, number3, number4, number5, number6, number7},
                          {name1, name2, name3},
                          shortText,
                          text};
        return AppendExRecord(call, ca, c, {key, {trailing1, trailing2, trailing3}});
    }
    if (op != 2)
        return;
    // This has to come while *ca still points to the chain: the next statement moves it into a
    // Request and leaves the anchor null, so a later call starts a new chain.
    CloseChainBlocks(*ca);
    // The chain goes whatever the outcome.
    Request chain = Request::Adopt(cv, std::exchange(*ca, nullptr));
    AnswerChain answer;
    call.SynchronousChain(chain.segment(), &answer);
}

extern "C" void DICAPDeleteTableCondEx(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                       int32_t key, char* MsgID, char* MsgText) {
    Call call(cv, kDeleteExRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    // The key goes out as its 32-bit pattern, so -1 is sent as 0xFFFFFFFF. With a size of 408 no
    // second key is written.
    call.Synchronous(KeyRequest(call, kExDeleteKeySize, schemaName, tableName, static_cast<uint32_t>(key)), &answer);
}

extern "C" void DICAPGetTableCondEx(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, const char* schemaName,
                                    const char* tableName, int32_t key, int32_t secondKey, int32_t* number1,
                                    int32_t* number2, int32_t* number3, int32_t* number4, int32_t* number5,
                                    char* name1, int32_t* number6, char* name2, int32_t* number7, char* name3,
                                    char* shortText, char* text, int32_t* trailing1, int32_t* trailing2,
                                    int32_t* count, int32_t* trailing3, int32_t* trailing4, char* MsgID,
                                    char* MsgText) {
    Call call(cv, kGetExRow, rcode, MsgID, MsgText);
    // The word at 416 has no output, so trailing 3 is taken from 420 and not from the place right
    // behind trailing 2. The widths must stay those of the record: name 2 runs from 64 to 99, and
    // number 7 follows at 100.
    const std::vector<OutField> fields = {
        U32Out(0, number1),           U32Out(4, number2),           U32Out(8, number3),
        U32Out(12, number4),          U32Out(16, number5),          TextOut(20, 40, name1),
        U32Out(60, number6),          TextOut(64, 36, name2),       U32Out(100, number7),
        TextOut(104, 36, name3),      TextOut(140, 8, shortText),   TextOut(148, 260, text),
        U32Out(408, trailing1),       U32Out(412, trailing2),       U32Out(420, trailing3),
        U32Out(424, trailing4)};
    const auto send = [&](Call& c, AnswerChain* answer) {
        return c.Synchronous(KeyRequest(c, kExListKeySize, schemaName, tableName, static_cast<uint32_t>(key),
                                        static_cast<uint32_t>(secondKey)),
                             answer);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        // The full 428 bytes must lie in the block before a field is copied. A record that starts
        // 400 bytes before the end is refused and the outputs stay as they were.
        if (!block.Has(at, kExListRecordSize) || !CopyRecord(block, at, fields))
            return false;
        *count = static_cast<int32_t>(Form2Total(ca));
        *size = kExListRecordSize;
        return true;
    };
    ListForm2(call, kExList, op, ca, send, read);
}

// The answer is made up locally: no Call is built and nothing is sent. *available and the return
// value are 1 for every kind; detail is 102 for kind 8 and 0 otherwise.
extern "C" int32_t DICAPIsTableCondAvailable(PUMCVT* /*cv*/, int32_t* rcode, int32_t kind, int32_t /*unused*/,
                                             int32_t* available, int32_t* detail, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    *available = 1;
    *detail = kind == kDatabaseKindWithDetail ? kDetailOfKind8 : 0;
    return *available;
}
