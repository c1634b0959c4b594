// Table automata of a search run: the tag automaton (XML markup and searched start tags), the
// plain and word keyword automata, and the fixed CSV automaton.
//
// Every state is a complete table of 256 transitions, so the run makes one look-up per byte.
// States are held by 32-bit index in the automaton's own state table (a state is 1096 bytes:
// next[256], failure, two 256-bit mark sets and the output list head). Keyword and tag automata
// are tries completed in the manner of Aho and Corasick. Lead bytes from the root go through skip
// states, so no match starts inside a multi-byte character. Marked transitions (case-folding
// aliases, separator and skip loops) are neither queued nor used to compute failures.
#pragma once

#include <stdint.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "q7mzQeva.h"
#include "selsrc/selOptions.h"
#include "selsrc/selTagDict.h"

enum SelAutomatonKind : int32_t { SEL_SIGMA_PLAIN = 0, SEL_SIGMA_TAG = 1, SEL_SIGMA_WORD = 2, SEL_SIGMA_CSV = 3 };

enum SelOutputKind : uint8_t {
    SEL_OUT_KEYWORD = 1,   // CSV automaton: opening quote
    SEL_OUT_TAG = 2,       // CSV automaton: field end
    SEL_OUT_FORBIDDEN = 3, // CSV automaton: line end
    SEL_OUT_DEFECT = 4,    // CSV automaton: format defect
    SEL_OUT_SYNTAX = 7
};

enum : uint8_t { SEL_TEXT_START = 0x05, SEL_TEXT_END = 0x06 };
inline constexpr uint32_t kSelNoState = 0xFFFFFFFFu;

// Distance rule between two parts of a multi-part keyword, copied into each output of the later
// part. partLength is that output's own length (characters in the plain automaton, bytes in the
// word automaton); baseLength is how much longer it is than the shortest string of its part, so
// that "count less base length beyond the maximum" means no string of the part can still fit.
struct SelInterval {
    int32_t mode = 0; // 0 characters, 1 words, 2 words with the opening separators not counted
    int32_t wordFlag = 0;
    int32_t minimum = 0;
    int32_t maximum = 0; // -1 unbounded
    int32_t partLength = 0;
    int32_t boundKind = 2; // 1 unbounded, 2 bounded
    int32_t baseLength = 0;
};

struct SelOutput {
    uint8_t kind = 0;
    int32_t number = 0; // condition number or node index
    int32_t token = 0;  // syntax token, tag form, or CSV field-state bits
    int32_t part = 0;
    int32_t length = 0;
    int32_t partCount = 0;
    int32_t level = 0; // variant list of a multi-part keyword (selects its offset lists)
    int32_t endAnchored = 0;
    int32_t hasInterval = 0; // parts after the first of a multi-part keyword
    SelInterval interval;
    int32_t next = -1; // next output of the same state (index), -1 none
};

struct SelState {
    uint32_t next[256];
    uint32_t failure;
    uint32_t loopMarks[8];
    uint32_t aliasMarks[8];
    int32_t output; // first output (index), -1 none
};

// The bytes that take a state elsewhere (or to its outputs), for a state that every other byte
// below 0x80 keeps without output: a scan goes over the kept bytes a block at a time. Bytes from
// 0x80 up always stop the block scan, so multi-byte characters take the table path.
struct alignas(16) SelStayRun {
    static constexpr uint8_t kNone = 0xFF; // count of a state without a run
    static constexpr int kMaxBytes = 7;
    uint8_t count = kNone;
    uint8_t bytes[kMaxBytes] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    alignas(16) uint8_t splat[kMaxBytes][16]; // each byte sixteen times, as a block scan compares them
};

// What a keyword run needs of a state at each step besides its transitions, kept apart from the
// 1 KB states: a step then touches one line of the state table, not also the line of the output
// head at the state's end.
struct SelStepInfo {
    int32_t output = -1; // the state's first output, as SelState::output
    uint8_t stay = 0;    // the state has a stay run (SelSigma::stay)
    uint8_t quotedStay = 0;
    uint8_t quotePair = 0; // CSV: a doubled quote in a quoted field leaves the state as it is (selSearchCSV.cpp)
};

