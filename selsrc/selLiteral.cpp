// Literal sets of CSV columns (selLiteral.h).
#include "selsrc/selLiteral.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "selsrc/selKarama.h"

namespace {

// Literals behind one look-up (sharing their first bytes, or a value's hash), and anchored
// literals compared one by one, beyond which a column keeps the automaton.
constexpr size_t kGroupMost = 32;
constexpr size_t kAnchoredMost = 32;

// Nothing in the matching below reads this switch; it is set and returned by the two functions at
// the end, and callers act on it.
bool g_byAutomaton = false;

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

// The first k (1..8) bytes at p as a number; `readable` bytes may be read from p.
inline uint64_t Head(const char* p, size_t k, size_t readable) {
    // With eight readable bytes a fixed-size load is followed by a mask: k = 3 keeps the low
    // 0xFFFFFF. Otherwise exactly k bytes are copied, so k must not exceed `readable`. Both ways
    // give the same number on a little-endian machine, where the first bytes are the low ones.
    uint64_t x = 0;
    if (readable >= 8)
        std::memcpy(&x, p, 8);
    else
        std::memcpy(&x, p, k);
    // A full key of 8 skips the mask, because shifting a 64-bit value by 64 is undefined.
    return k >= 8 ? x : x & ((uint64_t{1} << (8 * k)) - 1);
}

// The shift folds the high bits of the product back into the low ones, so the next multiplication
// works on both halves.
inline uint64_t Mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 31);
}

// Takes eight bytes at a time and the rest through Head: 11 bytes are one word and a Head of 3.
// Bytes beyond n are masked away, so a literal hashed with readable equal to its length gets the
// same value as an equal field inside a larger buffer. Starting from the length keeps values that
// differ just by trailing zero bytes apart.
uint64_t HashValue(const char* p, size_t n, size_t readable) {
    uint64_t h = (n + 1) * kMultiplier;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = Mix(h, w);
    }
    if (i < n)
        h = Mix(h, Head(p + i, n - i, readable - i));
    return h;
}

// A table of 2^bits slots (at least two, at most half full) for `groups` groups.
uint32_t TableBits(size_t groups) {
    // Five groups need at least 10 slots and so get 4 bits, 16 slots; one group gets 2 slots.
    // Being at most half full leaves an empty slot to end a search, and at least one bit keeps the
    // later shift of 64 - bits below 64.
    uint32_t bits = 1;
    while ((size_t{1} << bits) < groups * 2)
        ++bits;
    return bits;
}

} // namespace

// Copies the text, since the view may point into storage that does not outlive the call. Nothing
// can be found until Finish has sorted the pending literals into the tables.
void SelLiteralSet::Add(std::string_view text, Anchor anchor, int32_t condition) {
    pending_.push_back(Pending{std::string(text), anchor, condition});
}

// Walks on from the key's first slot, wrapping at the end, until it meets the key or an empty
// slot. It relies on a table size that is a power of two and on at least one empty slot; without
// one, a missing key would loop forever. Emptiness is told by the count, so 0 is a valid key.
const SelLiteralSet::Slot* SelLiteralSet::Probe(const std::vector<Slot>& table, uint32_t shift, uint64_t key) {
    const size_t mask = table.size() - 1;
    for (size_t i = static_cast<size_t>((key * kMultiplier) >> shift);; i = (i + 1) & mask) {
        const Slot& slot = table[i];
        if (slot.count == 0)
            return nullptr;
        if (slot.key == key)
            return &slot;
    }
}

