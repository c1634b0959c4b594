// Server paths, the packet protocol over TCP/IP, the queue step and the synchronous transfers.
#include "server_path.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "client_context.h"
#include "key_channel.h"
#include "little_endian.h"
#include "logon.h"
#include "process_state.h"
#include "request_format.h"
#include "tunnel.h"
#include "utilities.h"

extern "C" void PUMCCMSG(PUMCVT* cv, uint32_t* rcode);

namespace lumc {
namespace {

constexpr uint16_t kKindPlain = 0;
constexpr char kAnswerTag[] = "PUMCC3RD";
constexpr uint16_t kTunnelDataChannel = 1;
constexpr uint16_t kTunnelServerClosed = 31005;

// Callers depend on the zero bytes: a path entry with a null name is free, and a lostError of 0
// means no loss. The rcode is written only on failure, so it must be preset.
template <typename T> T* AllocateCleared(PUMCVT* cv, size_t count, uint32_t* rcode) {
    void* segment = nullptr;
    int32_t rc = 0;
    ASGSG0(cv, &rc, static_cast<uint32_t>(sizeof(T) * count), kKindPlain, &segment);
    if (rc != 0) {
        *rcode = static_cast<uint32_t>(rc);
        return nullptr;
    }
    std::memset(segment, 0, sizeof(T) * count);
    return static_cast<T*>(segment);
}

// Strips blanks, not tabs, and gives an empty view for null. The view points into `s` and copies
// nothing.
std::string_view Trimmed(const char* s) {
    std::string_view v(s == nullptr ? "" : s);
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return v;
}

// Creates the context's table on first use and returns the same one afterwards. It is hung into
// the context as the last step, so a failed allocation leaves no half-built table there.
PathTable* EnsureTable(PUMCVT* cv, uint32_t* rcode) {
    LumcClientContext* c = ContextOf(cv);
    if (c->pathTable != nullptr)
        return static_cast<PathTable*>(c->pathTable);
    PathTable* table = AllocateCleared<PathTable>(cv, 1, rcode);
    if (table == nullptr)
        return nullptr;
    table->entries = AllocateCleared<PathEntry>(cv, 1, rcode);
    if (table->entries == nullptr) {
        ReleaseSegment(cv, table);
        return nullptr;
    }
    table->capacity = 1;
    // Only the exact word switches the agreement off: "NO" or "no " leave it on.
    const char* shuffle = std::getenv("SHUFFLE");
    table->shuffleSwitch = shuffle != nullptr && std::strcmp(shuffle, "no") == 0 ? 0 : 1;
    c->pathTable = table;
    return table;
}

// Empty or all-blank names match nothing. Without that test two of them would be equal for
// PUMCCPAT1. Comparing the first characters rules out most other entries cheaply.
bool Matches(const PathEntry& entry, const char* name) {
    const std::string_view a = Trimmed(entry.name), b = Trimmed(name);
    return !a.empty() && !b.empty() && a.front() == b.front() && PUMCCPAT1(entry.name, name) == 0;
}

// The u32 at `at` of a block of `size` bytes (0 when it lies outside).
uint32_t U32At(const uint8_t* block, size_t size, size_t at) {
    uint32_t value = 0;
    return at + 4 <= size && GetU32LE(block + at, block + size, &value) ? value : 0;
}

// Sets both results at once, for success as well. Being void, it can stand in a return statement
// of the void functions below.
void Fail(uint32_t* rcode, uint16_t* error, uint32_t rc, uint16_t code) {
    *rcode = rc;
    *error = code;
}

// The error of a request on a path without a data channel: the one it was given up with, if any.
uint16_t ClosedError(const PathEntry* path) {
    return path->lostError != 0 ? path->lostError : kErrNoDataChannel;
}

void DropOwedAnswers(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path);
void ReleaseDataReply(LumcClientContext* c);

// One packet from the reassembly buffer, reading the data channel as needed. rcode 2 / 10035:
// nothing complete yet, the bytes buffered stay.
void ReadPacket(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, PacketHeader* header, uint8_t* data) {
    LumcClientContext* c = ContextOf(cv);
    // The buffer belongs to the context, not to the call, so a half-received packet survives a
    // return with kRcNotYet and is completed by a later call.
    if (c->reassembly == nullptr) {
        void* buffer = nullptr;
        int32_t rc = 0;
        ASGSG0(cv, &rc, kReassemblySize, kKindPlain, &buffer);
        if (rc != 0)
            return Fail(rcode, error, static_cast<uint32_t>(rc), 0);
        c->reassembly = static_cast<char*>(buffer);
        c->reassemblyFill = 0;
    }
    auto* buffer = reinterpret_cast<uint8_t*>(c->reassembly);
    for (;;) {
        // Buffered bytes are used before the channel is read, because one read can bring several
        // packets; reading first could wait for data that is already here.
        if (c->reassemblyFill >= kPacketHeaderSize) {
            if (!GetPacketHeader(buffer, c->reassemblyFill, header)) {
                c->reassemblyFill = 0; // the stream cannot be followed any further
                return Fail(rcode, error, kRcConnection, kErrReset);
            }
            const size_t whole = kPacketHeaderSize + header->length;
            if (c->reassemblyFill >= whole) {
                std::memcpy(data, buffer + kPacketHeaderSize, header->length);
                if (path->shuffleKey != 0)
                    Shuffle(data, header->length, static_cast<uint8_t>(path->shuffleKey));
                // The bytes behind this packet begin the next one and move to the front. Source
                // and target may overlap, so memmove is needed.
                std::memmove(buffer, buffer + whole, c->reassemblyFill - whole);
                c->reassemblyFill = static_cast<uint16_t>(c->reassemblyFill - whole);
                Process().idleState = kIdleStateIdle;
                return Fail(rcode, error, kRcOk, 0);
            }
        }
        CvDataBuf in{};
        // One look waits a part of the answer bound, so a wait ends close to its bound.
        const uint32_t bound = AnswerTimeoutMs();
        // With a bound of 1000 ms one look takes 251 ms. The added 1 keeps a bound below 4 from
        // giving a look of 0 ms.
        const int look = bound == 0 ? kDataReadWaitMs : static_cast<int>(bound / 4 + 1);
        if (CVDataReadWithin(cv, path->dataChannel, error, &in, look) != 0) {
            *rcode = *error == kErrWouldBlock ? kRcNotYet : kRcConnection;
            return;
        }
        // A read brings at most kDataReadMax bytes and the buffer holds less than one packet,
        // so this always fits; the check keeps it so whatever the primitive does.
        const size_t room = kReassemblySize - c->reassemblyFill;
        const size_t take = in.count < room ? in.count : room;
        std::memcpy(buffer + c->reassemblyFill, in.bytes, take);
        c->reassemblyFill = static_cast<uint16_t>(c->reassemblyFill + take);
        // Worked out before CVDataFree, because it still reads the count of the buffer being
        // freed.
        const bool overflow = take < in.count;
        CVDataFree(cv, &in);
        if (overflow) {
            c->reassemblyFill = 0;
            return Fail(rcode, error, kRcConnection, kErrReset);
        }
    }
}

} // namespace

// A test for equality rather than an ordering: names of different length give -1 whichever comes
// first, so "ab" against "abc" and the reverse are both -1. Outer blanks are ignored, case is not.
int PUMCCPAT1(const char* a, const char* b) {
    const std::string_view x = Trimmed(a), y = Trimmed(b);
    if (x.size() != y.size())
        return -1;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] != y[i])
            return static_cast<uint8_t>(x[i]) > static_cast<uint8_t>(y[i]) ? 1 : -1;
    }
    return 0;
}

