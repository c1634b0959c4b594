// The view-information batch and the time zones: view-definition edits grouped under a batch id
// from the server and sent as parameter packets whose records begin with that id, and time-zone
// records stored and read through packets.
//
//   op    call                            shape  sent
//   2310  DICAPBeginViewInfo              0/0    every call (no record); the answer's long: the id
//   2311  DICAPEndViewInfo                0/2    {batch id, value}; nothing for id 0
//   2317  DICAPAddViewEx  2312 ...Update  9/15   every call; Add: the answer's first long, the id
//   2318  DICAPAddCategoryEx              1/7    when the announced count is appended; the first long
//   2313  DICAPUpdateCategoryEx           1/8    the same; one long per answer record into id block
//   2319  DICAPAddBaseEx  2314 ...Update  4/10   when the announced count is appended
//   2320  DICAPAddBoundEx 2315 ...Update  3/6, 3/7  mode 1
//   2321  DICAPAddTemplateCategoryEx      1/24   mode 1; the first long, when the answer has one
//   2316  DICAPUpdateTemplateCategoryEx   1/24   the same
//   2322  DICAPSetEntrySeqEx              0/4    entry id -1 (not appended)
//   2323  DICAPAddTimeZoneEX              1/12   op 1; op 2 discards
//   2324  DICAPGetTimeZoneEX              0/1    {key} on the first call; records read from the answer
// With batch id 0 an extended call is the ordinary call of its name.
//
// The count-driven calls keep a DICCategoryIdCursor in the caller's word: announced count, records
// appended, and while appending the packet in its last word; once DICAPUpdateCategoryEx has sent,
// the cursor holds the id block that DICAPGetCategoryID reads: 732 + 4 x max(0, count - 100)
// bytes, 324 u32 ids, 328 u32 ids read, ids from 332.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "ana_cond.h"
#include "ana_items.h"
#include "ana_definition_calls.h"
#include "ana_packet.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Collects dictionary edits in parameter packets and turns the answers into ids, id lists or
// time-zone records. The exported calls flatten their arguments into NUL-separated texts and a
// list of longs, then hand them to one of three helpers: SendEveryCall sends at once, CountedStep
// sends when a counter is full, and ModeStep sends when told to. Between calls the state lives in
// a word owned by the caller, so the calls of a series must pass the same word. Failures free the
// packet through Discard, which keeps the reported code, and successes end in Finish.
constexpr uint16_t kBeginOp = 2310;
constexpr uint16_t kEndOp = 2311;
constexpr uint16_t kUpdateViewOp = 2312;
constexpr uint16_t kUpdateCategoryOp = 2313;
constexpr uint16_t kUpdateBaseOp = 2314;
constexpr uint16_t kUpdateBoundOp = 2315;
constexpr uint16_t kUpdateTemplateOp = 2316;
constexpr uint16_t kAddViewOp = 2317;
constexpr uint16_t kAddCategoryOp = 2318;
constexpr uint16_t kAddBaseOp = 2319;
constexpr uint16_t kAddBoundOp = 2320;
constexpr uint16_t kAddTemplateOp = 2321;
constexpr uint16_t kEntrySeqOp = 2322;
constexpr uint16_t kAddTimeZoneOp = 2323;
constexpr uint16_t kGetTimeZoneOp = 2324;

constexpr int32_t kSendMode = 1;
// An entry id of -1 turns DICAPSetEntrySeqEx from collecting into sending, so it cannot be used as
// the id of a real entry.
constexpr int32_t kLastEntry = -1;
// The same number has two effects: DICAPAddTimeZoneEX sends the collected packet, while
// DICAPGetTimeZoneEX frees the answer without reading another record.
constexpr int32_t kCloseOp = 1;
constexpr int32_t kDiscardOp = 2;
constexpr size_t kTimeZoneLongsOut = 10;

// The category-id block.
constexpr uint32_t kIdBlockSize = 732;
// Follows from the block's layout: (732 - 332) / 4 = 100 ids fit in the base size. Changing the
// base size or the start of the ids means changing this number too.
constexpr int32_t kIdBlockRoom = 100;
constexpr size_t kIdCountAt = 324;
constexpr size_t kIdsReadAt = 328;
constexpr size_t kIdsAt = 332;

constexpr char kWordMissingText[] = "The batch call is missing its word.";

// The shape and op of one extended call.
struct BatchForm {
    const char* name;
    uint16_t op;
    // These two counts must agree with the texts and longs a call passes along. The packet
    // functions get bare pointers, so a list that is shorter than its form says would be read past
    // its end.
    int16_t texts;
    int16_t longs;
};

// The calls here share one set of rules, so a form's name and op are the only things that differ
// between the rows.
constexpr AnaRow RowOf(const BatchForm& f) {
    return AnaRow{f.name,           f.op, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0, AnaMemory::kOwnText,
                  kPacketMemoryText};
}

// Back-to-back NUL-terminated texts, an absent text as empty.
std::string Joined(std::initializer_list<const char*> texts) {
    std::string out;
    for (const char* t : texts) {
        out += TextOf(t);
        out += '\0';
    }
    return out;
}

