// The view list (DICAPGetView), the lookups of a view by the column it is built on, and the list of
// a view's parents (DICAPGetParentViewX), which walks the same answer.
//
//   804  DICAPGetView         336  328 selector     block-chain answer of view records
//   3208 DICAPGetParentViewX  336  328 view id      the same answer; every record read as full
#include <cstring>
#include <string>

#include "ana_items.h"
#include "ana_period_labels.h"
#include "ana_view_record.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr AnaRow kGetViewRow{"DICAPGetView", 804, AnaTransport::kSynchronous, AnaRule::kError16};
constexpr AnaRow kParentViewXRow{"DICAPGetParentViewX", 3208, AnaTransport::kSynchronous, AnaRule::kError16};
// The three flags are the shortForm, traceLabel and labelComment tested by UnpackViewRecord. This
// list has them all on, the parent list all off, and that is the whole difference in how the two
// unpack a record.
constexpr ViewListKind kViewList{"VWGTVIEW", true, true, true};
constexpr ViewListKind kParentViewXList{"VWGTPVWX", false, false, false};

constexpr uint32_t kListRequestSize = 336;
// Four bytes are written here, 328 to 331, which stays inside the 336-byte request. DICAPGetView
// puts its selector there and DICAPGetParentViewX its view id.
constexpr size_t kSelectorAt = 328;
// A 16-bit step count kept inside the held block. ListStep moves it along when it changes blocks;
// the record to read is chosen by the read index, not by this count.
constexpr size_t kCarriedAt = 36;
constexpr int32_t kListTraceLevel = 9;
// Compared with the last decimal digit of a record's code.
constexpr int32_t kShortForm = 1;

// Each kind number serves twice in the lookups: as the selector sent with the list request and as
// the kind a record must have to match.
constexpr uint32_t kKindTime = 7;
constexpr uint32_t kKindMaster = 2;

void PutText(char* out, size_t size, const std::string& text) {
    CopyText(out, size, text);
}

// Stops at the first value outside the block; the values before it have already been stored by
// then.
bool ReadU32s(const BlockReader& b, size_t at, uint32_t* values, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!b.U32(at + 4 * i, &values[i]))
            return false;
    return true;
}

// The short record ends after lstseq, at 368 + 4 = 372 bytes. Its texts are 48, 256 and 48 bytes
// wide where the full record has 52, 260 and 52, so from the comment on the offsets differ and the
// two readers cannot share them.
bool ReadShortRecord(const BlockReader& b, size_t at, ViewValues* v) {
    uint32_t code = 0;
    // The comma expression makes the assignment count as true. Without it a record whose code is 0
    // would end the chain of conditions and be reported as unreadable.
    return b.Has(at, kViewShortRecordSize) && b.U32(at, &code) && (v->code = static_cast<int32_t>(code), true) &&
           b.U32(at + 4, &v->id) && b.Text(at + 8, 48, &v->name) && b.Text(at + 56, 256, &v->comment) &&
           b.U32(at + 312, &v->n12) && b.U32(at + 316, &v->n13) && b.Text(at + 320, 48, &v->text14) &&
           b.I32(at + 368, &v->lstseq);
}