// Does not create the table: null means no context or no path looked up or created yet.
PathTable* PathTableOf(PUMCVT* cv) {
    LumcClientContext* c = ContextOf(cv);
    return c == nullptr ? nullptr : static_cast<PathTable*>(c->pathTable);
}

// Creates, finds or removes an entry, depending on `mode`. Creating may move the whole array, so
// PathEntry pointers obtained earlier must not be used after a create. `out` is left untouched on
// the failure returns.
void PUMCCPAT(PUMCVT* cv, uint32_t* rcode, const char* name, PathEntry** out, int mode) {
    *rcode = kRcOk;
    if (ContextOf(cv) == nullptr) {
        *rcode = kRcBadArgument;
        return;
    }
    PathTable* table = EnsureTable(cv, rcode);
    if (table == nullptr)
        return;
    if (mode == kPatCreate) {
        // The array doubles when full, 1 to 2 to 4. AllocateCleared leaves the new half with null
        // names, which marks those entries free.
        if (table->inUse == table->capacity) {
            PathEntry* grown = AllocateCleared<PathEntry>(cv, table->capacity * 2u, rcode);
            if (grown == nullptr)
                return;
            std::memcpy(static_cast<void*>(grown), table->entries, sizeof(PathEntry) * table->capacity);
            // `current` points into the old array, so it is carried over by its index before that
            // array is released.
            if (table->current != nullptr)
                table->current = grown + (table->current - table->entries);
            ReleaseSegment(cv, table->entries);
            table->entries = grown;
            table->capacity *= 2;
        }
        // Allocated before an entry is taken, so a failure here leaves the entries and the inUse
        // count unchanged.
        TransportTable* transport = AllocateCleared<TransportTable>(cv, 1, rcode);
        if (transport == nullptr)
            return;
        PathEntry* entry = table->entries;
        // Ends within the array because the step above ensured a free entry. The new entry gets no
        // name here; the caller must set one before the next create, or the slot still looks free.
        while (entry->name != nullptr)
            ++entry;
        std::memset(static_cast<void*>(entry), 0, sizeof *entry);
        entry->transport = transport;
        transport->slot[kSlotKeyOpen] = reinterpret_cast<AnyOperation>(&KeyChannelOpen);
        // Zeroing is not enough, as 0 can be an open channel: the tunnel uses it for its data
        // channel.
        entry->keyChannel = entry->dataChannel = entry->reserved = kClosedChannel;
        ++table->inUse;
        *out = entry;
        return;
    }
    if (table->inUse == 0) {
        *rcode = kRcNotFound;
        return;
    }
    // An empty name means any usable path: the current one if its data channel is open, else the
    // first open one. If there is none, the loop by name finds no match either and the result is
    // kRcNotFound.
    if (mode == kPatSearch && (name == nullptr || name[0] == '\0')) {
        if (table->current != nullptr && table->current->dataChannel != kClosedChannel) {
            *out = table->current;
            return;
        }
        // Runs over the capacity, not inUse, because removals leave holes between the entries.
        for (uint32_t i = 0; i < table->capacity; ++i) {
            if (table->entries[i].name != nullptr && table->entries[i].dataChannel != kClosedChannel) {
                *out = &table->entries[i];
                return;
            }
        }
    }
    for (uint32_t i = 0; i < table->capacity; ++i) {
        PathEntry& entry = table->entries[i];
        if (entry.name == nullptr || name == nullptr || !Matches(entry, name))
            continue;
        *out = &entry;
        if (mode == kPatRemove) {
            // The entry stays in the array as a free slot, so `current` must not go on pointing at
            // it.
            if (table->current == &entry)
                table->current = nullptr;
            ReleaseSegment(cv, entry.name);
            ReleaseSegment(cv, entry.transport);
            // Jobs left on the path own their request and answer chains and their message; all go
            // before the job array. The path's channels are not closed here.
            for (uint32_t j = 0; j < entry.subJobCount; ++j) {
                FreeChain(cv, entry.subJobs[j].request);
                FreeChain(cv, entry.subJobs[j].answer);
                ReleaseSegment(cv, entry.subJobs[j].message);
            }
            ReleaseSegment(cv, entry.subJobs);
            // The null name this leaves makes the slot free for a later create.
            std::memset(static_cast<void*>(&entry), 0, sizeof entry);
            --table->inUse;
            *out = nullptr;
        }
        return;
    }
    *rcode = kRcNotFound;
}