// Frees a packet without touching the caller's rcode and texts (a failure's stand).
void Discard(PUMCVT* cv, DICParamPacket** packet) {
    int32_t rc = 0;
    char id[kMsgIdSize] = {};
    char text[kMsgTextSize] = {};
    DICAPPacketFree(cv, &rc, packet, id, text);
}

// Frees the packet after a success: rcode 0, the texts empty.
void Finish(PUMCVT* cv, int32_t* rcode, DICParamPacket** packet, char* msgId, char* msgText) {
    DICAPPacketFree(cv, rcode, packet, msgId, msgText);
}

struct PacketRecord {
    std::vector<uint32_t> longs;
    std::string texts; // joined, each with its NUL
};

// The next record of an answered packet, whole; false with PacketRead's rcode (10 at the end).
bool ReadRecord(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, PacketRecord* out, char* msgId, char* msgText) {
    // A record's texts lie in one segment: the largest one left bounds them.
    size_t textRoom = 0;
    // The walk starts at the current segment, since the segments before it have been read already.
    // Taking the largest is enough because one record's texts do not span segments.
    for (void* s = packet->texts.current; s != nullptr; s = LumcGetNextBlock(s))
        textRoom = std::max<size_t>(textRoom, BlockReader(s).length());
    // The extra element keeps both buffers non-empty when the answer has records without texts or
    // without longs. The resize below takes it off the longs again, so an empty list still means a
    // record without longs.
    std::vector<char> texts(textRoom + 1);
    std::vector<uint32_t> longs(size_t{packet->longsPerRecord} + 1);
    PacketRead(cv, rcode, packet, texts.data(), textRoom, longs.data(), packet->longsPerRecord, msgId, msgText);
    if (*rcode != kRcOk)
        return false;
    longs.resize(packet->longsPerRecord);
    size_t n = 0;
    // Finds the used length by stepping from NUL to NUL, as the texts have no length of their own.
    // For the texts "AB" and "C" the sum is 3 + 2 = 5 bytes, both NULs included.
    for (uint16_t i = 0; i < packet->textsPerRecord; ++i)
        n += std::strlen(texts.data() + n) + 1;
    out->longs = std::move(longs);
    out->texts.assign(texts.data(), n);
    return true;
}

// The first long of the answer's first record; a missing one is a malformed answer.
bool FirstLong(AnaCall& call, DICParamPacket* packet, uint32_t* value, char* msgId, char* msgText) {
    PacketRecord record;
    int32_t rc = 0;
    if (!ReadRecord(call.cv(), &rc, packet, &record, msgId, msgText) || record.longs.empty()) {
        call.Malformed();
        return false;
    }
    *value = record.longs[0];
    return true;
}

// ---- the every-call kind ----------------------------------------------------------------------

// One record sent at once; with `id`, the answer's first long goes there.
void SendEveryCall(PUMCVT* cv, int32_t* rcode, const BatchForm& form, const std::string& texts,
                   const std::vector<uint32_t>& longs, uint32_t* id, char* msgId, char* msgText) {
    AnaCall call(cv, RowOf(form), rcode, msgId, msgText);
    DICParamPacket* packet = nullptr;
    SendOnePacket(cv, rcode, form.texts, form.longs, texts.c_str(), longs.data(), form.op,
                  id != nullptr ? &packet : nullptr, msgId, msgText);
    if (packet == nullptr)
        return;
    uint32_t value = 0;
    if (!FirstLong(call, packet, &value, msgId, msgText))
        return Discard(cv, &packet);
    *id = value;
    Finish(cv, rcode, &packet, msgId, msgText);
}

// ---- the count-driven kind --------------------------------------------------------------------

using BatchState = DICCategoryIdCursor;

// The request field of the cursor holds the collecting packet. NULL here means that the packet has
// been sent, and CountedStep uses this to tell the two uses of the word apart.
DICParamPacket* StatePacket(const BatchState* state) {
    return static_cast<DICParamPacket*>(state->firstRequest);
}

// Frees the state in *word with its packet and id block, and clears the word.
void FreeState(PUMCVT* cv, void** word) {
    auto* state = static_cast<BatchState*>(*word);
    if (state == nullptr)
        return;
    DICParamPacket* packet = StatePacket(state);
    Discard(cv, &packet);
    // The id block exists only after an update has been sent, so an add or an unfinished series
    // has none to free.
    if (state->firstAnswer != nullptr)
        DICAPFreeBlockChain(cv, state->firstAnswer);
    int32_t rc = 0;
    FRESG0(cv, &rc, word);
    *word = nullptr;
}