// Unpacks the record at `at` into the outputs; false when it lies outside the block.
bool UnpackViewRecord(PUMCVT* cv, const ViewListKind& kind, const BlockReader& block, size_t at,
                      const ViewOutputs& out) {
    ViewValues v;
    uint32_t code = 0;
    if (!block.U32(at, &code))
        return false;
    // The code packs two numbers: the last digit is the form and the rest is the view class. Code
    // 21 gives form 1 and class 2.
    const int32_t form = static_cast<int32_t>(code) % 10;
    // The form alone does not select the layout. With shortForm off, a record of form 1 is still
    // read as a full one.
    const bool isShort = kind.shortForm && form == kShortForm;
    if (!(isShort ? ReadShortRecord(block, at, &v) : ReadFullViewRecord(block, at, &v)))
        return false;
    PutLong(out.viewClass, v.code / 10);
    PutLong(out.form, form);
    // A short record fills eight outputs: class, form and the six below. The others keep whatever
    // the caller had in them, so a caller that reuses its buffers sees the values of an earlier
    // record there.
    if (isShort) {
        PutLong(out.id, v.id);
        PutText(out.name, kViewNameSize, v.name);
        PutText(out.comment, kViewCommentSize, v.comment);
        PutLong(out.n12, v.n12);
        PutLong(out.n13, v.n13);
        PutText(out.text14, kViewNameSize, v.text14);
        PUMCJDBG(kListTraceLevel, "** VWGTVIEW ..lstseq-> %d \n", v.lstseq, 0, 0, 0, 0);
    } else {
        PutFullViewOutputs(v, out);
        if (kind.traceLabel)
            PUMCJDBG(kListTraceLevel, "** VWGTVIEW ..label=%s,lstseq=%d\n", reinterpret_cast<intptr_t>(v.label.c_str()),
                     v.lstseq, 0, 0, 0);
    }
    // This has to come after the record's own texts have been put out. It is handed the same
    // output buffers, and texts written later would replace whatever it sets.
    if (kind.labelComment)
        ApplyPeriodLabel(cv, v.id, out.name, kViewNameSize, out.comment, kViewCommentSize);
    else
        ApplyPeriodLabel(cv, v.id, out.name, kViewNameSize);
    return true;
}

// The block comes in by value, so FRESG0 works on a local copy of the pointer and the caller's own
// pointer does not change. Callers must move their anchor off the block themselves. The return
// code is dropped.
void FreeBlock(PUMCVT* cv, void* block) {
    int32_t rc = 0;
    FRESG0(cv, &rc, &block);
}

// One step of a list whose whole state lives in *ca. A null *ca sends the request and returns the
// first record; after that op 1 returns one more record per call, and op 2 gives the list up
// early. Read positions are written into the held blocks themselves, so a list can be continued
// with nothing but its anchor.
void ListStep(AnaCall& call, const ViewListKind& kind, int32_t op, void** ca, uint32_t selector, int32_t* viewCount,
              const ViewOutputs& out) {
    PUMCVT* cv = call.cv();
    if (op == 2) {
        DICAPFreeBlockChain(cv, *ca);
        *ca = nullptr;
        return;
    }
    // Any op other than 2 opens the list when nothing is held. Once the end has set *ca to null,
    // another call with op 1 would send the request again, so a reader must stop at kRcNoData.
    if (*ca == nullptr) {
        Request request = call.NewRequest(kListRequestSize);
        if (!request)
            return;
        request.writer().U32(kSelectorAt, selector);
        AnswerChain answer;
        if (!call.Exchange(std::move(request), &answer))
            return;
        const BlockReader block(answer.first());
        int16_t count = 0;
        int16_t index = 0;
        if (!block.I16(kCountAt, &count) || !block.I16(kReadIndexAt, &index))
            return call.Malformed();
        // The count is put out before the test, so an empty list still reports its count along
        // with kRcNoData.
        PutLong(viewCount, count);
        if (count <= 0)
            return call.SetRcode(kRcNoData);
        if (!UnpackViewRecord(cv, kind, block, kRecordsAt, out))
            return call.Malformed();
        // The index must be stored before Release gives the blocks to the caller. Arriving as 0 it
        // becomes 1, meaning that record 1 has been read. Every return above this point leaves *ca
        // null.
        PutHeldU16(answer.first(), kReadIndexAt, static_cast<uint16_t>(index + 1));
        *ca = answer.Release();
        return;
    }
    // With a list already held, an op other than 1 or 2 reads nothing and moves nothing.
    if (op != 1)
        return;
    const BlockReader block(*ca);
    uint16_t carried = 0;
    int16_t index = 0;
    int16_t inBlock = 0;
    if (!block.U16(kCarriedAt, &carried) || !block.I16(kReadIndexAt, &index) || !block.I16(kBlockRecordsAt, &inBlock))
        return call.Malformed();
    ++carried;
    ++index;
    PutHeldU16(*ca, kCarriedAt, carried);
    PutHeldU16(*ca, kReadIndexAt, static_cast<uint16_t>(index));
    size_t at = kRecordsAt;
    // The index counts from 1 within a block. With three records in the block and a stored index
    // of 3, the step makes it 4, and reading goes on in the next block.
    if (index > inBlock) {
        // The link has to be fetched while the old block still exists. *ca is then moved on before
        // the old block is freed, so the cleanup in ViewChainList can never start from a freed
        // block.
        void* next = LumcGetNextBlock(*ca);
        void* exhausted = *ca;
        *ca = next;
        FreeBlock(cv, exhausted);
        if (next == nullptr)
            return call.SetRcode(kRcNoData);
        const BlockReader nextBlock(next);
        // The two places are checked first because the writes below go straight into the new
        // block.
        if (!nextBlock.Has(kCarriedAt, 2) || !nextBlock.Has(kReadIndexAt, 2))
            return call.Malformed();
        PutHeldU16(next, kCarriedAt, carried);
        // The first record of the new block is read by this same call, so its index starts at 1,
        // and the offset stays at kRecordsAt.
        PutHeldU16(next, kReadIndexAt, 1);
    } else {
        int16_t stride = 0;
        // A stride of zero or less would repeat a record or step backwards, and an index below 1
        // would give a negative distance that turns huge as a size_t. Both are rejected before the
        // multiplication.
        if (!block.I16(kStrideAt, &stride) || stride <= 0 || index < 1)
            return call.Malformed();
        // Record 1 lies at kRecordsAt itself. With index 3 and a stride of 732 the distance added
        // is 2 * 732 = 1464 bytes.
        at += static_cast<size_t>(index - 1) * static_cast<size_t>(stride);
    }
    const BlockReader current(*ca);
    int16_t count = 0;
    if (!current.I16(kCountAt, &count))
        return call.Malformed();
    // The count comes from the block being read now, so after a change of block it is the new
    // block's own.
    PutLong(viewCount, count);
    if (!UnpackViewRecord(cv, kind, current, at, out))
        return call.Malformed();
}

} // namespace