// Needs the transport table that PUMCCPAT attaches on create. The functions are stored under one
// generic type, so a reader of a slot must cast back to the exact signature, as SlotOf is used for
// in ClockedStep.
void FillDataSlots(PathEntry* path) {
    path->transport->slot[kSlotDataEnd] = reinterpret_cast<AnyOperation>(&EndDataChannel);
    path->transport->slot[kSlotWrite] = reinterpret_cast<AnyOperation>(&SyncWrite);
    path->transport->slot[kSlotRead] = reinterpret_cast<AnyOperation>(&SyncRead);
    path->transport->slot[kSlotFullPass] = reinterpret_cast<AnyOperation>(&FullPathPass);
}

void FreeChain(PUMCVT* cv, void* first) {
    while (first != nullptr) {
        // The link is fetched before the release, as the block can no longer be read afterwards.
        void* next = LumcGetNextBlock(first);
        ReleaseSegment(cv, first);
        first = next;
    }
}

namespace {

// Cuts the request chain into packets and hands each (header and data, shuffled when agreed) to
// `emit`, which returns false to stop. Sets bytes 0 and 4 of every block to the order flag.
// rcode 16 for a block shorter than its header or a chain whose packet count does not fit
// `remaining` (16 bits), else 0; *size is the bytes of all packets.
template <typename Emit>
uint32_t CutChain(PUMCVT* cv, const PathEntry* path, void* request, uint64_t* size, Emit emit) {
    // The first pass only checks and counts: each packet header states how many packets still
    // follow, so the total must be known before the first one is cut.
    uint64_t packets = 0, total = 0;
    for (void* block = request; block != nullptr; block = LumcGetNextBlock(block)) {
        const uint32_t length = U32At(static_cast<const uint8_t*>(block), kBlockHeaderSize, kBlockLengthAt);
        if (length < kBlockHeaderSize)
            return kRcBadArgument;
        // Rounded up per block, since a packet never holds bytes of two blocks. A block of
        // kPacketDataMax + 1 bytes takes two packets.
        packets += (length + kPacketDataMax - 1) / kPacketDataMax;
        total += length;
    }
    // 0x10000 packets still fit, because the first header then says 65535. A null request counts
    // no packets and is refused too.
    if (packets == 0 || packets > 0x10000 || total > kBlockMax)
        return kRcBadArgument;
    *size = total + kPacketHeaderSize * packets;
    // A call with null announces that *size is set, before any packet is made.
    if (!emit(nullptr, 0))
        return kRcOk; // the caller only wanted the size
    uint8_t packet[kPacketHeaderSize + kPacketDataMax];
    const uint8_t order = ContextOf(cv)->byteOrder != 0 ? ContextOf(cv)->byteOrder : kLittleEndianFlag;
    for (void* block = request; block != nullptr; block = LumcGetNextBlock(block)) {
        auto* bytes = static_cast<uint8_t*>(block);
        // Written into the caller's own block, not into the copy. AgreeShuffle relies on this when
        // it compares the answer with the block it sent.
        bytes[kByteOrderAt] = order;
        bytes[kByteOrderAgainAt] = order;
        const uint32_t length = U32At(bytes, kBlockHeaderSize, kBlockLengthAt);
        for (uint32_t at = 0; at < length; at += kPacketDataMax) {
            const uint32_t piece = length - at < kPacketDataMax ? length - at : kPacketDataMax;
            // Counted down before use: three packets are marked 2, 1 and 0, so 0 is the last of
            // the chain.
            --packets;
            PutPacketHeader(packet, {static_cast<uint16_t>(packets), static_cast<uint16_t>(piece)});
            std::memcpy(packet + kPacketHeaderSize, bytes + at, piece);
            // Works on the packet copy, so the request block itself stays plain.
            if (path->shuffleKey != 0)
                Shuffle(packet + kPacketHeaderSize, piece, static_cast<uint8_t>(path->shuffleKey));
            // Stopping is no error of the cutting. The callback has to record why it stopped, as
            // WriteChainTcp does with `failed`.
            if (!emit(packet, kPacketHeaderSize + piece))
                return kRcOk;
        }
    }
    return kRcOk;
}

} // namespace

void WriteChainTcp(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** /*message*/) {
    *rcode = kRcOk;
    *error = 0;
    if (path->dataChannel == kClosedChannel)
        return Fail(rcode, error, kRcConnection, ClosedError(path));
    // The server answers in order, so answers owed to abandoned jobs must be off the stream before
    // a new request goes out. Otherwise the first of them would be taken for the new answer.
    DropOwedAnswers(cv, rcode, error, path);
    if (*rcode != kRcOk)
        return;
    uint64_t size = 0;
    bool failed = false;
    const uint32_t rc = CutChain(cv, path, request, &size, [&](const uint8_t* packet, size_t length) {
        if (packet == nullptr)
            return true;
        const CvDataBuf out{static_cast<uint32_t>(length), reinterpret_cast<char*>(const_cast<uint8_t*>(packet))};
        if (CVDataWrite(cv, path->dataChannel, error, &out) != 0) {
            failed = true;
            return false;
        }
        // Set as soon as a packet is out; ReadPacket sets the state back to idle when a packet of
        // an answer has arrived.
        Process().idleState = kIdleStateNoIdle;
        return true;
    });
    *rcode = rc != kRcOk ? rc : failed ? kRcConnection : kRcOk;
}