// Turns the pending literals into the look-up structures: duplicates are merged, keys computed,
// literals grouped by key into tables, and the first-byte filters filled. It returns false when a
// key group or the anchored lists grow past their limits; the set is then half built, and
// selMakeLiteralColumns drops it.
bool SelLiteralSet::Finish() {
    // One literal per text and kind, with every condition it gives (each once, in the order added).
    std::vector<Pending> sorted = std::move(pending_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    pending_.clear();
    // Brings equal texts of one kind next to each other for the merge below. The sort is stable so
    // that their conditions keep the order in which they were added.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pending& a, const Pending& b) {
        return a.anchor != b.anchor ? a.anchor < b.anchor : a.text < b.text;
    });
    struct Built {
        Literal literal;
        Anchor anchor;
        uint64_t key;
    };
    std::vector<Built> built;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        Built b;
        b.anchor = sorted[i].anchor;
        // Offsets are kept instead of pointers because bytes_ grows in this loop and may move.
        b.literal.offset = static_cast<uint32_t>(bytes_.size());
        b.literal.length = static_cast<uint32_t>(sorted[i].text.size());
        b.literal.firstCondition = static_cast<uint32_t>(conditions_.size());
        bytes_ += sorted[i].text;
        // Takes the run of equal entries: "ab" added for conditions 4, 7 and 4 becomes one literal
        // with conditions 4, 7. Its conditions lie next to each other, so a start and a count
        // describe them.
        for (; j < sorted.size() && sorted[j].anchor == sorted[i].anchor && sorted[j].text == sorted[i].text; ++j) {
            // Taken anew on each round, since push_back may move the vector and invalidate an
            // older iterator.
            const auto from = conditions_.begin() + b.literal.firstCondition;
            if (std::find(from, conditions_.end(), sorted[j].condition) == conditions_.end())
                conditions_.push_back(sorted[j].condition);
        }
        b.literal.conditionCount = static_cast<uint32_t>(conditions_.size()) - b.literal.firstCondition;
        b.key = 0;
        built.push_back(b);
        i = j;
    }
    shortest_ = SIZE_MAX;
    for (const Built& b : built) {
        if (b.anchor == kAnywhere)
            shortest_ = std::min<size_t>(shortest_, b.literal.length);
    }
    // The key is as long as the shortest unanchored literal, up to 8 bytes, so each of them can
    // fill it: "disk" and "error" are keyed by 4 bytes, as "disk" and "erro". The keys therefore
    // have to wait until the shortest length is known.
    keyLength_ = shortest_ == SIZE_MAX ? 0 : std::min<size_t>(shortest_, 8);
    for (Built& b : built) {
        const char* text = bytes_.data() + b.literal.offset;
        // Unanchored literals are keyed by their first bytes and whole-field ones by a hash of the
        // full text. The other anchors keep key 0, as they are compared one by one.
        if (b.anchor == kAnywhere)
            b.key = Head(text, keyLength_, b.literal.length);
        else if (b.anchor == kWhole)
            b.key = HashValue(text, b.literal.length, b.literal.length);
    }
    // Groups: the literals of one key next to each other, each group in one slot.
    std::stable_sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
        return a.anchor != b.anchor ? a.anchor < b.anchor : a.key < b.key;
    });
    // Builds the table for one kind of literal. It depends on the sort above: one kind forms a
    // single stretch of `built`, and equal keys are neighbours within it. A kind without literals
    // leaves its table empty and still succeeds.
    auto makeTable = [&](Anchor anchor, std::vector<Literal>* literals, std::vector<Slot>* table, uint32_t* shift) {
        const auto lo = std::find_if(built.begin(), built.end(), [&](const Built& b) { return b.anchor == anchor; });
        const auto hi = std::find_if(lo, built.end(), [&](const Built& b) { return b.anchor != anchor; });
        if (lo == hi)
            return true;
        // The groups are counted first so that the table gets its final size at once; the slot
        // pointer used while filling would not survive a resize.
        size_t groups = 0;
        for (auto it = lo; it != hi; ++it)
            groups += it == lo || it->key != (it - 1)->key ? 1 : 0;
        const uint32_t bits = TableBits(groups);
        table->assign(size_t{1} << bits, Slot{});
        *shift = 64 - bits;
        const size_t mask = table->size() - 1;
        Slot* slot = nullptr;
        for (auto it = lo; it != hi; ++it) {
            if (it == lo || it->key != (it - 1)->key) {
                // Starts at the same place and steps in the same way as Probe; if the two
                // differed, stored keys would not be found.
                size_t k = static_cast<size_t>((it->key * kMultiplier) >> *shift);
                while ((*table)[k].count != 0)
                    k = (k + 1) & mask;
                slot = &(*table)[k];
                *slot = Slot{it->key, static_cast<uint32_t>(literals->size()), 0};
            }
            // The 33rd literal of one key gives up the table. Such a group arises when many
            // literals share their first key bytes, and each candidate place would then cost a
            // long run of comparisons.
            if (++slot->count > kGroupMost)
                return false;
            literals->push_back(it->literal);
        }
        return true;
    };
    if (!makeTable(kAnywhere, &inside_, &insideTable_, &insideShift_) ||
        !makeTable(kWhole, &whole_, &wholeTable_, &wholeShift_))
        return false;
    // Eight bits a slot, one set for each key: most places where no literal begins are told by a
    // bit in a few kilobytes that stay in the cache, not by a slot of the table.
    if (!insideTable_.empty()) {
        // Three more bits of the same product choose one of eight bits for each slot. A table of
        // 16 slots has shift 60, so this becomes 57 and gives 128 bits in two words; a table of 2
        // slots has just 16 bits, hence the minimum of one word.
        presentShift_ = insideShift_ - 3;
        present_.assign(std::max<size_t>(1, insideTable_.size() * 8 / 64), 0);
        for (const Slot& slot : insideTable_) {
            if (slot.count != 0) {
                const uint64_t bit = (slot.key * kMultiplier) >> presentShift_;
                present_[bit >> 6] |= uint64_t{1} << (bit & 63);
            }
        }
    }
    // Literals anchored at one end go to plain lists. Whole-field literals are already in their
    // table, so just their greatest length is noted, which lets Whole turn away longer fields
    // before hashing.
    for (const Built& b : built) {
        if (b.anchor == kAtStart)
            atStart_.push_back(b.literal);
        else if (b.anchor == kAtEnd)
            atEnd_.push_back(b.literal);
        else if (b.anchor == kWhole)
            longestWhole_ = std::max<size_t>(longestWhole_, b.literal.length);
    }
    if (atStart_.size() + atEnd_.size() > kAnchoredMost)
        return false;
    // The candidates' filter: their first byte, or the first two.
    firstCount_ = 0;
    // One bit for each possible pair of bytes. It needs literals of at least two bytes, since a
    // one-byte literal has no second byte to test; SIZE_MAX means there is no unanchored literal.
    if (shortest_ >= 2 && shortest_ != SIZE_MAX)
        pairs_.assign(65536 / 64, 0);
    for (const Literal& l : inside_) {
        const unsigned char b0 = static_cast<unsigned char>(bytes_[l.offset]);
        if (!first_[b0]) {
            first_[b0] = true;
            if (firstCount_ < 4)
                firstBytes_[firstCount_] = b0;
            // Stops at 5, which stands for more than four distinct first bytes and sends Inside
            // away from the four-way comparison.
            firstCount_ = std::min(firstCount_ + 1, 5);
        }
        if (!pairs_.empty()) {
            // The first byte is the low half: "ab" gives 0x6261. Inside has to build its pairs in
            // the same order.
            const unsigned pair = b0 | static_cast<unsigned>(static_cast<unsigned char>(bytes_[l.offset + 1])) << 8;
            pairs_[pair >> 6] |= uint64_t{1} << (pair & 63);
        }
    }
    // Unused places repeat the first byte, because the vector search compares with four bytes
    // regardless. Two first bytes d and e are stored as d, e, d, d, which adds no false
    // candidates.
    for (int i = firstCount_; i < 4 && firstCount_ > 0; ++i)
        firstBytes_[i] = firstBytes_[0];
    return true;
}