// Appends one record to the state in *word (made, with its packet, when the word is NULL) and sends
// the packet once the announced count is appended. True with the answered packet in *answer, the
// state still in the word without it; any failure frees the state and clears the word.
bool CountedStep(AnaCall& call, int32_t* rcode, const BatchForm& form, void** word, int32_t count,
                 const std::string& texts, const std::vector<uint32_t>& longs, DICParamPacket** answer, char* msgId,
                 char* msgText) {
    PUMCVT* cv = call.cv();
    *answer = nullptr;
    if (word == nullptr) {
        call.Fail(kWordMissingText);
        return false;
    }
    if (*word == nullptr) {
        // The state is made before its packet and reaches the caller's word only when both exist.
        // If the packet cannot be made, the segment is freed with a local code, so the rcode from
        // the packet call stands and the word is still NULL.
        void* segment = call.NewSegment(sizeof(BatchState), AnaMemory::kOwnText);
        if (segment == nullptr)
            return false;
        DICParamPacket* packet = nullptr;
        DICAPPacketCreate(cv, rcode, &packet, form.texts, form.longs, msgId, msgText);
        if (packet == nullptr) {
            int32_t rc = 0;
            FRESG0(cv, &rc, &segment);
            return false;
        }
        // A count below 1 is reached by the record of this call: it is sent at once.
        *word = new (segment) BatchState{static_cast<uint32_t>(std::max(count, 1)), 0, nullptr, nullptr, packet};
    }
    // From the second call on, the count stored by the first one decides when to send. The count
    // passed now still goes into the record, but does not move the end of the series.
    auto* state = static_cast<BatchState*>(*word);
    if (StatePacket(state) == nullptr) {
        // The state is left alone here, unlike in the other failures below, since freeing it would
        // also take the ids that the client has not read yet.
        call.Fail(kIdsUnreadText); // the word belongs to DICAPGetCategoryID until its ids are read
        return false;
    }
    DICAPPacketAppend(cv, rcode, StatePacket(state), texts.data(), longs.data(), msgId, msgText);
    if (*rcode != kRcOk) {
        FreeState(cv, word);
        return false;
    }
    // Counts after the append, so the record that completes the series is part of the packet sent.
    if (++state->delivered < state->count)
        return false;
    DICAPPacketSend(cv, rcode, StatePacket(state), form.op, msgId, msgText);
    if (*rcode != kRcOk) {
        FreeState(cv, word);
        return false;
    }
    *answer = StatePacket(state);
    // Hands the packet over to the caller. Were the field kept, FreeState would free the same
    // packet a second time.
    state->firstRequest = nullptr;
    return true;
}

// The add forms: the first long of the answer into *id (when given), then everything freed.
void CountedAdd(PUMCVT* cv, int32_t* rcode, const BatchForm& form, void** word, int32_t count, const std::string& texts,
                const std::vector<uint32_t>& longs, uint32_t* id, char* msgId, char* msgText) {
    AnaCall call(cv, RowOf(form), rcode, msgId, msgText);
    DICParamPacket* packet = nullptr;
    if (!CountedStep(call, rcode, form, word, count, texts, longs, &packet, msgId, msgText))
        return;
    uint32_t value = 0;
    if (id != nullptr && !FirstLong(call, packet, &value, msgId, msgText)) {
        // The packet has already left the state, so both frees are needed. They work with codes of
        // their own and leave the malformed code in place.
        Discard(cv, &packet);
        return FreeState(cv, word);
    }
    PutLong(id, value);
    Finish(cv, rcode, &packet, msgId, msgText);
    // Comes after Finish so that the rcode set there is the last one; FreeState does not touch it.
    // The cleared word lets the next call start a new series.
    FreeState(cv, word);
}

// ---- the mode-driven kind ---------------------------------------------------------------------

// Mode 1 sends the packet in *word (made when NULL) and, with `id`, reads the answer's first long
// into it when the answer has one; any other mode appends the record.
void ModeStep(PUMCVT* cv, int32_t* rcode, const BatchForm& form, int32_t mode, void** word, const std::string& texts,
              const std::vector<uint32_t>& longs, uint32_t* id, char* msgId, char* msgText) {
    AnaCall call(cv, RowOf(form), rcode, msgId, msgText);
    if (word == nullptr)
        return call.Fail(kWordMissingText);
    if (*word == nullptr) {
        DICParamPacket* fresh = nullptr;
        DICAPPacketCreate(cv, rcode, &fresh, form.texts, form.longs, msgId, msgText);
        if (fresh == nullptr)
            return;
        *word = fresh;
    }
    // The packet moves into a local and the word is cleared, so the failure paths below cannot
    // leave the caller with a pointer to a freed packet. Only a successful append puts it back.
    auto* packet = static_cast<DICParamPacket*>(*word);
    *word = nullptr; // back in the word only while it keeps collecting
    if (mode != kSendMode) {
        DICAPPacketAppend(cv, rcode, packet, texts.data(), longs.data(), msgId, msgText);
        if (*rcode != kRcOk)
            return Discard(cv, &packet);
        *word = packet;
        return;
    }
    DICAPPacketSend(cv, rcode, packet, form.op, msgId, msgText);
    if (*rcode != kRcOk)
        return Discard(cv, &packet);
    // An answer without a record is accepted here, unlike in SendEveryCall: `id` keeps its value,
    // and Finish replaces the end-of-data code with 0. Other read failures discard the packet and
    // keep their code.
    if (id != nullptr) {
        PacketRecord record;
        if (ReadRecord(cv, rcode, packet, &record, msgId, msgText)) {
            if (!record.longs.empty())
                *id = record.longs[0];
        } else if (*rcode != kRcNoData) {
            return Discard(cv, &packet);
        }
    }
    Finish(cv, rcode, &packet, msgId, msgText);
}

