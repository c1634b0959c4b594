// Dictionary backup and restore for administration tools: the two-phase family (op 4001, the first
// call queues the request and later calls poll it) and the synchronous family (op 4010, the Ex
// calls), each with its own sub-code at 34 and compact requests.
//
// Requests (a text is a u16 length and its bytes, without NUL or padding; every other byte zero):
//   4001/2  DICAPBackupDictionary      300: u32 36, text 40 (room 258)
//   4001/4  DICAPRestoreDictinary       84: u32 36, text 40 (room 42)
//   4001/6  DICAPGetSectionDefinition   36
//   4001/1  DICAPGetMemberList          40: u32 36
//   4001/3  DICAPGetBackupList          44: u32 36, u32 40
//   4001/5  DICAPDropDictionary         40: u32 36
//   4001/7  DICAPGetHomeDirectory       36
//   4001/9  DICAPGetDictionaryStatus    36
//   4001/12 DICAPDropDictionaryX        40: u32 36
//   4010/1  DICAPBackupDictionaryEx    296: text 36 (room 258)
//   4010/2  DICAPRestoreDictionaryEx    84: u32 36, text 40 (room 38), u32 80
//   4010/3  DICAPDropDictionaryEx       36
//   4010/4  DICAPDropBackupEx           76: text 36 (room 38)
//   4010/5  DICAPGetBackupListEx        40: u32 36
//   4010/6  DICAPGetMemberListEx        76: text 36 (room 38)
// A text longer than its room is refused (16) before anything is sent.
// Compact answers of 4001: i16 server rcode at 36; message id / text (to the end of the block) at
// 44/54, at 304/314 for the section definition, 48/58 for the status, 52/62 for the lists; values
// from 40 (i16 length and text from 42, or u32 status). List blocks: u32 returned 40 (kept by the
// client) | u32 in block 44 | records from 48 (member: five u32, prefixed name; backup: two
// prefixed texts). Answers of 4010 are DICAnswerBlocks; list blocks: u32 returned 332 | u32 in
// block 336 | records from 340 (backup: two prefixed texts; member: prefixed name, u32 value, a
// value of -1 skipped).
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "dic_list.h"
#include "lumvw.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

constexpr uint16_t kTwoPhaseOp = 4001;
constexpr uint16_t kSyncOp = 4010;

constexpr FunctionRow TwoPhaseRow(const char* name) {
    return {name, kTwoPhaseOp, kTwoPhase, false, Memory::kEngine, nullptr};
}
constexpr FunctionRow SyncRow(const char* name) {
    return {name, kSyncOp, kR2, false, Memory::kText, nullptr};
}

constexpr size_t kValueAt = 36;
constexpr size_t kSecondValueAt = 40;
constexpr size_t kTextAt = 40;
constexpr size_t kExTextAt = 36;
constexpr size_t kExRestoreSecondAt = 80;

constexpr CompactMessage kPlainMessage{36, 44, 54};
constexpr CompactMessage kSectionMessage{36, 304, 314};
constexpr CompactMessage kStatusMessage{36, 48, 58};
constexpr CompactMessage kListMessage{36, 52, 62};
constexpr size_t kAnswerLengthAt = 40;
constexpr size_t kAnswerTextAt = 42;
constexpr size_t kStatusAt = 40;

// Counters and records of a list's answer blocks.
struct CountedChain {
    size_t returnedAt;
    size_t inBlockAt;
    size_t recordsAt;
};
constexpr CountedChain kTwoPhaseList{40, 44, 48};
constexpr CountedChain kSyncList{332, 336, 340};
constexpr int32_t kCloseOp = 2;
constexpr uint32_t kSkippedMember = 0xFFFFFFFF;

// A compact request: the sub-code, u32 words, and at most one text with the room it may take.
struct Compact {
    uint16_t sub;
    uint32_t size;
    std::vector<std::pair<size_t, uint32_t>> words;
    size_t textAt = 0; // 0: no text
    size_t room = 0;
    const char* text = nullptr;
};

Request BuildCompact(Call& call, const Compact& c) {
    const std::string_view text = TextOf(c.text);
    if (c.textAt != 0 && text.size() > c.room) {
        char message[128];
        std::snprintf(message, sizeof message, "The text of %zu bytes is longer than the request's room of %zu bytes.",
                      text.size(), c.room);
        call.Fail(message);
        return {};
    }
    Request request = call.NewRequest(c.size);
    if (!request)
        return request;
    BlockWriter& w = request.writer();
    w.U16(kSubAt, c.sub);
    for (const auto& [at, value] : c.words)
        w.U32(at, value);
    if (c.textAt != 0) {
        w.U16(c.textAt, static_cast<uint16_t>(text.size()));
        w.Bytes(c.textAt + 2, text);
    }
    return request;
}

