// CSV columns whose keyword conditions are all plain literals, matched on a field's bytes without
// stepping the keyword automaton through them.
//
// A plain literal is a one-part keyword of the plain automaton entered byte for byte (no skip
// characters, no case or width folding in the run) whose bytes, after a leading 0x05 (the value's
// start) and before a trailing 0x06 (its end), are TAB or printable ASCII other than '"' and ','.
// On a field whose bytes are such text too (besides the doubled quotes, commas and line ends
// inside quotes), the keyword automaton, a plain Aho-Corasick automaton there, reports exactly the
// literals that occur in the field's bytes between its quotes: no literal holds a quote, a comma
// or a line end, so none reaches across them; no byte from 0x80 steps a multi-byte character; no
// data byte is an anchor. Anchored literals hold at the value's start, at its end, or as the whole
// value, which "==" asks for: found by one hash look-up of the value.
//
// The search takes this road for a field only when the field is such text and ends inside the
// buffer (selSearchCSV.cpp); any other field, and every column that names another kind of keyword
// (multi-part, word, with syntax bytes, beyond ASCII), takes the automaton, as the whole run does
// when folding or skip characters are on.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "selsrc/selOptions.h"
#include "selsrc/selSigma.h"

// A byte a plain literal may hold, and that a field's text may hold without the automaton.
inline bool selLiteralByte(unsigned char c) {
    return (c >= 0x20 && c < 0x7F && c != '"' && c != ',') || c == '\t';
}

// The literals of one column with the conditions each gives.
class SelLiteralSet {
public:
    enum Anchor : uint8_t { kAnywhere = 0, kAtStart = 1, kAtEnd = 2, kWhole = 3 };

    // REQUIRES: every byte of `text` passes selLiteralByte; text is not empty unless anchored.
    void Add(std::string_view text, Anchor anchor, int32_t condition);
    // Builds the look-up tables. false when the set is not worth matching this way (too many
    // literals behind one look-up); the column then takes the automaton.
    bool Finish();

    // The places where a literal may begin, marked beforehand: bit k of words[i] stands for byte
    // 64 * i + k - first of the value (first >= 0). Every byte that begins a literal is marked
    // wherever it stands.
    struct Marks {
        const uint64_t* words = nullptr;
        size_t first = 0;
    };

    // Appends to *conditions the conditions of every literal that the value buf[0, length) holds,
    // those found inside it in the order of their places, then the anchored ones; a condition may
    // come more than once. `readable` (>= length) bytes may be read from buf, so that small loads
    // need no bounds of their own. `marks` (may be NULL) spares the look for first bytes.
    void Match(const char* buf, size_t length, size_t readable, const Marks* marks,
               std::vector<int32_t>* conditions) const;
    // The bytes that begin the literals found inside values, when there are one to four of them;
    // else empty.
    std::string_view FirstBytes() const {
        return firstCount_ <= 4 ? std::string_view(reinterpret_cast<const char*>(firstBytes_),
                                                   static_cast<size_t>(firstCount_))
                                : std::string_view();
    }

private:
    struct Literal {
        uint32_t offset = 0; // in bytes_
        uint32_t length = 0;
        uint32_t firstCondition = 0; // in conditions_
        uint32_t conditionCount = 0;
    };
    struct Slot {
        uint64_t key = 0;
        uint32_t first = 0; // the literals [first, first + count) of the group
        uint32_t count = 0; // 0: an empty slot
    };
    void Inside(const char* buf, size_t length, size_t readable, std::vector<int32_t>* conditions) const;
    void InsideMarked(const char* buf, size_t length, size_t readable, const Marks& marks,
                      std::vector<int32_t>* conditions) const;
    void Whole(const char* buf, size_t length, size_t readable, std::vector<int32_t>* conditions) const;
    void Verify(const char* buf, size_t at, size_t length, size_t readable, std::vector<int32_t>* conditions) const;
    void Give(const Literal& l, std::vector<int32_t>* conditions) const;
    static const Slot* Probe(const std::vector<Slot>& table, uint32_t shift, uint64_t key);

    struct Pending {
        std::string text;
        Anchor anchor;
        int32_t condition;
    };
    std::vector<Pending> pending_; // Add's literals until Finish

    std::string bytes_;
    std::vector<int32_t> conditions_;
    // Literals found anywhere, grouped by their first keyLength_ bytes (the shortest literal's
    // length, at most 8), each group one slot of `inside_`.
    std::vector<Literal> inside_;
    std::vector<Slot> insideTable_;
    uint32_t insideShift_ = 64;
    std::vector<uint64_t> present_; // bit (key * multiplier) >> presentShift_: some key may be there
    uint32_t presentShift_ = 64;
    size_t shortest_ = 0;
    size_t keyLength_ = 0;
    uint8_t firstBytes_[4] = {0, 0, 0, 0}; // the first bytes of the literals, when at most four
    int firstCount_ = 0;                   // 5: more than four, looked up in first_ (or pairs_)
    bool first_[256] = {};
    std::vector<uint64_t> pairs_; // bit (b0 | b1 << 8): a literal begins with b0 b1 (shortest >= 2)
    // Whole values, by their hash; values at the start and at the end, compared one by one.
    std::vector<Literal> whole_;
    std::vector<Slot> wholeTable_;
    uint32_t wholeShift_ = 64;
    size_t longestWhole_ = 0;
    std::vector<Literal> atStart_;
    std::vector<Literal> atEnd_;
};

// The literal sets of the columns by label (objects->labels); NULL where a column takes the
// automaton.
struct SelLiteralColumns {
    std::vector<std::unique_ptr<SelLiteralSet>> byLabel;
    const SelLiteralSet* Of(int32_t label) const {
        return label >= 0 && static_cast<size_t>(label) < byLabel.size() ? byLabel[static_cast<size_t>(label)].get()
                                                                         : nullptr;
    }
};

// The literal sets of the plain automaton's keywords for `labelCount` labels; a keyword belongs to
// the labels its condition's path (conditionPath, by condition number) begins with, or to every
// label for a path that begins with any node.
std::shared_ptr<const SelLiteralColumns>
selMakeLiteralColumns(const SelSigma& plain, const SelOptions& options,
                      const std::vector<const std::vector<int32_t>*>& conditionPath, size_t labelCount);

// Tests: every field takes the keyword automaton (true) or the literal sets where they serve.
void selMatchLiteralsByAutomaton(bool byAutomaton);
bool selLiteralsByAutomaton();