// The ordinary caller-polled call with job and done words of its own: once, or with mode 1 again
// and again until the answer is done or the call fails.
template <typename Call> void PolledOrdinary(const int32_t* rcode, int32_t mode, Call call) {
    uint32_t job = 0;
    uint32_t done = 0;
    call(&job, &done);
    while (mode == kSendMode && *rcode == kRcOk && done == 0)
        call(&job, &done);
}

// Puts the three keys in front of the 21 values, which gives the 24 longs both template forms
// announce.
std::vector<uint32_t> TemplateLongs(uint32_t batchId, uint32_t key1, uint32_t key2, const uint32_t (&values)[21]) {
    std::vector<uint32_t> longs = {batchId, key1, key2};
    longs.insert(longs.end(), std::begin(values), std::end(values));
    return longs;
}

// An add and its update share a layout where the counts are equal, as for views, bases and
// templates. Category and bound updates carry one more long than their adds, so their lists must
// not be swapped.
constexpr BatchForm kAddViewForm{"DICAPAddViewEx", kAddViewOp, 9, 15};
constexpr BatchForm kUpdateViewForm{"DICAPUpdateViewEx", kUpdateViewOp, 9, 15};
constexpr BatchForm kAddCategoryForm{"DICAPAddCategoryEx", kAddCategoryOp, 1, 7};
constexpr BatchForm kUpdateCategoryForm{"DICAPUpdateCategoryEx", kUpdateCategoryOp, 1, 8};
constexpr BatchForm kAddBaseForm{"DICAPAddBaseEx", kAddBaseOp, 4, 10};
constexpr BatchForm kUpdateBaseForm{"DICAPUpdateBaseEx", kUpdateBaseOp, 4, 10};
constexpr BatchForm kAddBoundForm{"DICAPAddBoundEx", kAddBoundOp, 3, 6};
constexpr BatchForm kUpdateBoundForm{"DICAPUpdateBoundEx", kUpdateBoundOp, 3, 7};
constexpr BatchForm kAddTemplateForm{"DICAPAddTemplateCategoryEx", kAddTemplateOp, 1, 24};
constexpr BatchForm kUpdateTemplateForm{"DICAPUpdateTemplateCategoryEx", kUpdateTemplateOp, 1, 24};
constexpr BatchForm kEntrySeqForm{"DICAPSetEntrySeqEx", kEntrySeqOp, 0, 4};
constexpr BatchForm kBeginForm{"DICAPBeginViewInfo", kBeginOp, 0, 0};
constexpr BatchForm kEndForm{"DICAPEndViewInfo", kEndOp, 0, 2};
constexpr BatchForm kAddTimeZoneForm{"DICAPAddTimeZoneEX", kAddTimeZoneOp, 1, 12};
constexpr BatchForm kGetTimeZoneForm{"DICAPGetTimeZoneEX", kGetTimeZoneOp, 0, 1};

} // namespace
} // namespace lumvw

using namespace lumvw;

// Sends a packet to which nothing was appended, and so builds it here instead of using
// SendOnePacket, which takes a record. The caller's id is written only after a good answer, and
// FirstLong is not tried when the send has failed.
extern "C" void DICAPBeginViewInfo(PUMCVT* cv, int32_t* rcode, uint32_t* batchId, char* MsgID, char* MsgText) {
    AnaCall call(cv, RowOf(kBeginForm), rcode, MsgID, MsgText);
    if (batchId == nullptr)
        return call.Fail(kWordMissingText);
    DICParamPacket* packet = nullptr;
    DICAPPacketCreate(cv, rcode, &packet, kBeginForm.texts, kBeginForm.longs, MsgID, MsgText);
    if (packet == nullptr)
        return;
    DICAPPacketSend(cv, rcode, packet, kBeginForm.op, MsgID, MsgText);
    uint32_t id = 0;
    if (*rcode != kRcOk || !FirstLong(call, packet, &id, MsgID, MsgText))
        return Discard(cv, &packet);
    *batchId = id;
    Finish(cv, rcode, &packet, MsgID, MsgText);
}

extern "C" void DICAPEndViewInfo(PUMCVT* cv, int32_t* rcode, uint32_t* batchId, int32_t value, char* MsgID,
                                 char* MsgText) {
    AnaCall call(cv, RowOf(kEndForm), rcode, MsgID, MsgText);
    if (batchId == nullptr)
        return call.Fail(kWordMissingText);
    // There is no batch open under id 0, so nothing is sent. This also makes a second end after a
    // successful one do nothing.
    if (*batchId == 0)
        return;
    const uint32_t longs[2] = {*batchId, static_cast<uint32_t>(value)};
    SendOnePacket(cv, rcode, kEndForm.texts, kEndForm.longs, "", longs, kEndForm.op, nullptr, MsgID, MsgText);
    // Cleared on success only, so after a failure the caller still has the id and can end the
    // batch again. With the id at 0, later extended calls take the ordinary path.
    if (*rcode == kRcOk)
        *batchId = 0;
}