// A two-phase call without a list; `read` takes the values of an answer whose server rcode is 0.
template <typename Read>
void TwoPhaseCall(PUMCVT* cv, const char* name, int32_t* rcode, uint32_t* jobId, uint32_t* done, const Compact& c,
                  const CompactMessage& message, Read read, char* MsgID, char* MsgText) {
    Call call(cv, TwoPhaseRow(name), rcode, MsgID, MsgText);
    AnswerChain answer;
    if (call.TwoPhase(jobId, done, [&](Call& self) { return BuildCompact(self, c); }, message, &answer))
        read(call, BlockReader(answer.first()));
}

const auto kNoValues = [](Call&, const BlockReader&) {};

// The i16-length text at 40/42 of a compact answer into `out` (LUMVW_TEXT_SIZE bytes).
auto TextValue(char* out) {
    return [out](Call& call, const BlockReader& block) {
        int16_t length = 0;
        if (!block.I16(kAnswerLengthAt, &length) || length < 0 ||
            !block.Has(kAnswerTextAt, static_cast<size_t>(length)))
            return call.Malformed();
        CopyText(out, LUMVW_TEXT_SIZE,
                 std::string_view(reinterpret_cast<const char*>(block.bytes() + kAnswerTextAt),
                                  static_cast<size_t>(length)));
    };
}

void FreeList(PUMCVT* cv, void** ca) {
    DICAPFreeBlockChain(cv, *ca);
    *ca = nullptr;
}

// The next record of a list chain: blocks whose returned count has reached their record count are
// passed over; in the block found, the records already returned are stepped over and the next one
// is parsed and counted. Records that `keep` refuses count as returned and are passed. rcode 10
// when no record is left; malformed when a counter or record lies outside its block.
template <typename Record, typename Parse, typename Keep>
bool NextRecord(Call& call, void* first, const CountedChain& at, Parse parse, Keep keep, Record* record) {
    for (void* b = first; b != nullptr;) {
        const BlockReader block(b);
        uint32_t returned = 0;
        uint32_t inBlock = 0;
        if (!block.U32(at.returnedAt, &returned) || !block.U32(at.inBlockAt, &inBlock)) {
            call.Malformed();
            return false;
        }
        if (returned >= inBlock) {
            b = LumcGetNextBlock(b);
            continue;
        }
        size_t position = at.recordsAt;
        Record passed;
        for (uint32_t i = 0; i <= returned; ++i) {
            size_t size = 0;
            if (!parse(block, position, &size, i == returned ? record : &passed)) {
                call.Malformed();
                return false;
            }
            position += size;
        }
        PutHeldU32(b, at.returnedAt, returned + 1);
        if (keep(*record))
            return true;
    }
    call.SetRcode(kRcNoData);
    return false;
}

struct Member {
    uint32_t value[5];
    std::string name;
};
bool ParseMember(const BlockReader& block, size_t at, size_t* size, Member* m) {
    return ReadVariableRecord(block, at, m->value, std::span(&m->name, 1), size);
}

struct Backup {
    std::string text[2];
};
bool ParseBackup(const BlockReader& block, size_t at, size_t* size, Backup* b) {
    return ReadVariableRecord(block, at, {}, b->text, size);
}

struct ExMember {
    std::string name;
    uint32_t value = 0;
};
bool ParseExMember(const BlockReader& block, size_t at, size_t* size, ExMember* m) {
    size_t next = at;
    if (!block.Prefixed(next, &m->name, &next) || !block.U32(next, &m->value))
        return false;
    *size = next + 4 - at;
    return true;
}

const auto kKeepAll = [](const auto&) { return true; };

// A two-phase list: the first call queues, later calls poll; the call that receives the answer
// keeps its chain in `ca` and returns the first record; calls with done already set read on.
template <typename Record, typename Parse, typename Deliver>
void TwoPhaseList(PUMCVT* cv, const char* name, int32_t* rcode, uint32_t* jobId, uint32_t* done, void** ca,
                  const Compact& c, Parse parse, Deliver deliver, char* MsgID, char* MsgText) {
    Call call(cv, TwoPhaseRow(name), rcode, MsgID, MsgText);
    const bool wasDone = *jobId != 0 && *done != 0;
    AnswerChain answer;
    const bool in = call.TwoPhase(jobId, done, [&](Call& self) { return BuildCompact(self, c); }, kListMessage, &answer);
    if (!call.ok())
        return FreeList(cv, ca);
    if (in) {
        FreeList(cv, ca);
        *ca = answer.Release();
    } else if (!wasDone) {
        return; // queued, or still outstanding
    }
    Record record;
    if (NextRecord(call, *ca, kTwoPhaseList, parse, kKeepAll, &record))
        return deliver(record);
    FreeList(cv, ca);
}