// A keyword as a keyword automaton took it in: its bytes (anchors 0x05 and 0x06 included) and its
// output. `exact`: entered byte for byte, with no skip character, case or width alias.
struct SelEnteredKeyword {
    std::string bytes;
    SelOutput output;
    bool exact = true;
};

struct SelLiteralColumns;

struct SelSigma {
    int32_t kind = 0;
    int32_t code = 0;
    std::vector<SelState> states;
    std::vector<SelOutput> outputs;
    uint32_t root = 0;
    uint32_t skip[3] = {0, 0, 0};       // one, two and three bytes of a character left
    uint32_t start = 0;                 // keyword automata: where every run over a text starts
    std::vector<SelStayRun> stay;       // per state, made by selMakeStayRuns (not part of the byte figure)
    std::vector<SelStayRun> quotedStay; // CSV keyword automata: the runs inside a quoted field
    std::vector<SelStepInfo> steps;     // per state, made by selMakeStepInfo from the above
    // The transitions by byte class, made by selMakeClassTable (not part of the byte figure):
    // classNext[st * classCount + classOf[b]] is states[st].next[b] (the bits of kSelClassState)
    // with the step marks of the state reached (kSelClass*). Bytes whose transitions are alike in
    // every state share a class, so a large automaton's steps touch a table a few percent of the
    // size of its states, and a step learns what the state it reaches asks for from the same word.
    std::vector<uint8_t> classOf;
    uint32_t classCount = 0;
    std::vector<uint32_t> classNext;
    uint32_t startMarks = 0; // selClassMarks of `start`, with the class table: every field's run begins there
    // The class table again with rows of 2^classShift words, each state held as the offset of its
    // row: classStep[(st << classShift) + classOf[b]] is (states[st].next[b] << classShift) with
    // the same marks. A step then adds the next byte's class to the word it loaded, without a
    // multiplication between one load and the next. Empty when the offsets would reach the marks.
    uint32_t classShift = 0;
    std::vector<uint32_t> classStep;
    // Keyword automata: every keyword that gave an output, in the order entered (not part of the
    // byte figure), and what the CSV search makes of them for the columns whose keywords are all
    // plain literals (selLiteral.h), made before a run's first file.
    std::vector<SelEnteredKeyword> entered;
    std::shared_ptr<const SelLiteralColumns> literalColumns;
};

// Options of keyword entering.
struct SelKeywordOptions {
    const SelOptions* options = nullptr;
    int32_t lineFeedMode = 1;
};

// Tag automaton for the names of `dict`. 0; -3 (03000).
int selMakeTagSigma(SelSigma* tag, int32_t code, const SelTagDict* dict, QevaMsgContext* ctx);
// Roots, NUL states and syntax outputs of a keyword automaton (kind plain or word) for the
// options' input type. 0; -3.
int selKwdInitializePmm(SelSigma* a, int32_t kind, const SelOptions* options, QevaMsgContext* ctx);
// Enters one keyword with its output record. 0; -3.
int selKwdMakeGoTo(SelSigma* a, std::string_view keyword, SelOutput output, const SelOptions* options,
                   QevaMsgContext* ctx);
// Completes a keyword automaton. 0; -3.
int selKwdCompletePmm(SelSigma* a, const SelOptions* options, QevaMsgContext* ctx);
// The fixed CSV automaton. 0; -3.
int selMakeCSVAutomaton(SelSigma* csv, int32_t code, QevaMsgContext* ctx);