extern "C" void DICAPAddViewEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, uint32_t key1, uint32_t key2,
                               uint32_t* newViewId, const char* name, const char* comment, const char* text3,
                               uint32_t n1, uint32_t n2, uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6,
                               uint32_t n7, const char* name1a, const char* name1b, const char* name1c, uint32_t n8,
                               const char* name2a, const char* name2b, const char* name2c, uint32_t n9, uint32_t n10,
                               uint32_t n11, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPAddView(cv, rcode, key1, key2, newViewId, name, comment, text3, n1, n2, n3, n4, n5, n6, n7, name1a,
                            name1b, name1c, n8, name2a, name2b, name2c, n9, n10, n11, MsgID, MsgText);
    // In a batch the id is input as well as output: its present value is sent as the fourth long
    // and the server's id then replaces it. The pointer is therefore tested before the list of
    // longs is built.
    if (newViewId == nullptr) {
        AnaCall call(cv, RowOf(kAddViewForm), rcode, MsgID, MsgText);
        return call.Fail(kWordMissingText);
    }
    SendEveryCall(
        cv, rcode, kAddViewForm, Joined({name, comment, text3, name1a, name1b, name1c, name2a, name2b, name2c}),
        {batchId, key1, key2, *newViewId, n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11}, newViewId, MsgID, MsgText);
}

extern "C" void DICAPUpdateViewEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, uint32_t key1, uint32_t key2,
                                  uint32_t viewId, const char* name, const char* comment, const char* text3,
                                  uint32_t n1, uint32_t n2, uint32_t n3, uint32_t n4, uint32_t n5, uint32_t n6,
                                  uint32_t n7, const char* name1a, const char* name1b, const char* name1c, uint32_t n8,
                                  const char* name2a, const char* name2b, const char* name2c, uint32_t n9, uint32_t n10,
                                  uint32_t n11, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPUpdateView(cv, rcode, key1, key2, viewId, name, comment, text3, n1, n2, n3, n4, n5, n6, n7, name1a,
                               name1b, name1c, n8, name2a, name2b, name2c, n9, n10, n11, MsgID, MsgText);
    // Sends the same 15 longs as the add, with the view's id passed by value in fourth place. No
    // answer is asked for, so the outcome is just the rcode of the send.
    SendEveryCall(cv, rcode, kUpdateViewForm,
                  Joined({name, comment, text3, name1a, name1b, name1c, name2a, name2b, name2c}),
                  {batchId, key1, key2, viewId, n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11}, nullptr, MsgID, MsgText);
}

extern "C" void DICAPAddCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                                   uint32_t secondKey, int32_t count, uint32_t* categoryId, const char* name,
                                   uint32_t value1, uint32_t value2, uint32_t value3, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPAddCategory(cv, rcode, chain, ownerId, secondKey, count, categoryId, name, value1, value2, value3,
                                MsgID, MsgText);
    // The id is written by the call that completes the series; the earlier calls return without
    // touching it. The count goes into each record as the fourth long as well as into the state
    // that decides when to send.
    CountedAdd(cv, rcode, kAddCategoryForm, chain, count, Joined({name}),
               {batchId, ownerId, secondKey, static_cast<uint32_t>(count), value1, value2, value3}, categoryId, MsgID,
               MsgText);
}