// Appends without looking at what is already there, so a condition may be listed several times for
// one field, once for each literal and place that gives it.
void SelLiteralSet::Give(const Literal& l, std::vector<int32_t>* conditions) const {
    conditions->insert(conditions->end(), conditions_.begin() + l.firstCondition,
                       conditions_.begin() + l.firstCondition + l.conditionCount);
}

// Decides whether literals really begin at `at`, going from cheap to costly: the presence bit, the
// slot, then the remaining bytes. Callers must keep `at` no later than length - shortest_, so that
// the key lies within the field.
inline void SelLiteralSet::Verify(const char* buf, size_t at, size_t length, size_t readable,
                                  std::vector<int32_t>* conditions) const {
    const uint64_t key = Head(buf + at, keyLength_, readable - at);
    // Must use the same multiplier and shift as Finish. A set bit may belong to another key, so it
    // just permits the look-up; a clear bit proves that no literal has this key.
    const uint64_t bit = (key * kMultiplier) >> presentShift_;
    if (((present_[bit >> 6] >> (bit & 63)) & 1) == 0)
        return;
    const Slot* slot = Probe(insideTable_, insideShift_, key);
    if (slot == nullptr)
        return;
    for (uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        const Literal& l = inside_[i];
        // The key covers the first bytes alone, so a longer literal could run past the end of the
        // field and its length is checked before comparing. The key bytes are already known to be
        // equal and are skipped.
        if (l.length <= length - at &&
            (l.length == keyLength_ || std::memcmp(buf + at + keyLength_, bytes_.data() + l.offset + keyLength_,
                                                   l.length - keyLength_) == 0))
            Give(l, conditions);
    }
}

