// DICAPPacketCreate, Append, Read, Send, Free, LongCount, DICAPJoinTexts and DICAPMallocAndStrCat.
#include "ana_packet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ana_frame.h"
#include "little_endian.h"

namespace lumvw {
namespace {

// Builds, sends, reads and frees parameter packets: records of numbers and texts kept in two
// chains of linked segments. A packet is filled record by record, sent once, and then read from
// the answer that takes the place of the request; once it has gone out, its state refuses further
// appends and a second send. The send joins both chains into one, frees the request and splits the
// answer by the segment counts in its first block. Reading uses the answer up, because taking a
// record lowers the count kept in its segment. Two text joiners at the end share one loop for
// measuring and copying.
constexpr char kNoPacketText[] = "No parameter packet.";
constexpr char kSentText[] = "The parameter packet was sent already.";
constexpr char kShapeText[] = "A parameter packet needs 0 or more texts and longs per record.";
constexpr char kFullText[] = "The parameter packet holds too many segments.";
constexpr char kBufferText[] = "The packet record does not fit the buffer.";
// One slot for each of the ten text parameters, t1 to t10, of the two joiners.
constexpr int kMaxTexts = 10;

// The packet calls differ only in name and op; op stays 0 for the calls that send nothing.
constexpr AnaRow PacketRow(const char* name, uint16_t op = 0) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kError16, 0, AnaMemory::kOwnText, kPacketMemoryText};
}

// A zeroed segment of `size` bytes, its length at 12 its size.
void* NewPacketSegment(AnaCall& call, uint32_t size) {
    // The zeroed bytes already give a record count of 0, so only the length has to be written.
    void* segment = call.NewSegment(size);
    if (segment != nullptr)
        PutHeldU32(segment, kLengthAt, size);
    return segment;
}

// The segments are counted by walking the links, so the chain must already end at its proper last
// block when this runs. A null first gives an empty chain with 0 segments.
void StartChain(DICParamPacketChain* chain, void* first) {
    chain->first = chain->current = first;
    chain->position = kPacketDataAt;
    chain->segments = 0;
    for (void* s = first; s != nullptr; s = LumcGetNextBlock(s))
        ++chain->segments;
}

// Leaves the chain empty, so that no pointer to a freed segment stays in the packet.
void FreeChain(PUMCVT* cv, DICParamPacketChain* chain) {
    DICAPFreeBlockChain(cv, chain->first);
    *chain = DICParamPacketChain{nullptr, nullptr, kPacketDataAt, 0};
}

// Makes room for one record of `n` bytes in the chain, moving on to a new segment when the current
// one has too little left, and counts the record; the record's bytes, or null (rcode set).
uint8_t* AppendRecord(AnaCall& call, DICParamPacketChain* chain, size_t n) {
    void* current = chain->current;
    const uint32_t capacity = HeldU32(current, kLengthAt);
    // The first test keeps the unsigned subtraction from wrapping. With records of 4 bytes, a
    // 32000-byte segment takes (32000 - 48) / 4 = 7988 of them; the next finds 0 bytes left and
    // needs a new segment.
    if (capacity < chain->position || capacity - chain->position < n) {
        // The length field has 32 bits and the header counts segments in 16, so both limits are
        // tested before the sum or the counter could wrap.
        if (n > UINT32_MAX - kPacketSpare || chain->segments == UINT16_MAX) {
            call.Fail(kFullText);
            return nullptr;
        }
        // A record of 31948 bytes still gets the standard 32000, one of 31949 gets 32001. The
        // header takes 48 of the 52 spare bytes, which leaves 4 unused behind such a record.
        const uint32_t size = std::max<uint32_t>(kPacketSegmentSize, static_cast<uint32_t>(n) + kPacketSpare);
        void* fresh = NewPacketSegment(call, size);
        if (fresh == nullptr)
            return nullptr;
        // The old segment is closed only once the new one exists: its length drops from its size
        // to the bytes used. A failed allocation therefore leaves the chain as it was.
        PutHeldU32(current, kLengthAt, static_cast<uint32_t>(chain->position));
        LumcSetNextBlock(current, fresh);
        ++chain->segments;
        chain->current = current = fresh;
        chain->position = kPacketDataAt;
    }
    uint8_t* at = static_cast<uint8_t*>(current) + chain->position;
    chain->position += n;
    // The record is counted before its bytes are written, so the caller must fill all n bytes or
    // take the record back.
    PutHeldU32(current, kPacketRecordsAt, HeldU32(current, kPacketRecordsAt) + 1);
    return at;
}