namespace {

// Assembles an answer chain from packets handed out by `next` (rcode/error as ReadPacket). A block
// is gathered as its bytes come and only then copied into its segment, so the length a packet
// announces is checked but never allocated on the server's word alone. The whole answer is owed
// within `owed` (the wait that began with its request), or within the answer bound from its first
// packet when the caller has no wait of its own: a server that drips its packets cannot stretch it.
template <typename NextPacket>
void AssembleChain(PUMCVT* cv, uint32_t* rcode, uint16_t* error, void** answer, const AnswerDeadline* owed,
                   NextPacket next) {
    uint8_t data[kPacketDataMax];
    void* first = nullptr;
    void* last = nullptr;
    std::string building; // the bytes of the block being received
    uint32_t currentLength = 0;
    bool begun = false;
    // -1 means no packet yet. The type is wider than the 16-bit counter, so it collides with no
    // real value.
    int64_t lastRemaining = -1;
    // Frees the finished blocks and empties the reassembly buffer, because after a break in the
    // sequence the buffered bytes cannot be assigned to a packet any more.
    auto malformed = [&](uint16_t code) {
        FreeChain(cv, first);
        ContextOf(cv)->reassemblyFill = 0;
        Fail(rcode, error, kRcConnection, code);
    };
    std::optional<AnswerDeadline> fromFirstPacket;
    for (;;) {
        // Before each further packet: past the bound the answer is late, however steadily it drips.
        if (begun && (owed != nullptr ? owed->Passed() : fromFirstPacket->Passed()))
            return malformed(kErrAnswerTimedOut);
        PacketHeader header;
        next(rcode, error, &header, data);
        if (*rcode == kRcNotYet && *error == kErrWouldBlock) {
            // Before the first packet the caller decides whether to keep waiting. Once an answer
            // has begun the loop continues, since returning would lose the blocks and bytes
            // gathered here.
            if (!begun)
                return;
            continue;
        }
        if (*rcode != kRcOk)
            return malformed(*error);
        if (!begun && owed == nullptr)
            fromFirstPacket.emplace();
        begun = true;
        // The counter must fall by exactly one: after 2 comes 1. A gap or a repeat means the
        // stream is out of step.
        if (lastRemaining >= 0 && header.remaining != lastRemaining - 1)
            return malformed(kErrReset);
        lastRemaining = header.remaining;
        if (currentLength == 0) {
            // The first packet of a block must reach past the length field, as the block's size is
            // taken from it.
            if (header.length < kBlockLengthAt + 4)
                return malformed(kErrReset);
            const uint32_t length = U32At(data, header.length, kBlockLengthAt);
            // Also refuses a packet longer than its block, so one packet cannot run over into the
            // next block.
            if (length < kBlockMin || length > kBlockMax || header.length > length)
                return malformed(kErrReset);
            currentLength = length;
            building.clear();
        }
        // The subtraction cannot wrap: a finished block resets the state, so `building` is shorter
        // than currentLength here.
        if (header.length > currentLength - building.size())
            return malformed(kErrReset);
        building.append(reinterpret_cast<const char*>(data), header.length);
        // The block is still incomplete. That is fine while packets follow, but with none
        // remaining the missing bytes would never come.
        if (building.size() < currentLength) {
            if (header.remaining == 0)
                return malformed(kErrReset);
            continue;
        }
        void* block = nullptr;
        int32_t rc = 0;
        XASGSG0(cv, &rc, kAnswerTag, currentLength, kKindPlain, &block);
        if (rc != 0) {
            FreeChain(cv, first);
            return Fail(rcode, error, static_cast<uint32_t>(rc), 0);
        }
        std::memcpy(block, building.data(), currentLength);
        LumcSetNextBlock(block, nullptr);
        if (last != nullptr)
            LumcSetNextBlock(last, block);
        if (first == nullptr)
            first = block;
        last = block;
        // The link the server wrote into the block tells whether another one follows. It must
        // agree with the counter: a link of 0 while 2 packets remain, or a nonzero link on the
        // last packet, is refused.
        const uint32_t link = U32At(static_cast<const uint8_t*>(block), currentLength, kLinkAt);
        // 0 marks that the next packet opens a new block.
        currentLength = 0;
        if ((link == 0) != (header.remaining == 0))
            return malformed(kErrReset);
        if (link == 0) {
            *answer = first;
            return;
        }
    }
}

// Resetting the record after the release keeps a second call from freeing the same buffer again.
void ReleaseDataReply(LumcClientContext* c) {
    LUMCHTTPFreeBuffer(c->tunnelDataAnswer.data);
    c->tunnelDataAnswer = {};
}

// The answers a forced end left owed, read and dropped in the order the server sends them; a failed
// read fails the write that needed it, and the answers stay owed.
void DropOwedAnswers(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path) {
    // Each owed answer gets the full bound of its own, because the deadline restarts after every
    // one dropped.
    AnswerDeadline deadline;
    while (path->owedAnswers != 0) {
        void* answer = nullptr;
        ReadChainTcp(cv, rcode, error, path, &answer, nullptr, &deadline);
        if (*rcode == kRcNotYet && *error == kErrWouldBlock) {
            if (deadline.Passed())
                return Fail(rcode, error, kRcConnection, kErrAnswerTimedOut);
            continue;
        }
        if (*rcode != kRcOk)
            return;
        FreeChain(cv, answer);
        // Counted down only once the whole answer is read, so a failed attempt leaves the count
        // right for the next write.
        --path->owedAnswers;
        deadline.Restart();
    }
    Fail(rcode, error, kRcOk, 0);
}

} // namespace