// The synchronous family: no current path gives its rcode 4 and nothing is sent.
bool HasCurrentPath(Call& call) {
    char name[LUMC_PATH_NAME_SIZE] = "";
    uint32_t rc = 0;
    PUMCCRPA(call.cv(), &rc, name);
    if (rc != 0)
        call.SetRcode(static_cast<int32_t>(rc));
    return rc == 0;
}

void SyncCall(PUMCVT* cv, const char* name, int32_t* rcode, const Compact& c, char* MsgID, char* MsgText) {
    Call call(cv, SyncRow(name), rcode, MsgID, MsgText);
    if (!HasCurrentPath(call))
        return;
    AnswerChain answer;
    call.Synchronous(BuildCompact(call, c), &answer);
}

// A synchronous list: the first call (ca NULL) sends and keeps the answer chain; op 2 ends the
// list on every call (the first one sends first) with rcode 10.
template <typename Record, typename Parse, typename Keep, typename Deliver>
void SyncList(PUMCVT* cv, const char* name, int32_t* rcode, int32_t op, void** ca, const Compact& c, Parse parse,
              Keep keep, Deliver deliver, char* MsgID, char* MsgText) {
    Call call(cv, SyncRow(name), rcode, MsgID, MsgText);
    if (*ca == nullptr) {
        if (!HasCurrentPath(call))
            return;
        AnswerChain answer;
        if (!call.Synchronous(BuildCompact(call, c), &answer))
            return;
        *ca = answer.Release();
    }
    if (op == kCloseOp) {
        call.SetRcode(kRcNoData);
        return FreeList(cv, ca);
    }
    Record record;
    if (NextRecord(call, *ca, kSyncList, parse, keep, &record))
        return deliver(record);
    FreeList(cv, ca);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPBackupDictionary(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                      const char* text, char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPBackupDictionary", rcode, jobId, done,
                 {2, 300, {{kValueAt, static_cast<uint32_t>(value)}}, kTextAt, 258, text}, kPlainMessage, kNoValues,
                 MsgID, MsgText);
}

extern "C" void DICAPRestoreDictinary(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                      const char* text, char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPRestoreDictinary", rcode, jobId, done,
                 {4, 84, {{kValueAt, static_cast<uint32_t>(value)}}, kTextAt, 42, text}, kPlainMessage, kNoValues,
                 MsgID, MsgText);
}

extern "C" void DICAPGetSectionDefinition(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done,
                                          char* sectionDefinition, char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPGetSectionDefinition", rcode, jobId, done, {6, 36, {}}, kSectionMessage,
                 TextValue(sectionDefinition), MsgID, MsgText);
}

extern "C" void DICAPGetMemberList(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, void** ca,
                                   int32_t selection, int32_t* value1, char* name, int32_t* value2, int32_t* value3,
                                   int32_t* value4, int32_t* value5, char* MsgID, char* MsgText) {
    TwoPhaseList<Member>(cv, "DICAPGetMemberList", rcode, jobId, done, ca,
                         {1, 40, {{kValueAt, static_cast<uint32_t>(selection)}}}, ParseMember,
                         [&](const Member& m) {
                             int32_t* out[5] = {value1, value2, value3, value4, value5};
                             for (size_t i = 0; i < 5; ++i)
                                 if (out[i] != nullptr)
                                     *out[i] = static_cast<int32_t>(m.value[i]);
                             CopyText(name, LUMVW_TEXT_SIZE, m.name);
                         },
                         MsgID, MsgText);
}

extern "C" void DICAPGetBackupList(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, void** ca,
                                   int32_t selection1, int32_t selection2, char* text1, char* text2, char* MsgID,
                                   char* MsgText) {
    TwoPhaseList<Backup>(
        cv, "DICAPGetBackupList", rcode, jobId, done, ca,
        {3, 44, {{kValueAt, static_cast<uint32_t>(selection1)}, {kSecondValueAt, static_cast<uint32_t>(selection2)}}},
        ParseBackup,
        [&](const Backup& b) {
            CopyText(text1, LUMVW_TEXT_SIZE, b.text[0]);
            CopyText(text2, LUMVW_TEXT_SIZE, b.text[1]);
        },
        MsgID, MsgText);
}