bool ReadFullViewRecord(const BlockReader& b, size_t at, ViewValues* v, bool tail) {
    // The tail is the label of 52 bytes and the 4-byte lstseq, together the 56 taken off here.
    // Without it both members keep their earlier values, and a record that ends before them is
    // still accepted.
    if (!b.Has(at, tail ? kViewFullRecordSize : kViewFullRecordSize - 56))
        return false;
    uint32_t code = 0;
    bool ok = b.U32(at, &code) && b.U32(at + 4, &v->id) && b.Text(at + 8, 52, &v->name) &&
              b.Text(at + 60, 260, &v->comment) && b.U32(at + 320, &v->n12) && b.U32(at + 324, &v->n13) &&
              b.Text(at + 328, 52, &v->text14) && b.U32(at + 380, &v->n15) && b.U32(at + 384, &v->n16) &&
              b.U32(at + 388, &v->kind) && ReadU32s(b, at + 392, v->n18, 5) && b.U32(at + 532, &v->n26) &&
              ReadU32s(b, at + 656, v->n30, 4) && b.U32(at + 672, &v->n34) &&
              (!tail || (b.Text(at + 676, 52, &v->label) && b.I32(at + 728, &v->lstseq)));
    // The columns start at 412, 452 and 492 and the second names at 536, 576 and 616. The 4 bytes
    // between the two groups, at 532, are n26. The loop ends at the first text that cannot be
    // read.
    for (size_t i = 0; ok && i < 3; ++i)
        ok = b.Text(at + 412 + 40 * i, 40, &v->columns[i]) && b.Text(at + 536 + 40 * i, 40, &v->names2[i]);
    v->code = static_cast<int32_t>(code);
    return ok;
}