// Takes the last record appended back (its segment stays, holding one record less).
void UnappendRecord(DICParamPacketChain* chain, size_t n) {
    // Valid only right after the AppendRecord it undoes and with the same n, since it steps back
    // inside the current segment. If that append opened a new segment, the position returns to 48
    // and the count to 0, and readers pass over it.
    chain->position -= n;
    PutHeldU32(chain->current, kPacketRecordsAt, HeldU32(chain->current, kPacketRecordsAt) - 1);
}

// The bytes of `count` back-to-back NUL-terminated texts at `texts`.
size_t JoinedSize(const char* texts, int count) {
    // n is both the sum so far and the offset of the next text: "ab" and "c" give 3, then 5.
    size_t n = 0;
    for (int i = 0; i < count; ++i)
        n += std::strlen(texts + n) + 1;
    return n;
}

// Finds the next record of a chain: false with rcode 10 when none is left, false with rcode 16
// when a segment's count lies outside it.
bool NextRecord(AnaCall& call, DICParamPacketChain* chain) {
    // Passes over segments with no records left, whether they were read to the end or never held
    // one, until a segment still has a record or the chain ends.
    for (;;) {
        if (chain->current == nullptr) {
            call.SetRcode(kRcNoData);
            return false;
        }
        int32_t count = 0;
        if (!BlockReader(chain->current).I32(kPacketRecordsAt, &count)) {
            call.Malformed();
            return false;
        }
        if (count > 0)
            return true;
        void* next = LumcGetNextBlock(chain->current);
        // current stays on the last segment, so another read ends here again with the same rcode.
        if (next == nullptr) {
            call.SetRcode(kRcNoData);
            return false;
        }
        chain->current = next;
        chain->position = kPacketDataAt;
    }
}

void TakeRecord(DICParamPacketChain* chain, size_t n) {
    // Position and count must move together: the count reaching 0 is what sends NextRecord on to
    // the following segment.
    chain->position += n;
    PutHeldU32(chain->current, kPacketRecordsAt, HeldU32(chain->current, kPacketRecordsAt) - 1);
}

// The bytes of the record's `count` texts at the chain's position, every NUL inside the segment.
bool TextRecordSize(const DICParamPacketChain& chain, int count, size_t* n) {
    const BlockReader segment(chain.current);
    size_t at = chain.position;
    for (int i = 0; i < count; ++i) {
        // The previous text may have ended on the segment's last byte; nothing is left for another
        // one then.
        if (at >= segment.length())
            return false;
        const auto* start = reinterpret_cast<const char*>(segment.bytes() + at);
        // strnlen gives back the whole rest when it meets no NUL. In a 52-byte segment with "abcd"
        // at 48 the rest is 4 and the result is 4, so the record is refused.
        const size_t used = strnlen(start, segment.length() - at);
        if (used == segment.length() - at)
            return false;
        at += used + 1;
    }
    *n = at - chain.position;
    return true;
}

// Takes the answer of a send apart into the packet's chains; false when its counts do not fit it.
bool SplitAnswer(DICParamPacket* packet, void* first) {
    const BlockReader head(first);
    uint16_t texts = 0, longs = 0, textSegments = 0, longSegments = 0;
    if (!head.U16(kPacketTextsAt, &texts) || !head.U16(kPacketLongsAt, &longs) ||
        !head.U16(kPacketTextSegmentsAt, &textSegments) || !head.U16(kPacketLongSegmentsAt, &longSegments))
        return false;
    size_t blocks = 0;
    for (void* b = first; b != nullptr; b = LumcGetNextBlock(b))
        ++blocks;
    // This is the last check before the packet is changed, so on false the caller's answer still
    // owns the blocks. A single block announcing 2 long segments and 1 text segment fails with 3 >
    // 1. Surplus blocks pass and stay at the end of the last chain, to be freed with it.
    if (size_t{longSegments} + textSegments > blocks)
        return false;
    packet->textsPerRecord = texts;
    packet->longsPerRecord = longs;
    if (longSegments > 0 && textSegments > 0) {
        void* last = first;
        // last already stands on the first long segment, so 2 long segments take one step and the
        // third block starts the text chain.
        for (uint16_t i = 1; i < longSegments; ++i)
            last = LumcGetNextBlock(last);
        void* textFirst = LumcGetNextBlock(last);
        // The cut must come before StartChain, or the long chain would run on into the texts and
        // both chains would free the same blocks.
        LumcSetNextBlock(last, nullptr);
        PutHeldU32(last, kLinkAt, 0);
        StartChain(&packet->longs, first);
        StartChain(&packet->texts, textFirst);
    } else if (textSegments > 0) {
        StartChain(&packet->texts, first);
    } else {
        // Also taken when both counts are 0, so that the answer's blocks still belong to a chain.
        StartChain(&packet->longs, first);
    }
    return true;
}

} // namespace