void ReadChainTcp(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** /*message*/,
                  const AnswerDeadline* owed) {
    *rcode = kRcOk;
    *error = 0;
    *answer = nullptr;
    AssembleChain(cv, rcode, error, answer, owed, [&](uint32_t* rc, uint16_t* code, PacketHeader* header, uint8_t* data) {
        ReadPacket(cv, rc, code, path, header, data);
    });
}

void WriteChainTunnel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message) {
    *rcode = kRcOk;
    *error = 0;
    if (message != nullptr)
        *message = nullptr;
    if (path->dataChannel == kClosedChannel)
        return Fail(rcode, error, kRcConnection, ClosedError(path));
    LumcClientContext* c = ContextOf(cv);
    std::string body;
    uint64_t size = 0;
    *rcode = CutChain(cv, path, request, &size, [&](const uint8_t* packet, size_t length) {
        // The size is known before the first packet, so the body is reserved once and does not
        // grow piece by piece.
        if (packet == nullptr) {
            body.reserve(static_cast<size_t>(size));
            return true;
        }
        body.append(reinterpret_cast<const char*>(packet), length);
        return true;
    });
    if (*rcode != kRcOk)
        return;
    Process().idleState = kIdleStateNoIdle;
    // An unread reply of an earlier exchange would otherwise leak, or be read as the answer to
    // this request.
    ReleaseDataReply(c);
    LUMCHTTP_SETTINGS settings = TunnelSettingsOf(*c);
    uint32_t code = 0;
    void* reply = nullptr;
    uint32_t replyLength = 0;
    LUMCHTTPCom_Data(&code, nullptr, &settings, body.data(), static_cast<uint32_t>(body.size()), &reply, &replyLength);
    // The exchange may change the session, so it is copied back for the next call.
    c->tunnel.session = settings.session;
    if (code != 0) {
        LUMCHTTPFreeBuffer(reply);
        // The error field has 16 bits, so larger codes are clamped: 70000 becomes 65535.
        return Fail(rcode, error, kRcConnection, static_cast<uint16_t>(code > 0xFFFF ? 0xFFFF : code));
    }
    // The one exchange already brought the answer. It is kept in the context until ReadChainTunnel
    // takes it apart.
    c->tunnelDataAnswer = {static_cast<char*>(reply), reply == nullptr ? 0u : replyLength};
}

void ReadChainTunnel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message) {
    *rcode = kRcOk;
    *error = 0;
    *answer = nullptr;
    if (message != nullptr)
        *message = nullptr;
    if (path->dataChannel == kClosedChannel)
        return Fail(rcode, error, kRcConnection, ClosedError(path));
    LumcClientContext* c = ContextOf(cv);
    const auto* reply = reinterpret_cast<const uint8_t*>(c->tunnelDataAnswer.data);
    const size_t size = reply == nullptr ? 0 : c->tunnelDataAnswer.length;
    size_t at = 0;
    // The whole answer came in the one exchange: a reply that ends early is malformed, never "not yet".
    AssembleChain(cv, rcode, error, answer, nullptr,
                  [&](uint32_t* rc, uint16_t* code, PacketHeader* header, uint8_t* data) {
        // The length is compared only after a header was read, so the subtraction works on bytes
        // known to be there.
        if (!GetPacketHeader(reply + at, size - at, header) || size - at - kPacketHeaderSize < header->length) {
            return Fail(rc, code, kRcConnection, kErrReset);
        }
        std::memcpy(data, reply + at + kPacketHeaderSize, header->length);
        if (path->shuffleKey != 0)
            Shuffle(data, header->length, static_cast<uint8_t>(path->shuffleKey));
        at += kPacketHeaderSize + header->length;
        Fail(rc, code, kRcOk, 0);
    });
    // A reply serves one read, successful or not.
    ReleaseDataReply(c);
    if (*rcode == kRcOk)
        Process().idleState = kIdleStateIdle;
}

void WriteChain(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message) {
    if (ContextOf(cv)->protocol == kProtocolHttp)
        return WriteChainTunnel(cv, rcode, error, path, request, message);
    WriteChainTcp(cv, rcode, error, path, request, message);
}

void ReadChain(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message,
               const AnswerDeadline* owed) {
    // `owed` is not passed on: the tunnel's reply is already held in full, so there is nothing to
    // wait for.
    if (ContextOf(cv)->protocol == kProtocolHttp)
        return ReadChainTunnel(cv, rcode, error, path, answer, message);
    ReadChainTcp(cv, rcode, error, path, answer, message, owed);
}

// Pending covers both requests not sent yet and those sent but not answered.
bool HasPendingJob(const PathEntry* path) {
    for (uint32_t i = 0; i < path->subJobCount; ++i) {
        if (path->subJobs[i].jobId != 0 && path->subJobs[i].answered == 0)
            return true;
    }
    return false;
}