// Puts out all but the class and form, which its callers set themselves. The label and lstseq have
// no output and are not touched here.
void PutFullViewOutputs(const ViewValues& v, const ViewOutputs& out) {
    PutLong(out.id, v.id);
    PutText(out.name, kViewNameSize, v.name);
    PutText(out.comment, kViewCommentSize, v.comment);
    PutLong(out.n12, v.n12);
    PutLong(out.n13, v.n13);
    PutText(out.text14, kViewNameSize, v.text14);
    PutLong(out.n15, v.n15);
    PutLong(out.n16, v.n16);
    PutLong(out.kind, v.kind);
    for (size_t i = 0; i < 5; ++i)
        PutLong(out.n18[i], v.n18[i]);
    for (size_t i = 0; i < 3; ++i)
        PutText(out.columns[i], kViewTripleSize, v.columns[i]);
    PutLong(out.n26, v.n26);
    for (size_t i = 0; i < 3; ++i)
        PutText(out.names2[i], kViewTripleSize, v.names2[i]);
    for (size_t i = 0; i < 4; ++i)
        PutLong(out.n30[i], v.n30[i]);
    PutLong(out.n34, v.n34);
}

// Moves *anchor to the next record and gives its offset in *at, freeing each block it leaves.
// Unlike ListStep it returns a ChainStep instead of setting a return code, and leaves the cleanup
// after kMalformed to the caller.
ChainStep NextChainRecord(PUMCVT* cv, void** anchor, const ChainRecords& records, bool keepAtEnd, size_t* at) {
    const BlockReader block(*anchor);
    int16_t index = 0;
    int16_t inBlock = 0;
    if (!block.I16(kReadIndexAt, &index) || !block.I16(kBlockRecordsAt, &inBlock))
        return ChainStep::kMalformed;
    ++index;
    void* current = *anchor;
    if (index > inBlock) {
        void* next = LumcGetNextBlock(*anchor);
        // With keepAtEnd the last block stays held and its stored index is not advanced, so
        // another call gives kEnd again. Otherwise the last block is freed and *anchor becomes
        // null.
        if (next == nullptr && keepAtEnd)
            return ChainStep::kEnd;
        *anchor = next;
        FreeBlock(cv, current);
        if (next == nullptr)
            return ChainStep::kEnd;
        current = next;
        // A new block brings its own read index, and one step is added to it: 0 becomes 1, the
        // block's first record.
        if (!BlockReader(next).I16(kReadIndexAt, &index))
            return ChainStep::kMalformed;
        ++index;
    }
    PutHeldU16(current, kReadIndexAt, static_cast<uint16_t>(index));
    const BlockReader now(current);
    // A records.size of 0 means that the block states its own stride; any other value is used as a
    // fixed stride. It is held in 16 signed bits, so a fixed size must not exceed 32767.
    int16_t stride = static_cast<int16_t>(records.size);
    if (records.size == 0 && !now.I16(kStrideAt, &stride))
        return ChainStep::kMalformed;
    if (stride <= 0 || index < 1)
        return ChainStep::kMalformed;
    *at = records.firstAt + static_cast<size_t>(index - 1) * static_cast<size_t>(stride);
    // Only the minimum size is checked here. A caller that reads further into the record needs its
    // own check for the rest.
    return now.Has(*at, records.minimum) ? ChainStep::kRecord : ChainStep::kMalformed;
}

// The frame around ListStep for both lists: it traces start and end, keeps the messages in local
// buffers and cleans up after a failure. The caller owes the list nothing after an error or at its
// end, because *ca is null in both cases; only a list given up halfway needs op 2.
void ViewChainList(PUMCVT* cv, const AnaRow& row, const ViewListKind& kind, int32_t* rcode, int32_t op, void** ca,
                   uint32_t selector, int32_t* viewCount, const ViewOutputs& out, char* MsgID, char* MsgText) {
    const std::string module = kind.module;
    PUMCJDBG(kListTraceLevel, ("** " + module + " ..start\n").c_str(), 0, 0, 0, 0, 0);
    // The frame clears its message buffers; the caller's are written only on failure.
    char id[kMsgIdSize] = {};
    char text[kMsgTextSize] = {};
    {
        AnaCall call(cv, row, rcode, id, text);
        ListStep(call, kind, op, ca, selector, viewCount, out);
        // The end of the list is not a failure: it leaves the caller's messages alone, and
        // ListStep has already freed the blocks. For any other bad code the chain is freed here
        // and *ca cleared, so that a later call cannot continue on it.
        if (!call.ok() && call.rcode() != kRcNoData) {
            DICAPFreeBlockChain(cv, *ca);
            *ca = nullptr;
            CopyText(MsgID, kMsgIdSize, id);
            CopyText(MsgText, kMsgTextSize, text);
        }
    }
    // Read after the AnaCall has gone out of scope, so the line shows the code the caller will
    // get.
    PUMCJDBG(kListTraceLevel, ("** " + module + " ..end-> %d \n").c_str(), *rcode, 0, 0, 0, 0);
}

} // namespace lumvw