void PacketRead(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, char* texts, size_t textCapacity, uint32_t* longs,
                size_t longCapacity, char* msgId, char* msgText) {
    AnaCall call(cv, PacketRow("DICAPPacketRead"), rcode, msgId, msgText);
    if (packet == nullptr)
        return call.Fail(kNoPacketText);
    // After a failed send the long chain may hold the server's answer, which is kept to be freed
    // and not to be read as records.
    if (packet->state == kPacketFailed)
        return call.SetRcode(kRcNoData);
    // A shape without texts counts its records on the long chain (one 52-byte segment for 0/0).
    const bool longPart = packet->longsPerRecord > 0 || packet->textsPerRecord == 0;
    if (longPart) {
        const size_t n = size_t{packet->longsPerRecord} * 4;
        if (!NextRecord(call, &packet->longs))
            return;
        // The segment's count alone does not prove that the bytes are there. A 56-byte segment
        // with a count of 5 yields the longs at 48 and 52 and fails at 56.
        if (!BlockReader(packet->longs.current).Has(packet->longs.position, n))
            return call.Malformed();
        if (packet->longsPerRecord > longCapacity || (n > 0 && longs == nullptr))
            return call.Fail(kBufferText);
        if (n > 0)
            std::memcpy(longs, static_cast<const uint8_t*>(packet->longs.current) + packet->longs.position, n);
        TakeRecord(&packet->longs, n);
    }
    if (packet->textsPerRecord > 0) {
        size_t n = 0;
        // The text chain can change segments at other records than the long chain, so it has a
        // current segment and position of its own.
        if (!NextRecord(call, &packet->texts))
            return;
        if (!TextRecordSize(packet->texts, packet->textsPerRecord, &n))
            return call.Malformed();
        if (n > textCapacity || texts == nullptr)
            return call.Fail(kBufferText);
        std::memcpy(texts, static_cast<const uint8_t*>(packet->texts.current) + packet->texts.position, n);
        TakeRecord(&packet->texts, n);
    }
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPPacketCreate(PUMCVT* cv, int32_t* rcode, DICParamPacket** packet, int16_t texts, int16_t longs,
                                  char* MsgID, char* MsgText) {
    AnaCall call(cv, PacketRow("DICAPPacketCreate"), rcode, MsgID, MsgText);
    *packet = nullptr;
    if (texts < 0 || longs < 0)
        return call.Fail(kShapeText);
    void* segment = call.NewSegment(sizeof(DICParamPacket));
    if (segment == nullptr)
        return;
    // The head has no destructor work, so freeing its segment is enough to end it.
    auto* head = new (segment) DICParamPacket{static_cast<uint16_t>(texts),
                                              static_cast<uint16_t>(longs),
                                              {nullptr, nullptr, kPacketDataAt, 0},
                                              {nullptr, nullptr, kPacketDataAt, 0},
                                              kPacketFilling};
    // A packet without records still goes out as one 52-byte block.
    const uint32_t longSize = longs > 0 ? kPacketSegmentSize : texts > 0 ? 0 : kPacketSpare;
    for (auto [chain, size] : {std::pair{&head->longs, longSize},
                               std::pair{&head->texts, texts > 0 ? kPacketSegmentSize : 0u}}) {
        // A chain without a segment keeps its null first, by which the send sees that only the
        // other chain goes out.
        if (size == 0)
            continue;
        void* first = NewPacketSegment(call, size);
        if (first == nullptr) {
            // Only the long chain can own a segment here, because the text chain comes last. It is
            // freed before the head, which holds its pointers.
            FreeChain(cv, &head->longs);
            int32_t rc = 0;
            FRESG0(cv, &rc, &segment);
            return;
        }
        StartChain(chain, first);
    }
    *packet = head;
}

extern "C" void DICAPPacketAppend(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, const char* texts,
                                  const uint32_t* longs, char* MsgID, char* MsgText) {
    AnaCall call(cv, PacketRow("DICAPPacketAppend"), rcode, MsgID, MsgText);
    if (packet == nullptr)
        return call.Fail(kNoPacketText);
    if (packet->state != kPacketFilling)
        return call.Fail(kSentText);
    // Both halves are checked before either chain is changed.
    if ((packet->longsPerRecord > 0 && longs == nullptr) || (packet->textsPerRecord > 0 && texts == nullptr))
        return call.Fail(kBufferText);
    const size_t longBytes = size_t{packet->longsPerRecord} * 4;
    if (packet->longsPerRecord > 0) {
        uint8_t* at = AppendRecord(call, &packet->longs, longBytes);
        if (at == nullptr)
            return;
        for (uint16_t i = 0; i < packet->longsPerRecord; ++i)
            lumc::PutU32LEAt(at + 4 * i, longs[i]);
    }
    if (packet->textsPerRecord > 0) {
        // The lengths come from the NULs alone, so texts must hold textsPerRecord terminated texts
        // back to back.
        const size_t n = JoinedSize(texts, packet->textsPerRecord);
        uint8_t* at = AppendRecord(call, &packet->texts, n);
        if (at == nullptr) {
            // Both chains hold the same records, or the two halves would pair up wrongly.
            if (packet->longsPerRecord > 0)
                UnappendRecord(&packet->longs, longBytes);
            return;
        }
        std::memcpy(at, texts, n);
    }
}

extern "C" void DICAPPacketRead(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, char* texts, uint32_t* longs,
                                char* MsgID, char* MsgText) {
    // This interface carries no capacities, so the caller must provide room for a whole record:
    // the packet's longs per record, and the record's texts with their NULs.
    PacketRead(cv, rcode, packet, texts, SIZE_MAX, longs, SIZE_MAX, MsgID, MsgText);
}

extern "C" void DICAPPacketSend(PUMCVT* cv, int32_t* rcode, DICParamPacket* packet, uint16_t op, char* MsgID,
                                char* MsgText) {
    AnaCall call(cv, PacketRow("DICAPPacketSend", op), rcode, MsgID, MsgText);
    if (packet == nullptr)
        return call.Fail(kNoPacketText);
    if (packet->state != kPacketFilling)
        return call.Fail(kSentText);
    // The chains' current segments go out with their used length; the one segment of a 0/0 packet
    // keeps its 52 bytes.
    if (packet->longsPerRecord > 0)
        PutHeldU32(packet->longs.current, kLengthAt, static_cast<uint32_t>(packet->longs.position));
    if (packet->textsPerRecord > 0)
        PutHeldU32(packet->texts.current, kLengthAt, static_cast<uint32_t>(packet->texts.position));
    // With a long chain present its first segment also carries the counts for the texts; a packet
    // of texts alone starts with its text chain.
    void* first = packet->longs.first != nullptr ? packet->longs.first : packet->texts.first;
    if (packet->longs.first != nullptr && packet->texts.first != nullptr) {
        void* last = packet->longs.first;
        while (void* next = LumcGetNextBlock(last))
            last = next;
        LumcSetNextBlock(last, packet->texts.first);
    }
    PutHeldU16(first, kOpAt, op);
    PutHeldU16(first, kPacketTextsAt, packet->textsPerRecord);
    PutHeldU16(first, kPacketLongsAt, packet->longsPerRecord);
    PutHeldU16(first, kPacketTextSegmentsAt, packet->texts.segments);
    PutHeldU16(first, kPacketLongSegmentsAt, packet->longs.segments);
    // Runs after the join, so that the last long segment is also marked as followed when texts
    // come behind it.
    for (void* s = first; s != nullptr; s = LumcGetNextBlock(s)) {
        auto* bytes = static_cast<uint8_t*>(s);
        bytes[kOrderAt] = bytes[kOrderAgainAt] = kOrderLittle;
        bytes[kOrderAt + 1] = bytes[kOrderAgainAt + 1] = 0;
        PutHeldU16(s, kCharsetAt, kCharsetSjis);
        PutHeldU16(s, kCharsetAgainAt, kCharsetSjis);
        PutHeldU32(s, kFuncIdAt, kFuncDictionary);
        PutHeldU32(s, kLinkAt, LumcGetNextBlock(s) != nullptr ? kLinkFollows : 0);
    }
    AnswerChain answer;
    const uint32_t code = call.Reqstr(first, &answer);
    // The request is freed whatever the outcome. Emptying the chains and setting the failed state
    // before the result is judged means that each early return below leaves a packet that can
    // still be freed but not sent again.
    DICAPFreeBlockChain(cv, first);
    packet->longs = packet->texts = DICParamPacketChain{nullptr, nullptr, kPacketDataAt, 0};
    packet->state = kPacketFailed;
    if (!call.TransportResult(code, answer)) {
        // An answer that came with the failure moves to the packet and is freed with it.
        StartChain(&packet->longs, answer.Release());
        return;
    }
    const BlockReader reader(answer.first());
    int16_t server = 0;
    if (answer.first() == nullptr || !reader.I16(kPacketServerAt, &server))
        return call.Malformed();
    if (server != 0) {
        std::string id, text;
        // A message field that cannot be read becomes empty, and the server's rcode is still
        // passed on.
        if (!reader.Text(kAnswerIdAt, kAnswerIdWidth, &id))
            id.clear();
        if (!reader.Text(kAnswerTextAt, kAnswerTextWidth, &text))
            text.clear();
        call.CopyMessage(id, text);
        call.SetRcode(server);
        StartChain(&packet->longs, answer.Release());
        return;
    }
    if (!SplitAnswer(packet, answer.first()))
        return call.Malformed();
    // The chains point to the blocks by now, so the answer has to let go of them or they would
    // have two owners.
    answer.Release();
    packet->state = kPacketAnswered;
}

extern "C" void DICAPPacketFree(PUMCVT* cv, int32_t* rcode, DICParamPacket** packet, char* MsgID, char* MsgText) {
    AnaCall call(cv, PacketRow("DICAPPacketFree"), rcode, MsgID, MsgText);
    // No packet is not an error here, so a caller may free without knowing whether the create
    // succeeded.
    if (packet == nullptr || *packet == nullptr)
        return;
    // The chains go first, since their pointers are stored in the head.
    FreeChain(cv, &(*packet)->longs);
    FreeChain(cv, &(*packet)->texts);
    void* head = *packet;
    int32_t rc = 0;
    FRESG0(cv, &rc, &head);
    *packet = nullptr;
}

extern "C" int16_t DICAPPacketLongCount(PUMCVT* /*cv*/, DICParamPacket* packet) {
    // After an answered send this is the answer's shape, which can differ from the one given at
    // the create.
    return packet == nullptr ? 0 : static_cast<int16_t>(packet->longsPerRecord);
}

namespace {

// The texts up to the first NULL pointer, joined with their NULs; returns the bytes.
size_t Join(char* out, const char* const (&texts)[kMaxTexts]) {
    // Without an out buffer this only measures, so one loop serves both passes. "one" and "two"
    // give 4 + 4 = 8; an empty text adds its single NUL, and only a null pointer ends the list
    // early.
    size_t n = 0;
    for (const char* t : texts) {
        if (t == nullptr)
            break;
        const size_t length = std::strlen(t) + 1;
        if (out != nullptr)
            std::memcpy(out + n, t, length);
        n += length;
    }
    return n;
}

} // namespace

extern "C" void DICAPJoinTexts(char* out, const char* t1, const char* t2, const char* t3, const char* t4,
                               const char* t5, const char* t6, const char* t7, const char* t8, const char* t9,
                               const char* t10) {
    const char* const texts[kMaxTexts] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
    // out must have room for all the texts and their NULs; the size that Join returns is not
    // passed on.
    Join(out, texts);
}

extern "C" void DICAPMallocAndStrCat(PUMCVT* cv, int32_t* rcode, char** out, const char* t1, const char* t2,
                                     const char* t3, const char* t4, const char* t5, const char* t6, const char* t7,
                                     const char* t8, const char* t9, const char* t10, char* MsgID, char* MsgText) {
    constexpr AnaRow kRow{"DICAPMallocAndStrCat", 0,  AnaTransport::kSynchronous, AnaRule::kError16,
                          0,                      AnaMemory::kOwnText, kStrCatMemoryText};
    AnaCall call(cv, kRow, rcode, MsgID, MsgText);
    *out = nullptr;
    const char* const texts[kMaxTexts] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
    const size_t n = Join(nullptr, texts);
    // A null t1 leaves nothing to join: *out stays null and no segment is taken.
    if (n == 0)
        return;
    // Segment sizes have 32 bits, so a larger sum must be refused before the cast cuts it.
    if (n > UINT32_MAX)
        return call.Fail(kStrCatMemoryText);
    auto* joined = static_cast<char*>(call.NewSegment(static_cast<uint32_t>(n)));
    if (joined == nullptr)
        return;
    // The second pass walks the same array, so it writes the n bytes measured above. The caller
    // then owns the segment.
    Join(joined, texts);
    *out = joined;
}