// Does the short step on most calls and the full pass once kFullPassSeconds have gone by. The
// first call sets the clock; the call that finds it expired runs the full pass instead of the
// queue step and clears the clock, so the next call starts it anew. The clock lives in the
// context, one per `clock` index, and so runs on across calls.
void ClockedStep(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, int clock, bool shortIsQueueStep) {
    uint32_t& start = ContextOf(cv)->passClocks[clock];
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps: from
    // 0xFFFFFFF1 to 0x11 is 32 ms.
    const uint32_t now = TickCountMs() | 1u; // 0 means "not set"
    bool full = false;
    if (start == 0) {
        start = now;
    } else if (now - start >= kFullPassSeconds * 1000u) {
        full = true;
        start = 0;
    }
    if (full) {
        if (auto pass = SlotOf<PassOperation>(path, kSlotFullPass))
            pass(cv, rcode, error, path);
    } else if (shortIsQueueStep) {
        QueueStep(cv, rcode, error, path);
    }
}

void QueueStep(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path) {
    *rcode = kRcOk;
    *error = 0;
    LumcClientContext* c = ContextOf(cv);
    const bool tunnel = c->protocol == kProtocolHttp;
    // A step is already marked as running, so this call does no work. Without the tunnel it also
    // clears the mark, and the next call steps again; with the tunnel the mark stays until its
    // owner clears it.
    if (c->passState != 0) {
        if (!tunnel)
            c->passState = 0;
        return;
    }
    c->passState = tunnel ? 2 : 1;
    QueueStepWithinPass(cv, rcode, error, path);
    c->passState = 0;
}

void QueueStepWithinPass(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path) {
    *rcode = kRcOk;
    *error = 0;
    SubJob* job = nullptr;
    // Takes the first unfinished job in array order. A sent job stays first until it is answered,
    // so the next request goes out only then and one request is in flight at a time.
    for (uint32_t i = 0; i < path->subJobCount && job == nullptr; ++i) {
        SubJob& j = path->subJobs[i];
        if (j.jobId != 0 && (j.request != nullptr || j.answered == 0))
            job = &j;
    }
    // One call does one half: it sends the job's request or looks for its answer, never both.
    if (job != nullptr && job->request != nullptr) {
        uint32_t rc = 0;
        void* message = nullptr;
        WriteChain(cv, &rc, error, path, job->request, &message);
        job->rcode = rc;
        job->error = *error;
        // A failed write ends the job at once with its error message, so a caller polling for it
        // sees it done.
        if (rc != 0) {
            uint32_t ignored = 0;
            PUMCCERR(cv, &ignored, path, job->rcode, job->error, &job->message);
            job->answered = 1;
        }
        // The library owns the whole chain from SendRequest on: every block goes, not just the first.
        FreeChain(cv, job->request);
        // A null request on an unanswered job means it was sent, which sends the next step into
        // the reading branch.
        job->request = nullptr;
        if (rc == kRcConnection)
            GiveUpPath(cv, path, job->error);
        else if (rc == kRcOk)
            StartAnswerClock(path);
    } else if (job != nullptr) {
        uint32_t rc = 0;
        uint16_t code = 0;
        void* answer = nullptr;
        // The answer is owed from the request's write on, and so is every packet of it. The clock
        // keeps its low bit set, so its tick may be one ahead of the true one: one back is never ahead.
        const std::optional<AnswerDeadline> owed =
            path->waitStart != 0 ? std::optional<AnswerDeadline>(AnswerDeadline::Since(path->waitStart - 1))
                                 : std::nullopt;
        ReadChain(cv, &rc, &code, path, &answer, nullptr, owed ? &*owed : nullptr);
        // Any result but "not yet" finishes the job, including errors, which then carry a message.
        if (!(rc == kRcNotYet && code == kErrWouldBlock)) {
            job->answered = 1;
            job->rcode = rc;
            job->error = code;
            job->answer = answer;
            if (rc != 0) {
                uint32_t ignored = 0;
                PUMCCERR(cv, &ignored, path, rc, code, &job->message);
            }
            *error = code;
            if (rc == kRcConnection)
                GiveUpPath(cv, path, code);
            else if (HasPendingJob(path))
                StartAnswerClock(path); // the next request's wait begins
            else
                path->waitStart = 0;
        } else {
            GiveUpWhenLate(cv, path);
        }
    }
}

void SyncWrite(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void* request, void** message) {
    *rcode = kRcOk;
    *error = 0;
    if (path->dataChannel == kClosedChannel)
        return Fail(rcode, error, kRcConnection, ClosedError(path));
    for (;;) {
        uint32_t ignored = 0;
        PUMCCMSG(cv, &ignored);
        // Queued jobs go first, since the answers come in order. When the path is given up the
        // loop ends too, and WriteChain below reports the stored error because the data channel is
        // closed by then.
        if (!HasPendingJob(path) || GiveUpWhenLate(cv, path))
            break;
        ClockedStep(cv, rcode, error, path, kClockSyncWrite, true);
        if (*rcode != kRcOk)
            return;
    }
    WriteChain(cv, rcode, error, path, request, message);
    // A broken connection also fails the jobs still queued, so none of them waits for an answer
    // that cannot come.
    if (*rcode == kRcConnection)
        GiveUpPath(cv, path, *error);
}

void SyncRead(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, void** answer, void** message) {
    *rcode = kRcOk;
    *error = 0;
    *answer = nullptr;
    if (path->dataChannel == kClosedChannel)
        return Fail(rcode, error, kRcConnection, ClosedError(path));
    AnswerDeadline deadline;
    for (;;) {
        uint32_t ignored = 0;
        PUMCCMSG(cv, &ignored);
        // Runs before the read, so answers to queued jobs are taken off the stream by the queue
        // step and not by this call.
        ClockedStep(cv, rcode, error, path, kClockSyncRead, true);
        if (*rcode != kRcOk)
            return;
        if (HasPendingJob(path)) {
            // The queued requests are bounded by the path's clock; this read's own wait begins after them.
            if (GiveUpWhenLate(cv, path))
                return Fail(rcode, error, kRcConnection, ClosedError(path));
            deadline.Restart();
            continue;
        }
        ReadChain(cv, rcode, error, path, answer, message, &deadline);
        // Nothing has arrived yet: try again until the deadline, then turn it into a connection
        // error, which also gives up the path below.
        if (*rcode == kRcNotYet && *error == kErrWouldBlock) {
            if (!deadline.Passed())
                continue;
            Fail(rcode, error, kRcConnection, kErrAnswerTimedOut);
        }
        if (*rcode == kRcConnection)
            GiveUpPath(cv, path, *error);
        return;
    }
}