void SelLiteralSet::Inside(const char* buf, size_t length, size_t readable, std::vector<int32_t>* conditions) const {
    // The length test also protects the subtraction below, which would wrap around for a field
    // shorter than the shortest literal.
    if (inside_.empty() || length < shortest_)
        return;
    const size_t last = length - shortest_; // the last place a literal may begin
    size_t p = 0;
#if defined(__SSE2__)
    if (firstCount_ <= 4) {
        const __m128i f0 = _mm_set1_epi8(static_cast<char>(firstBytes_[0]));
        const __m128i f1 = _mm_set1_epi8(static_cast<char>(firstBytes_[1]));
        const __m128i f2 = _mm_set1_epi8(static_cast<char>(firstBytes_[2]));
        const __m128i f3 = _mm_set1_epi8(static_cast<char>(firstBytes_[3]));
        // A block may reach beyond the field as long as it stays within `readable`. When fewer
        // than 16 bytes can be read, the loops further down finish the remaining places.
        for (; p <= last && p + 16 <= readable; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, f0), _mm_cmpeq_epi8(v, f1)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, f2), _mm_cmpeq_epi8(v, f3)));
            unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
            // Drops hits after the last possible start: with last - p = 3 the mask is 15 and keeps
            // places 0 to 3. Without it Verify could be called too near the end of the field.
            if (last - p < 15)
                m &= (2U << (last - p)) - 1;
            // Clears the lowest set bit each round, so the places are checked from left to right.
            for (; m != 0; m &= m - 1)
                Verify(buf, p + static_cast<size_t>(__builtin_ctz(m)), length, readable, conditions);
        }
    }
#endif
    if (!pairs_.empty() && firstCount_ > 4) {
        // Reading p + 1 stays inside the field, since pairs_ is filled just when the shortest
        // literal has two bytes or more.
        for (; p <= last; ++p) {
            const unsigned pair = static_cast<unsigned char>(buf[p]) |
                                  static_cast<unsigned>(static_cast<unsigned char>(buf[p + 1])) << 8;
            if (((pairs_[pair >> 6] >> (pair & 63)) & 1) != 0)
                Verify(buf, p, length, readable, conditions);
        }
        return;
    }
    // Handles what the blocks above left over, or the whole field when neither faster way applied.
    for (; p <= last; ++p) {
        if (first_[static_cast<unsigned char>(buf[p])])
            Verify(buf, p, length, readable, conditions);
    }
}

// Does the work of Inside with candidate places found beforehand: bit marks.first of the bitmap
// stands for the field's first byte. A superfluous mark is rejected by Verify, but a literal whose
// start is not marked is lost.
void SelLiteralSet::InsideMarked(const char* buf, size_t length, size_t readable, const Marks& marks,
                                 std::vector<int32_t>* conditions) const {
    if (inside_.empty() || length < shortest_)
        return;
    // The marks of the places [0, length - shortest_].
    const size_t low = marks.first;
    // The upper bound is inclusive. With first = 70, length = 10 and shortest_ = 4 the places are
    // bits 70 to 76, which are bits 6 to 12 of word 1.
    const size_t high = marks.first + length - shortest_;
    for (size_t w = low >> 6; w <= high >> 6; ++w) {
        uint64_t m = marks.words[w];
        // The first and last words may also hold marks of neighbouring bytes outside the range,
        // which are cut off here and below. When the range lies in a single word, both cuts apply
        // to it.
        if (w == low >> 6)
            m &= ~uint64_t{0} << (low & 63);
        if (w == high >> 6 && (high & 63) != 63)
            m &= (uint64_t{2} << (high & 63)) - 1;
        for (; m != 0; m &= m - 1)
            Verify(buf, w * 64 + static_cast<size_t>(__builtin_ctzll(m)) - marks.first, length, readable, conditions);
    }
}

void SelLiteralSet::Whole(const char* buf, size_t length, size_t readable, std::vector<int32_t>* conditions) const {
    if (whole_.empty() || length > longestWhole_)
        return;
    // `readable` may be larger than the length; the hash depends on the field's own bytes alone.
    const Slot* slot = Probe(wholeTable_, wholeShift_, HashValue(buf, length, readable));
    if (slot == nullptr)
        return;
    for (uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        const Literal& l = whole_[i];
        // Equal hashes do not prove equal text, so length and bytes are compared as well.
        if (l.length == length && std::memcmp(buf, bytes_.data() + l.offset, length) == 0)
            Give(l, conditions);
    }
}