// Collects like the add, but its answer has an id for a whole list, so the state outlives the
// send. The ids are copied into one block, and the word then serves DICAPGetCategoryID. Until
// those ids are read, another update on the same word is refused by CountedStep.
extern "C" void DICAPUpdateCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                                      uint32_t secondKey, int32_t count, uint32_t categoryId, const char* name,
                                      uint32_t value1, uint32_t value2, uint32_t value3, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPUpdateCategory(cv, rcode, chain, ownerId, secondKey, count, categoryId, name, value1, value2,
                                   value3, MsgID, MsgText);
    AnaCall call(cv, RowOf(kUpdateCategoryForm), rcode, MsgID, MsgText);
    DICParamPacket* packet = nullptr;
    if (!CountedStep(call, rcode, kUpdateCategoryForm, chain, count, Joined({name}),
                     {batchId, ownerId, secondKey, static_cast<uint32_t>(count), categoryId, value1, value2, value3},
                     &packet, MsgID, MsgText))
        return;
    auto* state = static_cast<BatchState*>(*chain);
    uint32_t size = 0;
    // The base size covers 100 ids. A count of 130 adds 30 x 4 bytes, 852 in all, while a count of
    // 5 adds nothing. The count is unsigned, so without the step to int64_t the difference 5 - 100
    // would wrap to a huge number instead of being raised to 0.
    if (!CountedSize(kIdBlockSize, 4, std::max<int64_t>(0, int64_t{state->count} - kIdBlockRoom), &size)) {
        call.Fail(kAnnouncedCountText);
        Discard(cv, &packet);
        return FreeState(cv, chain);
    }
    void* block = call.NewSegment(size, AnaMemory::kOwnText);
    if (block == nullptr) {
        Discard(cv, &packet);
        return FreeState(cv, chain);
    }
    // Stored before the first read, so that FreeState frees the block too if the answer turns out
    // bad. The packet is not part of the state any more, which is why the failure paths below
    // discard it by hand.
    state->firstAnswer = block; // freed with the state from here on
    BlockWriter ids(block, size);
    ids.Header(size); // DICAPGetCategoryID reads the block within its length
    // (732 - 332) / 4 = 100 and (852 - 332) / 4 = 130. For small counts the room is larger than
    // the announced count, so an answer is refused for its length only beyond 100 ids.
    const uint32_t room = (size - static_cast<uint32_t>(kIdsAt)) / 4;
    uint32_t read = 0;
    for (;;) {
        PacketRecord record;
        // The end of the answer is the normal way out of the loop, with rcode 10 still set; Finish
        // below turns it into 0. An answer without records gives an empty id list, not a failure.
        if (!ReadRecord(cv, rcode, packet, &record, MsgID, MsgText)) {
            if (*rcode == kRcNoData)
                break;
            Discard(cv, &packet);
            return FreeState(cv, chain);
        }
        // The room is tested before the write, so an extra record cannot land behind the block.
        if (read == room || record.longs.empty()) {
            call.Malformed(); // more ids than announced room, or a record without its id
            Discard(cv, &packet);
            return FreeState(cv, chain);
        }
        ids.U32(kIdsAt + 4 * size_t{read}, record.longs[0]);
        ++read;
    }
    // Stores the number of ids that really came, which can differ from the announced count. The
    // reader's position next to it starts at 0.
    ids.U32(kIdCountAt, read);
    ids.U32(kIdsReadAt, 0);
    Finish(cv, rcode, &packet, MsgID, MsgText);
    // The counter served the appending until now and is set back for the reading that follows. The
    // count and the empty request field stay as they are, and the latter marks the word as holding
    // ids.
    state->delivered = 0;
    state->currentAnswer = block;
}

extern "C" void DICAPAddBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                               uint32_t secondKey, uint32_t value1, int32_t count, uint32_t value2, uint32_t value3,
                               uint32_t value4, uint32_t value5, const char* text1, uint32_t value6, const char* text2,
                               const char* text3, const char* text4, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPAddBaseline(cv, rcode, chain, ownerId, secondKey, value1, count, value2, value3, value4, value5,
                                text1, value6, text2, text3, text4, MsgID, MsgText);
    // The announced count sits between the first and second value, in fifth place among the ten
    // longs. No id is wanted, so the series ends without reading the answer.
    CountedAdd(
        cv, rcode, kAddBaseForm, chain, count, Joined({text1, text2, text3, text4}),
        {batchId, ownerId, secondKey, value1, static_cast<uint32_t>(count), value2, value3, value4, value5, value6},
        nullptr, MsgID, MsgText);
}

extern "C" void DICAPUpdateBaseEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t ownerId,
                                  uint32_t secondKey, uint32_t value1, int32_t count, uint32_t value2, uint32_t value3,
                                  uint32_t value4, uint32_t value5, const char* text1, uint32_t value6,
                                  const char* text2, const char* text3, const char* text4, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPAddBaseline(cv, rcode, chain, ownerId, secondKey, value1, count, value2, value3, value4, value5,
                                text1, value6, text2, text3, text4, MsgID, MsgText);
    CountedAdd(
        cv, rcode, kUpdateBaseForm, chain, count, Joined({text1, text2, text3, text4}),
        {batchId, ownerId, secondKey, value1, static_cast<uint32_t>(count), value2, value3, value4, value5, value6},
        nullptr, MsgID, MsgText);
}

// The ordinary call is polled with job and done words, which this signature does not have.
// PolledOrdinary supplies them, so with mode 1 this call returns only when the work is done or has
// failed. In a batch the record is appended, or the packet sent, without polling.
extern "C" void DICAPAddBoundEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode, void** chainWord,
                                uint32_t head1, uint32_t head2, const char* text1, uint32_t number1, uint32_t number2,
                                uint32_t head3, const char* text2, const char* text3, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return PolledOrdinary(rcode, mode, [&](uint32_t* job, uint32_t* done) {
            DICAPAddBound(cv, rcode, job, done, mode, chainWord, head1, head2, text1, number1, number2, head3, text2,
                          text3, MsgID, MsgText);
        });
    ModeStep(cv, rcode, kAddBoundForm, mode, chainWord, Joined({text1, text2, text3}),
             {batchId, head1, head2, number1, number2, head3}, nullptr, MsgID, MsgText);
}