extern "C" void DICAPDropDictionary(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                    char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPDropDictionary", rcode, jobId, done, {5, 40, {{kValueAt, static_cast<uint32_t>(value)}}},
                 kPlainMessage, kNoValues, MsgID, MsgText);
}

extern "C" void DICAPGetHomeDirectory(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done,
                                      char* homeDirectory, char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPGetHomeDirectory", rcode, jobId, done, {7, 36, {}}, kPlainMessage, TextValue(homeDirectory),
                 MsgID, MsgText);
}

extern "C" void DICAPGetDictionaryStatus(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t* status,
                                         char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPGetDictionaryStatus", rcode, jobId, done, {9, 36, {}}, kStatusMessage,
                 [status](Call& call, const BlockReader& block) {
                     uint32_t value = 0;
                     if (!block.U32(kStatusAt, &value))
                         return call.Malformed();
                     *status = static_cast<int32_t>(value);
                 },
                 MsgID, MsgText);
}

extern "C" void DICAPDropDictionaryX(PUMCVT* cv, int32_t* rcode, uint32_t* jobId, uint32_t* done, int32_t value,
                                     char* MsgID, char* MsgText) {
    TwoPhaseCall(cv, "DICAPDropDictionaryX", rcode, jobId, done, {12, 40, {{kValueAt, static_cast<uint32_t>(value)}}},
                 kPlainMessage, kNoValues, MsgID, MsgText);
}

extern "C" void DICAPBackupDictionaryEx(PUMCVT* cv, int32_t* rcode, const char* text, char* MsgID, char* MsgText) {
    SyncCall(cv, "DICAPBackupDictionaryEx", rcode, {1, 296, {}, kExTextAt, 258, text}, MsgID, MsgText);
}

extern "C" void DICAPRestoreDictionaryEx(PUMCVT* cv, int32_t* rcode, int32_t value1, const char* text, int32_t value2,
                                         char* MsgID, char* MsgText) {
    SyncCall(cv, "DICAPRestoreDictionaryEx", rcode,
             {2,
              84,
              {{kValueAt, static_cast<uint32_t>(value1)}, {kExRestoreSecondAt, static_cast<uint32_t>(value2)}},
              kTextAt,
              38,
              text},
             MsgID, MsgText);
}

extern "C" void DICAPDropDictionaryEx(PUMCVT* cv, int32_t* rcode, char* MsgID, char* MsgText) {
    SyncCall(cv, "DICAPDropDictionaryEx", rcode, {3, 36, {}}, MsgID, MsgText);
}

extern "C" void DICAPDropBackupEx(PUMCVT* cv, int32_t* rcode, const char* text, char* MsgID, char* MsgText) {
    SyncCall(cv, "DICAPDropBackupEx", rcode, {4, 76, {}, kExTextAt, 38, text}, MsgID, MsgText);
}

extern "C" void DICAPGetBackupListEx(PUMCVT* cv, int32_t* rcode, int32_t /*unused1*/, int32_t /*unused2*/, int32_t op,
                                     void** ca, int32_t selection, char* text1, char* text2, char* MsgID,
                                     char* MsgText) {
    SyncList<Backup>(
        cv, "DICAPGetBackupListEx", rcode, op, ca, {5, 40, {{kValueAt, static_cast<uint32_t>(selection)}}},
        ParseBackup, kKeepAll,
        [&](const Backup& b) {
            CopyText(text1, LUMVW_TEXT_SIZE, b.text[0]);
            CopyText(text2, LUMVW_TEXT_SIZE, b.text[1]);
        },
        MsgID, MsgText);
}

extern "C" void DICAPGetMemberListEx(PUMCVT* cv, int32_t* rcode, int32_t /*unused1*/, int32_t /*unused2*/, int32_t op,
                                     void** ca, const char* backupName, char* memberName, int32_t* memberValue,
                                     char* MsgID, char* MsgText) {
    SyncList<ExMember>(
        cv, "DICAPGetMemberListEx", rcode, op, ca, {6, 76, {}, kExTextAt, 38, backupName}, ParseExMember,
        [](const ExMember& m) { return m.value != kSkippedMember; },
        [&](const ExMember& m) {
            CopyText(memberName, LUMVW_TEXT_SIZE, m.name);
            if (memberValue != nullptr)
                *memberValue = static_cast<int32_t>(m.value);
        },
        MsgID, MsgText);
}