// Accepts null and ignores a failed release. The pointer is passed by value, so the caller's copy
// is not cleared.
void ReleaseSegment(PUMCVT* cv, void* segment) {
    int32_t rc = 0;
    if (segment != nullptr)
        FRESG0(cv, &rc, &segment);
}

// A block of a header and no body, owned by the caller. The rcode is set only on failure.
void* NewBareBlock(PUMCVT* cv, uint32_t* rcode, uint32_t funcId, uint16_t charset) {
    void* block = nullptr;
    int32_t rc = 0;
    ASGSG0(cv, &rc, kBlockHeaderSize, kKindPlain, &block);
    if (rc != 0) {
        *rcode = static_cast<uint32_t>(rc);
        return nullptr;
    }
    std::memset(block, 0, kBlockHeaderSize);
    // The order flags are not set here, because CutChain writes them when the block is sent.
    BlockHeader header;
    header.charset = charset;
    header.funcId = funcId;
    header.length = kBlockHeaderSize;
    PutBlockHeader(block, header);
    LumcSetNextBlock(block, nullptr);
    return block;
}

void StartAnswerClock(PathEntry* path) {
    path->waitStart = TickCountMs() | 1u; // 0 means "not waiting"
}

// A limit of 0 means wait without bound. Both ticks have their low bit set: with a start at 5000
// and a limit of 1000, 5001 is stored and tick 6000 counts as 6001, so the wait is over.
bool WaitedTooLong(const PathEntry* path) {
    if (path->waitStart == 0)
        return false;
    const uint32_t limit = AnswerTimeoutMs();
    return limit != 0 && (TickCountMs() | 1u) - path->waitStart >= limit;
}

// True means the path is lost, whether just now or earlier. Callers use it to leave their waiting
// loops.
bool GiveUpWhenLate(PUMCVT* cv, PathEntry* path) {
    if (path->lostError != 0) {
        GiveUpPath(cv, path, path->lostError); // requests queued since fail as the first ones did
        return true;
    }
    if (!HasPendingJob(path) || !WaitedTooLong(path))
        return false;
    GiveUpPath(cv, path, kErrAnswerTimedOut);
    return true;
}

// Closes the data channel and fails the unanswered jobs with the path's error. It may be called
// again on a lost path: the first error is kept, the channel is not closed twice, and jobs queued
// since are failed as well.
void GiveUpPath(PUMCVT* cv, PathEntry* path, uint16_t error) {
    LumcClientContext* c = ContextOf(cv);
    if (path->lostError == 0)
        path->lostError = error != 0 ? error : kErrReset;
    if (path->dataChannel != kClosedChannel) {
        if (c->protocol == kProtocolHttp) {
            ReleaseDataReply(c);
        } else {
            uint16_t ignored = 0;
            CVDataClose(cv, path->dataChannel, &ignored);
        }
        path->dataChannel = kClosedChannel;
        c->reassemblyFill = 0; // what was buffered belongs to the lost stream
    }
    // Owed answers belonged to the stream that is gone. Kept, they would make a later write wait
    // for them on a new connection.
    path->owedAnswers = 0;
    path->waitStart = 0;
    for (uint32_t i = 0; i < path->subJobCount; ++i) {
        SubJob& job = path->subJobs[i];
        // Jobs already answered keep their result, which their caller may not have collected yet.
        if (job.jobId == 0 || job.answered != 0)
            continue;
        FreeChain(cv, job.request);
        job.request = nullptr;
        job.answered = 1;
        job.rcode = kRcConnection;
        job.error = path->lostError;
        // A message the job already has is kept; writing over the pointer would lose its segment.
        if (job.message == nullptr) {
            uint32_t ignored = 0;
            PUMCCERR(cv, &ignored, path, job.rcode, job.error, &job.message);
        }
    }
}

// Fails the unanswered jobs but leaves the path open, unlike GiveUpPath. Over TCP the server still
// answers what was sent, so those answers are counted for DropOwedAnswers to skip.
void AbandonJobs(PUMCVT* cv, PathEntry* path) {
    LumcClientContext* c = ContextOf(cv);
    for (uint32_t i = 0; i < path->subJobCount; ++i) {
        SubJob& job = path->subJobs[i];
        if (job.jobId == 0 || job.answered != 0)
            continue;
        if (job.request != nullptr) {
            FreeChain(cv, job.request); // never sent: nothing is owed
            job.request = nullptr;
        } else if (c->protocol == kProtocolHttp) {
            // The tunnel's answer, if any, is already held here, so dropping it settles the debt.
            ReleaseDataReply(c);
        } else {
            ++path->owedAnswers;
        }
        job.answered = 1;
        job.rcode = kRcConnection;
        job.error = kErrReset;
        uint32_t ignored = 0;
        PUMCCERR(cv, &ignored, path, job.rcode, job.error, &job.message);
    }
    path->waitStart = 0; // the owed answers are waited for by the next write
}