// The stay runs of every state of a finished automaton into `runs`, one per state. A byte keeps a
// state when its transition leads back there, or when `keeps` (may be NULL) says that reaching
// `reached` by it from `from` is the same for the scan.
using SelStayKeeps = bool (*)(const SelSigma& a, uint32_t from, int byte, uint32_t reached);
void selMakeStayRuns(const SelSigma* a, std::vector<SelStayRun>* runs, SelStayKeeps keeps);
// The step table of an automaton whose stay runs are made (quotedStay may be empty).
void selMakeStepInfo(SelSigma* a);
// The class table of a finished automaton (SelSigma::classNext), its step table made.
void selMakeClassTable(SelSigma* a);
// Marks of a class-table word: the state reached has an output, a stay run, a quoted stay run, a
// quote pair (SelStepInfo); the low bits are the state (at 1 KB a state, an automaton never comes
// near 2^28 of them).
inline constexpr uint32_t kSelClassOutput = 1U << 31;
inline constexpr uint32_t kSelClassStay = 1U << 30;
inline constexpr uint32_t kSelClassQuotedStay = 1U << 29;
inline constexpr uint32_t kSelClassQuotePair = 1U << 28;
inline constexpr uint32_t kSelClassState = kSelClassQuotePair - 1;
// The marks of state st (no state number).
uint32_t selClassMarks(const SelSigma* a, uint32_t st);

#if defined(__SSE2__)
// The stop bytes of a run held in registers: a block's stop mask is its bytes equal to one of them
// or from 0x80 up.
struct SelStayStopBytes {
    __m128i b[SelStayRun::kMaxBytes];
    explicit SelStayStopBytes(const SelStayRun& run) {
        const auto* splat = reinterpret_cast<const __m128i*>(run.splat);
        for (int i = 0; i < SelStayRun::kMaxBytes; ++i)
            b[i] = _mm_load_si128(splat + i);
    }
    static_assert(SelStayRun::kMaxBytes == 7, "Stops compares seven bytes");
    unsigned Stops(__m128i v) const {
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, b[0]), _mm_cmpeq_epi8(v, b[1]));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, b[2]), _mm_cmpeq_epi8(v, b[3])));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, b[4]), _mm_cmpeq_epi8(v, b[5])));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, b[6]));
        return static_cast<unsigned>(_mm_movemask_epi8(hit) | _mm_movemask_epi8(v));
    }
};
#endif

// The first position from `pos` whose byte stops `run`, looked for a block at a time while a whole
// block lies before `end`; the bytes after the last whole block are left to the caller's table
// steps (the result is then the first of them).
inline int32_t selSkipStay(const SelStayRun& run, const char* buf, int32_t pos, int32_t end) {
#if defined(__SSE2__)
    const SelStayStopBytes stop(run);
    while (pos + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + pos));
        const unsigned mask = stop.Stops(v);
        if (mask != 0)
            return pos + __builtin_ctz(mask);
        pos += 16;
    }
#else
    (void)run;
    (void)buf;
    (void)end;
#endif
    return pos;
}

#if defined(__SSE2__)
// Bit k set: byte p[k] stops `run` (k < 64). *equal (unless NULL) gets the bits of the bytes
// equal to `byte`.
inline uint64_t selStayStops64(const SelStayRun& run, const char* p, char byte, uint64_t* equal) {
    const SelStayStopBytes stop(run);
    const __m128i e = _mm_set1_epi8(byte);
    uint64_t stops = 0;
    uint64_t same = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const unsigned bits = stop.Stops(v);
        stops |= static_cast<uint64_t>(bits) << (16 * k);
        if (equal != nullptr)
            same |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, e)))) << (16 * k);
    }
    if (equal != nullptr)
        *equal = same;
    return stops;
}
#endif

// Length of a string as a part length of the automaton: bytes (word), or characters (plain) with
// skip characters counting 0 and a CSV doubled quote 1.
int32_t selPartLength(const SelSigma* a, const SelOptions* options, std::string_view s);

// Bytes held by the automaton (states and outputs).
int64_t selSigmaBytes(const SelSigma* a);

// Test and trace driver: runs the automaton from `from` over bytes and lists, for every byte, the
// outputs of the state reached (kind, number, token), in order.
struct SelReached {
    int32_t offset;
    uint8_t kind;
    int32_t number;
    int32_t token;
};
std::vector<SelReached> selSigmaRun(const SelSigma* a, uint32_t from, std::string_view bytes);