using namespace lumvw;

namespace {

ViewOutputs Outputs(int32_t* o7, int32_t* o8, uint32_t* o9, char* o10, char* o11, uint32_t* o12, uint32_t* o13,
                    char* o14, uint32_t* o15, uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19, uint32_t* o20,
                    uint32_t* o21, uint32_t* o22, char* o23, char* o24, char* o25, uint32_t* o26, char* o27, char* o28,
                    char* o29, uint32_t* o30, uint32_t* o31, uint32_t* o32, uint32_t* o33, uint32_t* o34) {
    // The values are matched by position alone. Neighbours such as o15, o16 and o17 have the same
    // type, so the order must follow the members of ViewOutputs exactly; ViewBuffers::outputs
    // relies on the same order.
    return ViewOutputs{o7,
                       o8,
                       o9,
                       o10,
                       o11,
                       o12,
                       o13,
                       o14,
                       o15,
                       o16,
                       o17,
                       {o18, o19, o20, o21, o22},
                       {o23, o24, o25},
                       o26,
                       {o27, o28, o29},
                       {o30, o31, o32, o33},
                       o34};
}

// Local buffers for all 28 outputs (the lookups' reading of the list).
struct ViewBuffers {
    // Everything starts at zero or empty, so a fresh object can also serve to clear a caller's
    // outputs, as LookupByColumn does with it.
    int32_t viewClass = 0, form = 0;
    uint32_t id = 0, n12 = 0, n13 = 0, n15 = 0, n16 = 0, kind = 0, n18[5] = {}, n26 = 0, n30[4] = {}, n34 = 0;
    char name[kViewNameSize] = {}, comment[kViewCommentSize] = {}, text14[kViewNameSize] = {};
    char columns[3][kViewTripleSize] = {}, names2[3][kViewTripleSize] = {};