extern "C" void DICAPUpdateBoundEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode, void** chainWord,
                                   uint32_t head1, uint32_t head2, uint32_t number1, const char* text1,
                                   uint32_t number2, uint32_t number3, uint32_t head3, const char* text2,
                                   const char* text3, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return PolledOrdinary(rcode, mode, [&](uint32_t* job, uint32_t* done) {
            DICAPUpdBound(cv, rcode, job, done, mode, chainWord, head1, head2, number1, text1, number2, number3, head3,
                          text2, text3, MsgID, MsgText);
        });
    // The longs are sent together in the order of the parameters, with the first text taken out
    // from between them: two heads, three numbers, then the last head, seven with the batch id.
    ModeStep(cv, rcode, kUpdateBoundForm, mode, chainWord, Joined({text1, text2, text3}),
             {batchId, head1, head2, number1, number2, number3, head3}, nullptr, MsgID, MsgText);
}

namespace {

// Serves the add and the update, which differ by their form and, outside a batch, by the deletion
// below. The reference to an array of 21 lets the compiler refuse a list of any other length.
void TemplateEx(PUMCVT* cv, int32_t* rcode, const BatchForm& form, uint32_t batchId, int32_t mode, void** chainWord,
                uint32_t key1, uint32_t key2, uint32_t* categoryId, const char* categoryName, const uint32_t (&v)[21],
                char* msgId, char* msgText) {
    if (batchId != 0)
        return ModeStep(cv, rcode, form, mode, chainWord, Joined({categoryName}), TemplateLongs(batchId, key1, key2, v),
                        categoryId, msgId, msgText);
    // Outside a batch an update is a deletion followed by an add. A NULL word marks the first call
    // of a series, so the category is deleted once and not again before the later records. If the
    // deletion fails, nothing is added and its rcode stands. A missing word skips the deletion.
    if (form.op == kUpdateTemplateOp && chainWord != nullptr && *chainWord == nullptr) {
        DICAPDelCategory(cv, rcode, key1, key2, msgId, msgText);
        if (*rcode != kRcOk)
            return;
    }
    PolledOrdinary(rcode, mode, [&](uint32_t* job, uint32_t* done) {
        DICAPAddTemplateCategory(cv, rcode, job, done, mode, chainWord, key1, key2, categoryId, categoryName, v[0],
                                 v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                                 v[14], v[15], v[16], v[17], v[18], v[19], v[20], msgId, msgText);
    });
}

} // namespace

extern "C" void DICAPAddTemplateCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode, void** chainWord,
                                           uint32_t key1, uint32_t key2, uint32_t* categoryId, const char* categoryName,
                                           uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                                           uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10, uint32_t v11,
                                           uint32_t v12, uint32_t v13, uint32_t v14, uint32_t v15, uint32_t v16,
                                           uint32_t v17, uint32_t v18, uint32_t v19, uint32_t v20, uint32_t v21,
                                           char* MsgID, char* MsgText) {
    // The order is that of the parameters, so v1 is at index 0 and v21 at index 20. Both paths in
    // TemplateEx depend on it: one copies the array into the record, the other passes its elements
    // one by one.
    const uint32_t values[21] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11,
                                 v12, v13, v14, v15, v16, v17, v18, v19, v20, v21};
    TemplateEx(cv, rcode, kAddTemplateForm, batchId, mode, chainWord, key1, key2, categoryId, categoryName, values,
               MsgID, MsgText);
}

extern "C" void DICAPUpdateTemplateCategoryEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, int32_t mode,
                                              void** chainWord, uint32_t key1, uint32_t key2, uint32_t* categoryId,
                                              const char* categoryName, uint32_t v1, uint32_t v2, uint32_t v3,
                                              uint32_t v4, uint32_t v5, uint32_t v6, uint32_t v7, uint32_t v8,
                                              uint32_t v9, uint32_t v10, uint32_t v11, uint32_t v12, uint32_t v13,
                                              uint32_t v14, uint32_t v15, uint32_t v16, uint32_t v17, uint32_t v18,
                                              uint32_t v19, uint32_t v20, uint32_t v21, char* MsgID, char* MsgText) {
    const uint32_t values[21] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,  v10, v11,
                                 v12, v13, v14, v15, v16, v17, v18, v19, v20, v21};
    TemplateEx(cv, rcode, kUpdateTemplateForm, batchId, mode, chainWord, key1, key2, categoryId, categoryName, values,
               MsgID, MsgText);
}

extern "C" void DICAPSetEntrySeqEx(PUMCVT* cv, int32_t* rcode, uint32_t batchId, void** chain, uint32_t kind,
                                   int32_t entry_id, uint32_t sequence, char* MsgID, char* MsgText) {
    if (batchId == 0)
        return DICAPSetEntrySeq(cv, rcode, chain, kind, entry_id, sequence, MsgID, MsgText);
    // Turns the entry id into the mode ModeStep expects: -1 sends what has been collected, and
    // other ids append a record. The kind and sequence given together with -1 are not sent. The
    // form has no texts, so an empty string is passed.
    ModeStep(cv, rcode, kEntrySeqForm, entry_id == kLastEntry ? kSendMode : 0, chain, {},
             {batchId, kind, static_cast<uint32_t>(entry_id), sequence}, nullptr, MsgID, MsgText);
}