// Appends the conditions of all four kinds to the caller's list, without clearing or sorting it.
// Marks replace the search for unanchored starts alone; the anchored and whole-field literals are
// compared in either case.
void SelLiteralSet::Match(const char* buf, size_t length, size_t readable, const Marks* marks,
                          std::vector<int32_t>* conditions) const {
    if (marks != nullptr)
        InsideMarked(buf, length, readable, *marks, conditions);
    else
        Inside(buf, length, readable, conditions);
    for (const Literal& l : atStart_) {
        if (l.length <= length && std::memcmp(buf, bytes_.data() + l.offset, l.length) == 0)
            Give(l, conditions);
    }
    Whole(buf, length, readable, conditions);
    for (const Literal& l : atEnd_) {
        // The length is checked first, so that the start of the field's tail is not computed to
        // lie before the buffer.
        if (l.length <= length && std::memcmp(buf + length - l.length, bytes_.data() + l.offset, l.length) == 0)
            Give(l, conditions);
    }
}

// Builds one literal set for each column label where a set can stand in for the automaton. An
// entry left null means that no set is available for that column, and the early returns leave them
// all null.
std::shared_ptr<const SelLiteralColumns>
selMakeLiteralColumns(const SelSigma& plain, const SelOptions& options,
                      const std::vector<const std::vector<int32_t>*>& conditionPath, size_t labelCount) {
    auto columns = std::make_shared<SelLiteralColumns>();
    columns->byLabel.resize(labelCount);
    // Folding and skip characters make a keyword match more than its bytes.
    if (options.inFileType != SEL_INPUT_CSV || options.ankMix == 1 || options.knjMix == 1 || options.skipLength != 0 ||
        plain.kind != SEL_SIGMA_PLAIN || plain.start >= plain.states.size())
        return columns;
    // A keyword reported by the start state would match before a byte is read; the look-ups cannot
    // express that, so no column gets a set.
    for (int32_t o = plain.states[plain.start].output; o >= 0; o = plain.outputs[static_cast<size_t>(o)].next) {
        if (plain.outputs[static_cast<size_t>(o)].kind == SEL_OUT_KEYWORD)
            return columns; // a hit before the field's first byte
    }
    for (size_t label = 0; label < labelCount; ++label) {
        auto set = std::make_unique<SelLiteralSet>();
        bool plainOnly = true;
        for (const SelEnteredKeyword& e : plain.entered) {
            const int32_t c = e.output.number;
            if (c <= 0 || static_cast<size_t>(c) >= conditionPath.size())
                continue; // a hit of no condition
            // The first step of the condition's path names the column. SEL_NODE_DEEP matches any
            // column, so such a keyword goes into the set of each label.
            const std::vector<int32_t>* path = conditionPath[static_cast<size_t>(c)];
            if (path == nullptr || path->empty() ||
                (path->front() != SEL_NODE_DEEP && path->front() != static_cast<int32_t>(label)))
                continue; // found in another column
            std::string_view text = e.bytes;
            uint8_t anchor = SelLiteralSet::kAnywhere;
            // The markers for the start and end of the text are taken off and remembered as anchor
            // bits, so that just real field bytes are stored. A keyword with both markers collects
            // both bits.
            if (!text.empty() && static_cast<unsigned char>(text.front()) == SEL_TEXT_START) {
                anchor |= SelLiteralSet::kAtStart;
                text.remove_prefix(1);
            }
            if (!text.empty() && static_cast<unsigned char>(text.back()) == SEL_TEXT_END) {
                anchor |= SelLiteralSet::kAtEnd;
                text.remove_suffix(1);
            }
            // One unsuitable keyword rules out the set for the whole column, because a set that
            // lacked it would miss its hits. An empty text is acceptable just with an anchor,
            // since unanchored it would reduce the shortest length, and with it the key, to 0
            // bytes.
            if (!e.exact || e.output.partCount != 0 || (text.empty() && anchor == SelLiteralSet::kAnywhere) ||
                !std::all_of(text.begin(), text.end(),
                             [](char b) { return selLiteralByte(static_cast<unsigned char>(b)); })) {
                plainOnly = false;
                break;
            }
            set->Add(text, static_cast<SelLiteralSet::Anchor>(anchor), c);
        }
        // Finish runs just when each keyword of the column was taken. If it fails, the set is
        // destroyed at the end of this round and the entry stays null.
        if (plainOnly && set->Finish())
            columns->byLabel[label] = std::move(set);
    }
    return columns;
}

// Changes the stored choice alone; columns that were already built keep their sets.
void selMatchLiteralsByAutomaton(bool byAutomaton) {
    g_byAutomaton = byAutomaton;
}

bool selLiteralsByAutomaton() {
    return g_byAutomaton;
}