    // The result points into this object and must not be used after it is gone.
    ViewOutputs outputs() {
        return ViewOutputs{&viewClass,
                           &form,
                           &id,
                           name,
                           comment,
                           &n12,
                           &n13,
                           text14,
                           &n15,
                           &n16,
                           &kind,
                           {&n18[0], &n18[1], &n18[2], &n18[3], &n18[4]},
                           {columns[0], columns[1], columns[2]},
                           &n26,
                           {names2[0], names2[1], names2[2]},
                           {&n30[0], &n30[1], &n30[2], &n30[3]},
                           &n34};
    }
};

// Copies every output of `from` to `to` (whose null outputs are skipped).
void CopyOutputs(ViewBuffers& from, const ViewOutputs& to) {
    PutLong(to.viewClass, from.viewClass);
    PutLong(to.form, from.form);
    // The values go through a ViewValues so that PutFullViewOutputs applies the same buffer sizes
    // as the list does. The code, label and lstseq are left unset because that function does not
    // read them.
    ViewValues v;
    v.id = from.id;
    v.name = from.name;
    v.comment = from.comment;
    v.n12 = from.n12;
    v.n13 = from.n13;
    v.text14 = from.text14;
    v.n15 = from.n15;
    v.n16 = from.n16;
    v.kind = from.kind;
    std::memcpy(v.n18, from.n18, sizeof v.n18);
    for (size_t i = 0; i < 3; ++i) {
        v.columns[i] = from.columns[i];
        v.names2[i] = from.names2[i];
    }
    v.n26 = from.n26;
    std::memcpy(v.n30, from.n30, sizeof v.n30);
    v.n34 = from.n34;
    PutFullViewOutputs(v, to);
}

// Reads the whole view list of `selector` and takes the first record of `viewKind` (the master
// lookup also wants view class 1) whose column names are name3, name2, name1 at 412, 452, 492.
void LookupByColumn(PUMCVT* cv, int32_t* rcode, uint32_t selector, uint32_t viewKind, const char* name1,
                    const char* name2, const char* name3, uint32_t* found, const ViewOutputs& out, char* MsgID,
                    char* MsgText) {
    *rcode = kRcOk;
    // Cleared once here, because ViewChainList writes the messages only on failure and would
    // otherwise leave old text in them.
    CopyText(MsgID, kMsgIdSize, "");
    CopyText(MsgText, kMsgTextSize, "");
    PutLong(found, 0u);
    // An untouched set of buffers is copied out first, so a lookup without a match leaves zeros
    // and empty texts, not the values of an earlier lookup.
    ViewBuffers cleared;
    CopyOutputs(cleared, out);
    void* ca = nullptr;
    bool taken = false;
    for (;;) {
        // Cleared for each record: a short record has no kind or column names of its own.
        ViewBuffers record;
        int32_t count = 0;
        int32_t rc = 0;
        // The first pass opens the list because ca is still null, although op is 1. Each later
        // pass reads one more record.
        DICAPGetView(cv, &rc, 1, &ca, selector, &count, &record.viewClass, &record.form, &record.id, record.name,
                     record.comment, &record.n12, &record.n13, record.text14, &record.n15, &record.n16, &record.kind,
                     &record.n18[0], &record.n18[1], &record.n18[2], &record.n18[3], &record.n18[4], record.columns[0],
                     record.columns[1], record.columns[2], &record.n26, record.names2[0], record.names2[1],
                     record.names2[2], &record.n30[0], &record.n30[1], &record.n30[2], &record.n30[3], &record.n34,
                     MsgID, MsgText);
        // The normal end, with or without a match. *rcode stays kRcOk, so only found tells the two
        // apart. ca is null by now and nothing is left to free.
        if (rc == kRcNoData)
            return;
        // ViewChainList has already freed the chain. If a match was taken before the failure,
        // found and the outputs stay set, so the caller has to test *rcode before found.
        if (rc != kRcOk) {
            *rcode = rc;
            return;
        }
        // The names are compared in reverse: name3 with the first column, name1 with the third. A
        // short record leaves kind at 0, which equals neither 2 nor 7, so it can never match.
        const bool match = record.kind == viewKind && (viewKind != kKindMaster || record.viewClass == 1) &&
                           TextOf(record.columns[0]) == TextOf(name3) && TextOf(record.columns[1]) == TextOf(name2) &&
                           TextOf(record.columns[2]) == TextOf(name1);
        // The loop goes on after a match because reading to the end is what frees the blocks.
        // Leaving it early would require a call with op 2. The taken flag keeps later matches from
        // replacing the first.
        if (!taken && match) {
            CopyOutputs(record, out);
            PutLong(found, 1u);
            taken = true;
        }
    }
}

} // namespace

// The caller starts with *ca null and passes the same ca on every call. The text buffers must have
// the kViewNameSize, kViewCommentSize and kViewTripleSize lengths, since no sizes are passed.
extern "C" void DICAPGetView(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t selector, int32_t* viewCount,
                             int32_t* o7, int32_t* o8, uint32_t* o9, char* o10, char* o11, uint32_t* o12, uint32_t* o13,
                             char* o14, uint32_t* o15, uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19,
                             uint32_t* o20, uint32_t* o21, uint32_t* o22, char* o23, char* o24, char* o25,
                             uint32_t* o26, char* o27, char* o28, char* o29, uint32_t* o30, uint32_t* o31,
                             uint32_t* o32, uint32_t* o33, uint32_t* o34, char* MsgID, char* MsgText) {
    ViewChainList(cv, kGetViewRow, kViewList, rcode, op, ca, selector, viewCount,
                  Outputs(o7, o8, o9, o10, o11, o12, o13, o14, o15, o16, o17, o18, o19, o20, o21, o22, o23, o24, o25,
                          o26, o27, o28, o29, o30, o31, o32, o33, o34),
                  MsgID, MsgText);
}