extern "C" void DICAPAddTimeZoneEX(PUMCVT* cv, int32_t* rcode, int32_t value0, int32_t op, DICParamPacket** packet,
                                   int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                                   int32_t v8, int32_t v9, int32_t v10, int32_t v11, const char* text, char* MsgID,
                                   char* MsgText) {
    AnaCall call(cv, RowOf(kAddTimeZoneForm), rcode, MsgID, MsgText);
    if (packet == nullptr)
        return call.Fail(kWordMissingText);
    // Made for whatever operation comes first. A discard on a NULL word makes a packet and frees
    // it again, and a send on a NULL word sends a packet without records.
    if (*packet == nullptr) {
        DICAPPacketCreate(cv, rcode, packet, kAddTimeZoneForm.texts, kAddTimeZoneForm.longs, MsgID, MsgText);
        if (*packet == nullptr)
            return;
    }
    if (op == kDiscardOp)
        return Finish(cv, rcode, packet, MsgID, MsgText);
    if (op == kCloseOp) {
        DICAPPacketSend(cv, rcode, *packet, kAddTimeZoneForm.op, MsgID, MsgText);
        // Both branches free the packet, but a failed send must go through Discard, since Finish
        // would replace its code.
        return *rcode == kRcOk ? Finish(cv, rcode, packet, MsgID, MsgText) : Discard(cv, packet);
    }
    // With neither 1 nor 2 as operation the record is appended. The first value goes in front of
    // the eleven others, which makes the twelve longs of the form. The casts keep the bits, so -1
    // travels as 0xffffffff.
    const uint32_t longs[12] = {static_cast<uint32_t>(value0), static_cast<uint32_t>(v1),  static_cast<uint32_t>(v2),
                                static_cast<uint32_t>(v3),     static_cast<uint32_t>(v4),  static_cast<uint32_t>(v5),
                                static_cast<uint32_t>(v6),     static_cast<uint32_t>(v7),  static_cast<uint32_t>(v8),
                                static_cast<uint32_t>(v9),     static_cast<uint32_t>(v10), static_cast<uint32_t>(v11)};
    const std::string texts = Joined({text});
    DICAPPacketAppend(cv, rcode, *packet, texts.data(), longs, MsgID, MsgText);
    if (*rcode != kRcOk)
        Discard(cv, packet);
}

extern "C" void DICAPGetTimeZoneEX(PUMCVT* cv, int32_t* rcode, int32_t op, DICParamPacket** packet, int32_t key,
                                   int32_t* o1, int32_t* o2, int32_t* o3, int32_t* o4, int32_t* o5, int32_t* o6,
                                   int32_t* o7, int32_t* o8, int32_t* o9, int32_t* o10, char* text, char* MsgID,
                                   char* MsgText) {
    AnaCall call(cv, RowOf(kGetTimeZoneForm), rcode, MsgID, MsgText);
    if (packet == nullptr)
        return call.Fail(kWordMissingText);
    // The caller's word holds the answered packet between calls and with it the reading position.
    // The key is used only when the word is NULL; to ask for another key the caller must first
    // close the packet or read to its end.
    if (*packet == nullptr) {
        const uint32_t longs[1] = {static_cast<uint32_t>(key)};
        SendOnePacket(cv, rcode, kGetTimeZoneForm.texts, kGetTimeZoneForm.longs, "", longs, kGetTimeZoneForm.op, packet,
                      MsgID, MsgText);
        if (*packet == nullptr)
            return;
    }
    // Tested after the request, so a close on a NULL word still sends one and then frees the
    // answer unread.
    if (op == kCloseOp)
        return Finish(cv, rcode, packet, MsgID, MsgText);
    PacketRecord record;
    // The packet is freed at the end of the records too, so the next call with this word sends a
    // new request. The code 10 reaches the caller because Discard does not write to the rcode.
    if (!ReadRecord(cv, rcode, *packet, &record, MsgID, MsgText))
        return Discard(cv, packet); // the end (10) or a failure: the rcode stands
    int32_t* const outs[kTimeZoneLongsOut] = {o1, o2, o3, o4, o5, o6, o7, o8, o9, o10};
    // Bounded by both sides: a record with fewer than ten longs leaves the remaining outputs as
    // they were, and further longs are ignored. A NULL output is skipped without moving the
    // others.
    for (size_t i = 0; i < kTimeZoneLongsOut && i < record.longs.size(); ++i)
        if (outs[i] != nullptr)
            *outs[i] = static_cast<int32_t>(record.longs[i]);
    // The length of the buffer is not passed in, so the caller has to provide LUMVW_TEXT_SIZE
    // bytes for the longest case.
    if (text != nullptr) {
        // The texts as they came, each with its NUL, cut to the buffer with a NUL at its end.
        const size_t n = std::min<size_t>(record.texts.size(), LUMVW_TEXT_SIZE - 1);
        // Copies by length because the joined texts contain NULs, and a string copy would stop
        // after the first text. For 8 bytes of texts the closing NUL goes to index 8.
        std::memcpy(text, record.texts.data(), n);
        text[n] = '\0';
    }
}