// Mode 0 says goodbye to the server with an end-of-session block first; other modes close the
// channel directly. A channel already closed is left alone.
void EndDataChannel(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint32_t mode, void** message) {
    if (path->dataChannel == kClosedChannel)
        return;
    // Cleared before the write below, which would otherwise wait for the answers of abandoned jobs
    // before the session could end.
    path->owedAnswers = 0;
    const bool tunnel = ContextOf(cv)->protocol == kProtocolHttp;
    if (mode == 0) {
        void* block = NewBareBlock(cv, rcode, kFuncEndOfSession, 0);
        // Without the block nothing is closed: the channel stays open and the rcode tells why.
        if (block == nullptr)
            return;
        SyncWrite(cv, rcode, error, path, block, message);
        ReleaseSegment(cv, block);
        // The server closes at once on this block, so the gateway reports the closed connection.
        if (tunnel && *error == kTunnelServerClosed)
            *rcode = kRcOk;
    }
    if (tunnel) {
        LumcClientContext* c = ContextOf(cv);
        LUMCHTTP_SETTINGS settings = TunnelSettingsOf(*c);
        uint32_t code = 0;
        LUMCHTTPDisconnect(&code, nullptr, &settings, kTunnelDataChannel);
        *error = static_cast<uint16_t>(code > 0xFFFF ? 0xFFFF : code);
        ReleaseDataReply(c);
    } else {
        uint16_t ignored = 0;
        CVDataClose(cv, path->dataChannel, &ignored);
    }
    path->dataChannel = kClosedChannel;
}

// Proposes a key and adopts it only when the server sends the same header back. With a different
// answer the key stays 0, the rcode is 0 and traffic goes on plain.
void AgreeShuffle(PUMCVT* cv, uint32_t* rcode, uint16_t* error, PathEntry* path, uint8_t proposedKey) {
    *rcode = kRcOk;
    *error = 0;
    path->shuffleKey = 0; // the agreement itself travels plain
    // The proposed key travels in the character set field of the header.
    void* block = NewBareBlock(cv, rcode, kFuncShuffleAgreement, proposedKey);
    if (block == nullptr)
        return;
    // WriteChain rather than SyncWrite: no queue step runs here, so no queued request can slip in
    // between the proposal and its answer.
    WriteChain(cv, rcode, error, path, block, nullptr);
    if (*rcode != kRcOk) {
        ReleaseSegment(cv, block);
        *rcode = kRcConnection;
        return;
    }
    void* answer = nullptr;
    uint32_t readRc = 0;
    uint16_t readError = 0;
    AnswerDeadline deadline;
    do {
        ReadChain(cv, &readRc, &readError, path, &answer, nullptr, &deadline);
    } while (readRc == kRcNotYet && readError == kErrWouldBlock && !deadline.Passed());
    if (readRc == kRcNotYet && readError == kErrWouldBlock) {
        ReleaseSegment(cv, block);
        GiveUpPath(cv, path, kErrAnswerTimedOut); // a late agreement must not answer the first request
        return Fail(rcode, error, kRcConnection, kErrAnswerTimedOut);
    }
    // The writer set the order flags of the block sent; the answer must repeat all 32 bytes.
    if (readRc == kRcOk && answer != nullptr && std::memcmp(answer, block, kBlockHeaderSize) == 0)
        path->shuffleKey = proposedKey;
    FreeChain(cv, answer);
    ReleaseSegment(cv, block);
}

// Sets up a path with an open data channel and makes it current, without logon and without a key
// channel. On failure after the create, the entry stays in the table with its data channel closed.
uint32_t OpenDataPathForTest(PUMCVT* cv, const char* host, uint16_t port, PathEntry** out) {
    uint32_t rc = 0;
    PathEntry* path = nullptr;
    PUMCCPAT(cv, &rc, "", &path, kPatCreate);
    if (rc != 0)
        return rc;
    const size_t length = std::strlen(host);
    // The name needs its own segment because removing the path releases it. The extra byte is
    // already zero and ends the string.
    path->name = AllocateCleared<char>(cv, length + 1, &rc);
    if (path->name == nullptr)
        return rc;
    std::memcpy(path->name, host, length);
    path->mode = kPathModeServer;
    path->keyMode = kKeyModeNotice;
    FillDataSlots(path);
    LumcClientContext* c = ContextOf(cv);
    if (c->protocol == kProtocolHttp) {
        c->tunnel.serverName = host;
        c->tunnel.dataPort = port;
        LUMCHTTP_SETTINGS settings = TunnelSettingsOf(*c);
        uint32_t code = 0;
        LUMCHTTPOpenSession(&code, nullptr, &settings);
        c->tunnel.session = settings.session;
        void* reply = nullptr;
        uint16_t replyLength = 0;
        // The connect is tried only when the session was opened; either failure arrives in the
        // same code.
        if (code == 0)
            LUMCHTTPConnect(&code, nullptr, &settings, kTunnelDataChannel, &reply, &replyLength);
        LUMCHTTPFreeBuffer(reply);
        if (code != 0)
            return kRcConnection;
        // Through the tunnel there is no socket. 0 only marks the channel as open, in contrast to
        // kClosedChannel.
        path->dataChannel = 0;
        path->lostError = 0;
        path->waitStart = 0;
        PathTableOf(cv)->current = path;
        *out = path;
        return kRcOk;
    }
    // One variable serves both ways: it carries the port in, and after CVDataOpen it holds the
    // socket.
    int socket = port;
    uint16_t error = 0;
    if (CVDataOpen(cv, &socket, &error, host) != 0) {
        CVDataClose(cv, socket, &error);
        return kRcConnection;
    }
    path->dataChannel = socket;
    path->lostError = 0;
    path->waitStart = 0;
    PathTableOf(cv)->current = path;
    *out = path;
    return kRcOk;
}

} // namespace lumc