// Same calling order and outputs as DICAPGetView, but the two must not share a held list: a list
// opened there may hold short records, which this entry would read with the full layout.
extern "C" void DICAPGetParentViewX(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, uint32_t viewId,
                                    int32_t* viewCount, int32_t* o7, int32_t* o8, uint32_t* o9, char* o10, char* o11,
                                    uint32_t* o12, uint32_t* o13, char* o14, uint32_t* o15, uint32_t* o16,
                                    uint32_t* o17, uint32_t* o18, uint32_t* o19, uint32_t* o20, uint32_t* o21,
                                    uint32_t* o22, char* o23, char* o24, char* o25, uint32_t* o26, char* o27, char* o28,
                                    char* o29, uint32_t* o30, uint32_t* o31, uint32_t* o32, uint32_t* o33,
                                    uint32_t* o34, char* MsgID, char* MsgText) {
    ViewChainList(cv, kParentViewXRow, kParentViewXList, rcode, op, ca, viewId, viewCount,
                  Outputs(o7, o8, o9, o10, o11, o12, o13, o14, o15, o16, o17, o18, o19, o20, o21, o22, o23, o24, o25,
                          o26, o27, o28, o29, o30, o31, o32, o33, o34),
                  MsgID, MsgText);
}

// Asks for list 7 and accepts records of kind 7, whatever their view class.
extern "C" void DICAPGetViewTimeByColName(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                          const char* name3, uint32_t* found, int32_t* o7, int32_t* o8, uint32_t* o9,
                                          char* o10, char* o11, uint32_t* o12, uint32_t* o13, char* o14, uint32_t* o15,
                                          uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19, uint32_t* o20,
                                          uint32_t* o21, uint32_t* o22, char* o23, char* o24, char* o25, uint32_t* o26,
                                          char* o27, char* o28, char* o29, uint32_t* o30, uint32_t* o31, uint32_t* o32,
                                          uint32_t* o33, uint32_t* o34, char* MsgID, char* MsgText) {
    LookupByColumn(cv, rcode, kKindTime, kKindTime, name1, name2, name3, found,
                   Outputs(o7, o8, o9, o10, o11, o12, o13, o14, o15, o16, o17, o18, o19, o20, o21, o22, o23, o24, o25,
                           o26, o27, o28, o29, o30, o31, o32, o33, o34),
                   MsgID, MsgText);
}

// Asks for list 2 and accepts records of kind 2 only when their view class is 1, that is with
// codes 10 to 19.
extern "C" void DICAPGetViewMasterByColName(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2,
                                            const char* name3, uint32_t* found, int32_t* o7, int32_t* o8, uint32_t* o9,
                                            char* o10, char* o11, uint32_t* o12, uint32_t* o13, char* o14,
                                            uint32_t* o15, uint32_t* o16, uint32_t* o17, uint32_t* o18, uint32_t* o19,
                                            uint32_t* o20, uint32_t* o21, uint32_t* o22, char* o23, char* o24,
                                            char* o25, uint32_t* o26, char* o27, char* o28, char* o29, uint32_t* o30,
                                            uint32_t* o31, uint32_t* o32, uint32_t* o33, uint32_t* o34, char* MsgID,
                                            char* MsgText) {
    LookupByColumn(cv, rcode, kKindMaster, kKindMaster, name1, name2, name3, found,
                   Outputs(o7, o8, o9, o10, o11, o12, o13, o14, o15, o16, o17, o18, o19, o20, o21, o22, o23, o24, o25,
                           o26, o27, o28, o29, o30, o31, o32, o33, o34),
                   MsgID, MsgText);
}
