// CSV records: lines and fields, the header line (or schema file) as the item list and label
// line, keyword runs over the searched columns, field counts and hit lines.
//
// A line ends at CR, LF or CR LF; fields are split at ','; a field that begins with a double
// quote may hold ',', CR, LF and doubled quotes, and its closing quote must be followed directly
// by ',', a line end or the end of data. Columns that no expression names pass through the small
// CSV automaton only.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selCsvBlock.h"
#include "selsrc/selLiteral.h"
#include "selsrc/selMatch.h"
#include "selsrc/selScan.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selSearch";
constexpr const char* kCsvDefect = "[ERR][%d], A defect is in CSV data. File[%s(%d)]\n";
constexpr const char* kCsvFormat = "[ERR][%d], An error is in the format of CSV data. File[%s(%d)]\n";

// Outputs of the fixed CSV automaton.
enum { kOpenQuote = 1, kFieldEnd = 2, kLineEnd = 3, kCsvDefectOut = 4 };
// Syntax tokens of the CSV keyword automata.
enum { kQuote = 15, kComma = 17, kLf = 18, kCr = 19 };
// Results of a field scan.
enum { kAfterComma = 0, kEndOfData = 1, kAfterLineEnd = 3 };

int32_t Rel(const SelScan* s) {
    return s->pos - s->recStart;
}

// selSkipCrLf: the LF of a CR LF, also across a refill. 0 or a read failure's code.
int SkipCrLf(SelScan* s) {
    int next = selPeek(s);
    if (next < -1)
        return next;
    if (next == '\n')
        ++s->pos;
    return 0;
}

// Line end found by `terminator` at record-relative position `at`.
int LineEnd(SelScan* s, unsigned char terminator, int32_t at) {
    s->fieldEnd = s->fieldEnd < 0 ? at : s->fieldEnd;
    s->lineEnd = at;
    return terminator == '\r' ? SkipCrLf(s) : 0;
}

// The field automaton over one field; the field bounds are recorded.
// In the header line a file ending inside quotes is the open quote (04009); in a passed column of a
// record it is the missing closing quote (04001).
int CSVSearchSkip(SelScan* s, bool header) {
    const SelSigma& csv = s->objects->csv;
    uint32_t st = csv.root;
    s->quoted = 0;
    s->fieldStart = Rel(s);
    s->fieldEnd = -1;
    for (;;) {
        if (s->pos >= s->len) {
            int rc = selGetAnalyzeData(s);
            if (rc < 0)
                return rc;
            if (rc == 1) {
                // Inside quotes (not just after a closing one) the field never ended.
                const uint32_t afterQuote = 6;
                if (s->quoted != 0 && st != afterQuote && header)
                    return selDefect(s, kCsvFormat, "double quote");
                if (s->quoted != 0 && st != afterQuote) {
                    qevaAddErrTrace(s->ctx->errTrace, kCsvDefect, SEL_ERR_DEFECT, kModule, __LINE__);
                    QevaLibLo_SetMessage(s->ctx, "04001", 6, s->fileName.c_str(), s->recordNumber,
                                         static_cast<int64_t>(s->recStartOffset + 1), "double quote", "CSV",
                                         qevaEngineName(s->ctx));
                    return SEL_ERR_DEFECT;
                }
                s->fieldEnd = Rel(s) - (s->quoted != 0 ? 1 : 0);
                s->lineEnd = Rel(s);
                return kEndOfData;
            }
        }
        if (csv.stay[st].count != SelStayRun::kNone) {
            s->pos = selSkipStay(csv.stay[st], s->buf, s->pos, s->len);
            if (s->pos >= s->len)
                continue;
        }
        const unsigned char b = static_cast<unsigned char>(s->buf[s->pos++]);
        st = csv.states[st].next[b];
        const int32_t o = csv.states[st].output;
        if (o < 0)
            continue;
        switch (csv.outputs[static_cast<size_t>(o)].kind) {
        case kOpenQuote:
            s->quoted = 1;
            s->fieldStart = Rel(s);
            break;
        case kFieldEnd:
            s->fieldEnd = Rel(s) - 1 - (s->quoted != 0 ? 1 : 0);
            return kAfterComma;
        case kLineEnd: {
            s->fieldEnd = Rel(s) - 1 - (s->quoted != 0 ? 1 : 0);
            int rc = LineEnd(s, b, Rel(s) - 1);
            return rc != 0 ? rc : kAfterLineEnd;
        }
        default:
            return selDefect(s, kCsvDefect, nullptr);
        }
    }
}

void CountItemEnd(SelScan* s, const SelSigma& a, uint32_t before) {
    const uint32_t st = a.states[before].next[SEL_TEXT_END];
    if (st == kSelNoState)
        return;
    for (int32_t o = a.states[st].output; o >= 0; o = a.outputs[static_cast<size_t>(o)].next) {
        const SelOutput& out = a.outputs[static_cast<size_t>(o)];
        if (out.kind == SEL_OUT_KEYWORD)
            selHitKeyword(s, out, Rel(s), false, true);
    }
}

void PreSrhOutputCSV(SelScan* s, const SelSigma& a) {
    for (int32_t o = a.states[a.start].output; o >= 0; o = a.outputs[static_cast<size_t>(o)].next) {
        const SelOutput& out = a.outputs[static_cast<size_t>(o)];
        if (out.kind == SEL_OUT_KEYWORD && (out.token & (1 << s->fieldState)) != 0)
            selHitKeyword(s, out, Rel(s), false, true);
    }
}

// Inside a quoted field ',', CR and LF change nothing but the automaton's state. Where the state
// they reach gives no output but theirs and goes on exactly as the state before them, they keep
// that state as far as the run is concerned.
bool InertInQuotes(const SelSigma& a, uint32_t from, int byte, uint32_t reached) {
    if (byte != ',' && byte != '\r' && byte != '\n')
        return false;
    for (int32_t o = a.states[reached].output; o >= 0; o = a.outputs[static_cast<size_t>(o)].next) {
        const SelOutput& out = a.outputs[static_cast<size_t>(o)];
        if (out.kind != SEL_OUT_SYNTAX || (out.token != kComma && out.token != kLf && out.token != kCr))
            return false;
    }
    return std::memcmp(a.states[reached].next, a.states[from].next, sizeof a.states[from].next) == 0;
}

// Marks the states from which a doubled quote inside a quoted field changes nothing for the run:
// the quote reaches a state whose one output is the quote token, which the second quote reaches
// again, and whose transitions are the state's own. The field's state goes from quoted to after
// the quote and back, and the bytes after the pair step as they would from the state itself.
void MarkQuotePairs(SelSigma* a) {
    for (size_t st = 0; st < a->steps.size(); ++st) {
        SelStepInfo& info = a->steps[st];
        info.quotePair = 0;
        if (info.quotedStay == 0)
            continue;
        const uint32_t q = a->states[st].next[static_cast<unsigned char>('"')];
        if (q >= a->states.size() || a->states[q].next[static_cast<unsigned char>('"')] != q)
            continue;
        const int32_t o = a->states[q].output;
        if (o < 0 || a->outputs[static_cast<size_t>(o)].kind != SEL_OUT_SYNTAX ||
            a->outputs[static_cast<size_t>(o)].token != kQuote || a->outputs[static_cast<size_t>(o)].next >= 0)
            continue;
        if (std::memcmp(a->states[q].next, a->states[st].next, sizeof a->states[st].next) != 0)
            continue;
        info.quotePair = 1;
    }
}

// The stop bytes of one run over one 64-byte window, kept while the scan comes back to the same
// run in the same window (a field's text state between keyword steps).
class StayWindow {
public:
    void Clear() { run_ = nullptr; }

    // selSkipStay through the window.
    int32_t Skip(const SelStayRun& run, const char* buf, int32_t pos, int32_t end) {
#if defined(__SSE2__)
        if (&run != run_ || pos < base_ || pos >= base_ + 64) {
            if (pos + 64 > end)
                return selSkipStay(run, buf, pos, end);
            run_ = &run;
            base_ = pos;
            stops_ = selStayStops64(run, buf + pos, 0, nullptr);
        }
        for (;;) {
            const uint64_t live = stops_ & (~uint64_t{0} << (pos > base_ ? pos - base_ : 0));
            if (live != 0)
                return base_ + __builtin_ctzll(live);
            base_ += 64;
            if (base_ + 64 > end) {
                run_ = nullptr;
                return selSkipStay(run, buf, base_, end);
            }
            stops_ = selStayStops64(run, buf + base_, 0, nullptr);
        }
#else
        return selSkipStay(run, buf, pos, end);
#endif
    }

private:
    const SelStayRun* run_ = nullptr;
    int32_t base_ = 0;
    uint64_t stops_ = 0;
};

// One field's keyword run through the shifted class table (kShifted) or the class table.
template <bool kShifted> int KwdRunPmmCSV(SelScan* s, const SelSigma& a) {
    int first = selPeek(s);
    if (first < -1)
        return first;
    s->fieldState = SEL_CSV_PLAIN;
    s->quoted = 0;
    if (first == '"') {
        ++s->pos;
        s->fieldState = SEL_CSV_QUOTED;
        s->quoted = 1;
    }
    s->fieldStart = Rel(s);
    s->fieldEnd = -1;
    selClearWild(s);
    PreSrhOutputCSV(s, a);
    uint32_t st = a.start;
    uint32_t beforeQuote = st;
    const SelStepInfo* steps = a.steps.data();
    const SelStayRun* stay = a.stay.data();
    const SelStayRun* quotedStay = a.quotedStay.data();
    const uint8_t* classOf = a.classOf.data();
    const uint32_t* table = kShifted ? a.classStep.data() : a.classNext.data();
    const size_t classCount = a.classCount;
    const uint32_t shift = a.classShift;
    // The state's row in the table: its offset, which the shifted table's words hold, or its number.
    uint32_t row = kShifted ? st << shift : st;
    uint32_t marks = a.startMarks;
    StayWindow window;
    // The scan position and the buffer live in registers between outputs; s->pos is set before
    // anything that reads it (refills, outputs, every return).
    const char* buf = s->buf;
    int32_t len = s->len;
    int32_t pos = s->pos;
    // What the field's state asks of a step, in registers too; set with the state (SetFieldState).
    bool inQuotes = s->fieldState == SEL_CSV_QUOTED;
    uint32_t stayMark = inQuotes ? kSelClassQuotedStay : kSelClassStay;
    const SelStayRun* stayRuns = inQuotes ? quotedStay : stay;
    auto SetFieldState = [&](int32_t state) {
        s->fieldState = state;
        inQuotes = state == SEL_CSV_QUOTED;
        stayMark = inQuotes ? kSelClassQuotedStay : kSelClassStay;
        stayRuns = inQuotes ? quotedStay : stay;
    };
    for (;;) {
        if (pos >= len) {
            window.Clear(); // a refill moves the bytes
            s->pos = pos;
            int rc = selGetAnalyzeData(s);
            buf = s->buf;
            len = s->len;
            pos = s->pos;
            if (rc < 0)
                return rc;
            if (rc == 1) {
                // selDefaultChgStatusCSVDataEnd
                if (s->fieldState == SEL_CSV_QUOTED)
                    return selDefect(s, kCsvDefect, "double quote");
                if (s->fieldState == SEL_CSV_AFTER_QUOTE && s->quoteAt != Rel(s) - 1)
                    return selDefect(s, kCsvDefect, nullptr);
                s->fieldEnd = s->fieldState == SEL_CSV_AFTER_QUOTE ? s->quoteAt : Rel(s);
                CountItemEnd(s, a, s->fieldState == SEL_CSV_AFTER_QUOTE ? beforeQuote : st);
                s->lineEnd = Rel(s);
                s->fieldState = SEL_CSV_PLAIN;
                return kEndOfData;
            }
        }
        if ((marks & stayMark) != 0) {
            pos = window.Skip(stayRuns[st], buf, pos, len);
            if (pos >= len)
                continue;
            if (inQuotes && (marks & kSelClassQuotePair) != 0 && buf[pos] == '"' && pos + 1 < len &&
                buf[pos + 1] == '"') {
                pos += 2;
                continue;
            }
        }
        const unsigned char b = static_cast<unsigned char>(buf[pos++]);
        const uint32_t before = st;
        marks = kShifted ? table[row + classOf[b]] : table[row * classCount + classOf[b]];
        row = marks & kSelClassState;
        st = kShifted ? row >> shift : row;
        if ((marks & kSelClassOutput) == 0)
            continue;
        s->pos = pos; // the outputs read the position; none of them moves it and goes on
        for (int32_t o = steps[st].output; o >= 0; o = a.outputs[static_cast<size_t>(o)].next) {
            const SelOutput& out = a.outputs[static_cast<size_t>(o)];
            if (out.kind == SEL_OUT_KEYWORD) {
                if ((out.token & (1 << s->fieldState)) != 0)
                    selHitKeyword(s, out, Rel(s), false, true);
                continue;
            }
            if (out.kind == SEL_OUT_FORBIDDEN)
                return selDefect(s, "[ERR][%d], An error is in the character code of CSV data. File[%s(%d)]\n",
                                 "control character");
            if (out.kind != SEL_OUT_SYNTAX) {
                qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],Possibly caused by Program BUG, Sorry. File[%s(%d)]\n", -1,
                                kModule, __LINE__);
                return qevaInternalErrMsg(s->ctx, kModule, __LINE__);
            }
            // selDefaultChgStatusCSV
            const int32_t at = Rel(s) - 1;
            switch (s->fieldState) {
            case SEL_CSV_PLAIN:
                if (out.token == kQuote)
                    return selDefect(s, kCsvDefect, "double quote");
                s->fieldEnd = at;
                CountItemEnd(s, a, before);
                if (out.token == kComma)
                    return kAfterComma;
                {
                    int rc = LineEnd(s, b, at);
                    return rc != 0 ? rc : kAfterLineEnd;
                }
            case SEL_CSV_QUOTED:
                if (out.token == kQuote) {
                    SetFieldState(SEL_CSV_AFTER_QUOTE);
                    s->quoteAt = at;
                    beforeQuote = before;
                }
                break;
            default: // just after a quote inside a quoted field
                if (s->quoteAt != at - 1)
                    return selDefect(s, kCsvDefect, nullptr);
                if (out.token == kQuote) {
                    SetFieldState(SEL_CSV_QUOTED); // a doubled quote
                    break;
                }
                SetFieldState(SEL_CSV_PLAIN);
                s->fieldEnd = s->quoteAt;
                CountItemEnd(s, a, beforeQuote);
                if (out.token == kComma)
                    return kAfterComma;
                {
                    int rc = LineEnd(s, b, at);
                    return rc != 0 ? rc : kAfterLineEnd;
                }
            }
        }
    }
}

} // namespace

int selKwdRunPmmCSV(SelScan* s, bool word) {
    const SelSigma& a = word ? s->objects->word : s->objects->plain;
    return a.classStep.empty() ? KwdRunPmmCSV<false>(s, a) : KwdRunPmmCSV<true>(s, a);
}

namespace {

// The place of an order operator (>, >=, <, <=) in the index's groups, or -1 for any other.
int OrderGroup(int opCode) {
    switch (opCode) {
    case SEL_OP_GT:
        return 0;
    case SEL_OP_GE:
        return 1;
    case SEL_OP_LT:
        return 2;
    case SEL_OP_LE:
        return 3;
    default:
        return -1;
    }
}

// A comparison of texts (neither none nor one of the numeric kinds 1..3).
bool TextComparison(const SelPathOutput& o) {
    return o.compareKind != 0 && (o.compareKind < 1 || o.compareKind > 3);
}

bool TextEquality(const SelPathOutput& o) {
    return TextComparison(o) && OrderGroup(o.opCode) < 0;
}

// The operator's place in SelLabelIndex::numeric, or -1.
int NumericGroup(const SelPathOutput& o) {
    return o.compareKind == 2 || o.compareKind == 3 ? OrderGroup(o.opCode) : -1;
}

// The operator's place in SelLabelIndex::text for a comparison of texts in byte order, or -1.
int TextGroup(const SelPathOutput& o) {
    return TextComparison(o) ? OrderGroup(o.opCode) : -1;
}

// Labels with few such comparisons keep the plain loop.
constexpr size_t kIndexedComparisons = 8;

// NULL for a label outside the run's objects. Makes the index at the label's first field.
__attribute__((noinline)) const SelLabelIndex* MakeLabelIndex(SelScan* s, const SelLabelMaster* label) {
    const std::vector<SelLabelMaster>& labels = s->objects->labels;
    if (labels.empty() || label < labels.data() || label >= labels.data() + labels.size())
        return nullptr;
    if (s->labelIndex.size() != labels.size())
        s->labelIndex.assign(labels.size(), SelLabelIndex{});
    SelLabelIndex& index = s->labelIndex[static_cast<size_t>(label - labels.data())];
    if (index.made)
        return &index;
    index.made = true;
    std::unordered_map<int32_t, int32_t> uses;
    size_t comparisons = 0;
    for (const SelPathOutput& o : label->outputs) {
        ++uses[o.conditionNumber];
        comparisons += TextEquality(o) || NumericGroup(o) >= 0 || TextGroup(o) >= 0 ? 1 : 0;
    }
    if (comparisons < kIndexedComparisons)
        return &index;
    for (const SelPathOutput& o : label->outputs) {
        // A hit count that a comparison shares with another output would depend on their order.
        const bool own = uses[o.conditionNumber] == 1;
        if (own && TextEquality(o))
            index.equal[std::string_view(o.constant[0], static_cast<size_t>(o.constantLength[0]))].push_back(&o);
        else if (own && NumericGroup(o) >= 0)
            index.numeric[NumericGroup(o)].push_back(&o);
        else if (own && TextGroup(o) >= 0 && o.constant[0] != nullptr)
            index.text[TextGroup(o)].push_back(&o);
        else
            index.rest.push_back(&o);
    }
    auto key = [](const SelPathOutput* o) {
        return std::string_view(o->constant[0], static_cast<size_t>(o->constantLength[0]));
    };
    for (int g = 0; g < 4; ++g) {
        std::stable_sort(index.text[g].begin(), index.text[g].end(),
                         [&](const SelPathOutput* a, const SelPathOutput* b) { return key(a) < key(b); });
        for (const SelPathOutput* o : index.text[g])
            index.textKeys[g].push_back(key(o));
        index.anyText = index.anyText || !index.text[g].empty();
    }
    for (std::vector<const SelPathOutput*>& group : index.numeric)
        std::stable_sort(group.begin(), group.end(), selConstantBefore);
    index.plainNumeric = true;
    for (int g = 0; g < 4; ++g) {
        for (const SelPathOutput* o : index.numeric[g]) {
            SelLabelIndex::PlainConstant c;
            c.negative = o->compareKind == 3;
            const size_t digits = static_cast<size_t>(o->constantLength[0]);
            const char* d = o->constant[0];
            if (d == nullptr || digits < 1 || digits > 18 || (d[0] == '0' && digits > 1))
                index.plainNumeric = false;
            for (size_t i = 0; i < digits && index.plainNumeric; ++i) {
                if (d[i] < '0' || d[i] > '9')
                    index.plainNumeric = false;
                else
                    c.integer = c.integer * 10 + (d[i] - '0');
            }
            c.fraction = o->constant[1] != nullptr && o->constantLength[1] > 0;
            index.plain[g].push_back(c);
        }
    }
    index.indexed = true;
    return &index;
}

// The index made at an earlier field is found in line: this runs for every field of a named column.
inline const SelLabelIndex* LabelIndex(SelScan* s, const SelLabelMaster* label) {
    const std::vector<SelLabelMaster>& labels = s->objects->labels;
    if (s->labelIndex.size() == labels.size() && label >= labels.data() && label < labels.data() + labels.size()) {
        const SelLabelIndex& index = s->labelIndex[static_cast<size_t>(label - labels.data())];
        if (index.made)
            return &index;
    }
    return MakeLabelIndex(s, label);
}

void BuildValue(SelScan* s) {
    if (!s->value.built) {
        s->value.built = true;
        if (s->fieldEnd > s->fieldStart)
            s->value.bytes.assign(s->buf + s->recStart + s->fieldStart,
                                  static_cast<size_t>(s->fieldEnd - s->fieldStart));
    }
}

void FieldCondition(SelScan* s, const SelPathOutput& o) {
    SelCondCounter& k = s->work->counters[static_cast<size_t>(o.conditionNumber)];
    if (o.compareKind == 0) {
        selAddHit(s, o.conditionNumber);
        return;
    }
    if (k.hit > 0)
        return;
    BuildValue(s);
    if (selCompareValue(&s->value, &o))
        selAddHit(s, o.conditionNumber);
}

void HitUnheld(SelScan* s, const SelPathOutput* o) {
    if (s->work->counters[static_cast<size_t>(o->conditionNumber)].hit == 0)
        selAddHit(s, o->conditionNumber);
}

// The comparisons of texts the field's value holds, in the byte order selCompareValue uses: for
// ">" and ">=" the constants below (or at) the value, for "<" and "<=" those above (or at) it.
void TextConditions(SelScan* s, const SelLabelIndex& index) {
    const std::string_view v(s->buf + s->recStart + s->fieldStart, static_cast<size_t>(s->fieldEnd - s->fieldStart));
    for (int g = 0; g < 4; ++g) {
        const std::vector<std::string_view>& keys = index.textKeys[g];
        if (keys.empty())
            continue;
        size_t from = 0, to = keys.size();
        switch (g) {
        case 0: // value > constant
            to = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), v) - keys.begin());
            break;
        case 1: // value >= constant
            to = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), v) - keys.begin());
            break;
        case 2: // value < constant
            from = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), v) - keys.begin());
            break;
        default: // value <= constant
            from = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), v) - keys.begin());
            break;
        }
        for (size_t i = from; i < to; ++i)
            HitUnheld(s, index.text[g][i]);
    }
}

// The numeric comparisons the field's value holds: a run at the front (">", ">=") or at the back
// ("<", "<=") of each operator's ordered list.
void NumericConditions(SelScan* s, const SelLabelIndex& index) {
    // A value of at most 18 digits alone (most numeric fields) is compared as an integer, in the
    // order selNumericOrder gives, without the value cache.
    const int32_t length = s->fieldEnd - s->fieldStart;
    if (index.plainNumeric && length >= 1 && length <= 18) {
        const char* p = s->buf + s->recStart + s->fieldStart;
        int64_t value = 0;
        int32_t i = 0;
        for (; i < length && p[i] >= '0' && p[i] <= '9'; ++i)
            value = value * 10 + (p[i] - '0');
        if (i == length) {
            for (int g = 0; g < 4; ++g) {
                const std::vector<const SelPathOutput*>& group = index.numeric[g];
                const std::vector<SelLabelIndex::PlainConstant>& plain = index.plain[g];
                if (group.empty())
                    continue;
                const bool strict = g == 0 || g == 3;
                auto inFront = [&](size_t k) {
                    const SelLabelIndex::PlainConstant& c = plain[k];
                    const int order = c.negative           ? 1
                                      : value != c.integer ? (value < c.integer ? -1 : 1)
                                      : c.fraction         ? -1
                                                           : 0;
                    return strict ? order > 0 : order >= 0;
                };
                const size_t n = group.size();
                if (g < 2 ? !inFront(0) : inFront(n - 1))
                    continue;
                // The first place not in front, as partition_point finds it.
                size_t low = 0, high = n;
                while (low < high) {
                    const size_t mid = low + (high - low) / 2;
                    if (inFront(mid))
                        low = mid + 1;
                    else
                        high = mid;
                }
                if (g < 2) {
                    for (size_t k = 0; k < low; ++k)
                        HitUnheld(s, group[k]);
                } else {
                    for (size_t k = low; k < n; ++k)
                        HitUnheld(s, group[k]);
                }
            }
            return;
        }
    }
    BuildValue(s);
    if (s->value.bytes.empty())
        return;
    selParseValue(&s->value);
    if (s->value.notNumber)
        return;
    const SelValueCache& v = s->value;
    for (int g = 0; g < 4; ++g) {
        const std::vector<const SelPathOutput*>& group = index.numeric[g];
        if (group.empty())
            continue;
        // The order falls along the list: "holds > 0" (or ">= 0") is true up to a point.
        const bool strict = g == 0 || g == 3;
        auto inFront = [&](const SelPathOutput* o) {
            const int order = selNumericOrder(&v, o);
            return strict ? order > 0 : order >= 0;
        };
        // Most values hold none of a selective group: the end that would hold is tried first.
        if (g < 2 ? !inFront(group.front()) : inFront(group.back()))
            continue;
        auto edge = std::partition_point(group.begin(), group.end(), inFront);
        if (g < 2) {
            for (auto it = group.begin(); it != edge; ++it)
                HitUnheld(s, *it);
        } else {
            for (auto it = edge; it != group.end(); ++it)
                HitUnheld(s, *it);
        }
    }
}

} // namespace

void selFieldConditions(SelScan* s, const SelLabelMaster* label) {
    // Most columns are named by no comparison; the value is clear between fields.
    if (label == nullptr || label->outputs.empty())
        return;
    if (s->value.built)
        s->value.Clear();
    const SelLabelIndex* sorted = LabelIndex(s, label);
    if (sorted == nullptr || !sorted->indexed) {
        for (const SelPathOutput& o : label->outputs)
            FieldCondition(s, o);
    } else {
        const SelLabelIndex& index = *sorted;
        for (const SelPathOutput* o : index.rest)
            FieldCondition(s, *o);
        if (!index.numeric[0].empty() || !index.numeric[1].empty() || !index.numeric[2].empty() ||
            !index.numeric[3].empty())
            NumericConditions(s, index);
        // An empty value holds no comparison of texts (selCompareValue).
        if (s->fieldEnd > s->fieldStart && index.anyText)
            TextConditions(s, index);
        // The equalities a value can hold are those whose constant is the value.
        if (s->fieldEnd > s->fieldStart && !index.equal.empty()) {
            auto found = index.equal.find(std::string_view(s->buf + s->recStart + s->fieldStart,
                                                           static_cast<size_t>(s->fieldEnd - s->fieldStart)));
            if (found != index.equal.end()) {
                for (const SelPathOutput* o : found->second)
                    HitUnheld(s, o);
            }
        }
    }
    if (s->value.built)
        s->value.Clear();
}

void selClearItemList(SelScan* s) {
    s->items.clear();
    s->items.shrink_to_fit();
    s->itemNames.clear();
    s->itemNames.shrink_to_fit();
}

namespace {

// One header item (selItemListItemEndProc): name checks and its search entry.
int ItemEndProc(SelScan* s) {
    std::string name;
    if (s->fieldEnd > s->fieldStart)
        name.assign(s->buf + s->recStart + s->fieldStart, static_cast<size_t>(s->fieldEnd - s->fieldStart));
    const int32_t index = static_cast<int32_t>(s->itemNames.size());
    if (name == "_") {
        qevaAddErrTrace(s->ctx->errTrace, kCsvFormat, SEL_ERR_DEFECT, kModule, __LINE__);
        QevaLibLo_SetMessage(s->ctx, "04012", 3, s->fileName.c_str(), index + 1, qevaEngineName(s->ctx));
        return SEL_ERR_DEFECT;
    }
    for (size_t i = 0; i < name.size();) {
        int n = selGetCheckedCharLength(s->options->charCode, name.data() + i, static_cast<int32_t>(name.size() - i));
        if (n < 1 || name[i] == '\0') {
            qevaAddErrTrace(s->ctx->errTrace, kCsvFormat, SEL_ERR_DEFECT, kModule, __LINE__);
            QevaLibLo_SetMessage(s->ctx, "04000", 5, s->fileName.c_str(), s->recordNumber, static_cast<int64_t>(i),
                                 "CSV", qevaEngineName(s->ctx));
            return SEL_ERR_DEFECT;
        }
        i += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < s->itemNames.size(); ++i) {
        if (s->itemNames[i] == name) {
            qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d], An overlap is in the CSV item name. File[%s(%d)]\n",
                            SEL_ERR_DEFECT, kModule, __LINE__);
            QevaLibLo_SetMessage(s->ctx, "04010", 4, s->fileName.c_str(), static_cast<int>(i) + 1, index + 1,
                                 qevaEngineName(s->ctx));
            return SEL_ERR_DEFECT;
        }
    }
    SelCsvItem item;
    const std::vector<SelLabelMaster>& labels = s->objects->labels;
    int32_t label = selTagLookup(&s->work->judge.dict, name);
    if (label < 0 || static_cast<size_t>(label) >= labels.size())
        label = 0;
    if (!labels.empty()) {
        item.label = &labels[static_cast<size_t>(label)];
        item.keywordMask = item.label->keywordMask;
    }
    s->itemNames.push_back(std::move(name));
    s->items.push_back(item);
    return 0;
}

// selCSVHeaderEnd: the label line to the outputs by their write modes; record 1 begins.
int HeaderEnd(SelScan* s) {
    const int32_t length = s->lineEnd;
    if (length > SEL_RECORD_MAX)
        return selRecordTooLong(s);
    for (SelOutputEntry& e : s->work->outputs) {
        bool write = e.writeMode == 0;
        if (e.writeMode == 1) {
            write = true;
            if (e.fd != QEVA_STDOUT_FD) {
                struct stat st;
                if (fstat(e.fd, &st) != 0) {
                    qevaSysCallErrMsg(s->ctx, QEVA_FILE_OUTPUT, e.outPath.c_str(), QEVA_SYS_STATI64, errno);
                    return SEL_ERR_READ;
                }
                write = st.st_size == 0;
            }
        }
        if (!write)
            continue;
        int rc = qevaResultBufOut(e.fd, e.buffer, length, s->buf + s->recStart, s->ctx);
        if (rc == 0)
            rc = qevaResultBufOut(e.fd, e.buffer, static_cast<int32_t>(s->lineFeed.size()), s->lineFeed.data(), s->ctx);
        if (rc != 0) {
            qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],qevaResultBufOut error.File[%s(%d)]\n", rc, kModule, __LINE__);
            if (rc == QEVA_ERR_WRITE)
                qevaSysCallErrMsg(s->ctx, QEVA_FILE_OUTPUT,
                                  e.fd == QEVA_STDOUT_FD ? "(standard output)" : e.outPath.c_str(), QEVA_SYS_WRITE,
                                  errno);
            return rc;
        }
    }
    s->recStart = s->pos;
    s->recStartOffset = s->bufOffset + s->pos;
    s->recordNumber = 1;
    return 0;
}

// selCreateItemList: one header line. 0 after the line, 1 when the data ended with it.
int CreateItemList(SelScan* s) {
    s->fieldIndex = 0;
    for (;;) {
        int r = CSVSearchSkip(s, true);
        if (r < 0)
            return r;
        ++s->fieldIndex;
        int rc = ItemEndProc(s);
        if (rc != 0)
            return rc;
        if (r == kAfterComma)
            continue;
        rc = HeaderEnd(s);
        if (rc != 0)
            return rc;
        return r == kEndOfData ? 1 : 0;
    }
}

// selCSVRecordEnd: field count, judging and the hit line; the next record begins.
int RecordEnd(SelScan* s) {
    int rc = selJudgeRecord(s);
    if (rc != 0)
        return rc;
    if (Rel(s) == 0)
        return 0;
    if (s->fieldIndex != static_cast<int32_t>(s->items.size())) {
        if (s->schemaInUse != 0) {
            qevaAddErrTrace(s->ctx->errTrace,
                            "[ERR][%d], Number of column mismatch between the schema file and the data file. "
                            "[%s(%d)]",
                            SEL_ERR_DEFECT, kModule, __LINE__);
            QevaLibLo_SetMessage(s->ctx, "04006", 4, s->schemaName.c_str(), s->fileName.c_str(), s->recordNumber,
                                 qevaEngineName(s->ctx));
        } else {
            qevaAddErrTrace(s->ctx->errTrace,
                            "[ERR][%d], A defect is in CSV data. The number of items is not corresponding. "
                            "File[%s(%d)]\n",
                            SEL_ERR_DEFECT, kModule, __LINE__);
            QevaLibLo_SetMessage(s->ctx, "04005", 3, s->fileName.c_str(), s->recordNumber, qevaEngineName(s->ctx));
        }
        return SEL_ERR_DEFECT;
    }
    if (s->lineEnd > SEL_RECORD_MAX)
        return selRecordTooLong(s);
    rc = selWriteHits(s, s->recStart, s->lineEnd);
    if (rc != 0)
        return rc;
    selResetRecord(s);
    ++s->recordNumber;
    s->recStart = s->pos;
    s->recStartOffset = s->bufOffset + s->pos;
    return 0;
}

// The stay run of an unquoted field's state, when every byte below 0x80 that this run keeps takes
// the field's first byte there too and ',' ends the field from both states alike; otherwise NULL.
const SelStayRun* PlainFieldRun(const SelSigma& csv) {
    if (csv.states.empty() || csv.stay.size() != csv.states.size())
        return nullptr;
    const SelState& root = csv.states[csv.root];
    const uint32_t plain = root.next[static_cast<unsigned char>('a')];
    if (plain >= csv.states.size() || csv.stay[plain].count == SelStayRun::kNone)
        return nullptr;
    const SelStayRun& run = csv.stay[plain];
    for (int b = 0; b < 0x80; ++b) {
        const bool stops =
            std::find(run.bytes, run.bytes + run.count, static_cast<uint8_t>(b)) != run.bytes + run.count;
        if (!stops && root.next[b] != plain)
            return nullptr;
    }
    const uint32_t end = root.next[static_cast<unsigned char>(',')];
    if (end >= csv.states.size() || csv.states[plain].next[static_cast<unsigned char>(',')] != end)
        return nullptr;
    const int32_t o = csv.states[end].output;
    if (o < 0 || csv.outputs[static_cast<size_t>(o)].kind != kFieldEnd || csv.outputs[static_cast<size_t>(o)].next >= 0)
        return nullptr;
    return &run;
}

// A column that no keyword searches and no comparison names.
bool Passive(const SelCsvItem& item) {
    return item.keywordMask == 0 && (item.label == nullptr || item.label->outputs.empty());
}

// Passes over the unquoted fields of passive columns from the scan position that end in ','
// within whole 16-byte blocks before the buffer's end, each block's stop bytes found at once (a
// run of passive fields is mostly a few dozen bytes).
void PassPlainFields(SelScan* s, const SelStayRun& run, const std::vector<uint8_t>& passive) {
#if defined(__SSE2__)
    const int32_t itemCount = static_cast<int32_t>(passive.size());
    int32_t p = s->pos;
    int32_t f = s->fieldIndex;
    if (f >= itemCount || passive[static_cast<size_t>(f)] == 0)
        return;
    const SelStayStopBytes stop(run);
    const __m128i comma = _mm_set1_epi8(',');
    for (int32_t base = p; base + 16 <= s->len; base += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->buf + base));
        const unsigned stops = stop.Stops(v);
        const unsigned commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
        for (;;) {
            const unsigned live = stops & (~0U << (p > base ? p - base : 0));
            if (live == 0)
                break; // the field goes on past the block
            const int bit = __builtin_ctz(live);
            if (((commas >> bit) & 1) == 0) {
                s->pos = p;
                s->fieldIndex = f;
                return;
            }
            p = base + bit + 1;
            ++f;
            if (f >= itemCount || passive[static_cast<size_t>(f)] == 0) {
                s->pos = p;
                s->fieldIndex = f;
                return;
            }
        }
    }
    s->pos = p;
    s->fieldIndex = f;
#else
    (void)s;
    (void)run;
    (void)passive;
#endif
}

// The first position from p whose byte is no literal's text (selLiteral.h) or is TAB, else len.
int32_t NextTextStop(const char* buf, int32_t p, int32_t len) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    for (; p + 16 <= len; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + p));
        // Signed: bytes from 0x80 are below 0x20 too.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, comma)));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (m != 0)
            return p + __builtin_ctz(m);
    }
#endif
    for (; p < len; ++p) {
        const unsigned char c = static_cast<unsigned char>(buf[p]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == ',')
            return p;
    }
    return len;
}

// The bounds of the field from its first byte `from` to its terminator `to` (a quoted field's
// closing quote just before it), as the field automaton sets them.
void SetBounds(SelScan* s, int32_t from, int32_t to) {
    const bool quoted = s->buf[from] == '"';
    s->quoted = quoted ? 1 : 0;
    s->fieldStart = (quoted ? from + 1 : from) - s->recStart;
    s->fieldEnd = (quoted ? to - 1 : to) - s->recStart;
}

// The literals of the field whose bounds are set, found by the column's literal set; the scan as
// the keyword run leaves it.
// `stream` (may be NULL) holds the marks of the field's record.
void LiteralRun(SelScan* s, const SelLiteralSet& set, const SelRecordStream* stream, std::vector<int32_t>* found) {
    selClearWild(s);
    s->fieldState = SEL_CSV_PLAIN;
    if (s->quoted != 0)
        s->quoteAt = s->fieldEnd;
    const int32_t start = s->recStart + s->fieldStart;
    SelLiteralSet::Marks marks;
    if (stream != nullptr) {
        marks.words = stream->marks();
        marks.first = static_cast<size_t>(start - stream->markBase());
    }
    found->clear();
    set.Match(s->buf + start, static_cast<size_t>(s->fieldEnd - s->fieldStart), static_cast<size_t>(s->len - start),
              stream != nullptr ? &marks : nullptr, found);
    for (int32_t c : *found) {
        if (s->work->counters[static_cast<size_t>(c)].hit == 0)
            selAddHit(s, c);
    }
}

// The keyword runs of a field from the scan position at its first byte, by the column's mask.
int KeywordRuns(SelScan* s, uint32_t mask) {
    const int32_t start = Rel(s);
    int r = 0;
    if ((mask & 0x00FF) != 0)
        r = selKwdRunPmmCSV(s, false);
    if (r >= 0 && (mask & 0xFF00) != 0) {
        s->pos = s->recStart + start;
        r = selKwdRunPmmCSV(s, true);
    }
    return r;
}

// The field at the scan position matched by its column's literal set (selLiteral.h), when its
// bytes are literal text, its quotes are as the automaton wants them and it ends, with the LF of a
// CR LF, inside the buffer: kAfterComma or kAfterLineEnd, the scan left as the keyword run leaves
// it. -1, nothing changed, for a field that takes the automaton.
int LiteralField(SelScan* s, const SelLiteralSet& set, std::vector<int32_t>* found) {
    const char* buf = s->buf;
    const int32_t len = s->len;
    if (s->pos >= len)
        return -1;
    const bool quoted = buf[s->pos] == '"';
    const int32_t start = quoted ? s->pos + 1 : s->pos;
    int32_t end = start;
    for (int32_t p = start;;) {
        const int32_t q = NextTextStop(buf, p, len);
        if (q >= len)
            return -1;
        const char c = buf[q];
        if (c == '\t' || (quoted && (c == ',' || c == '\r' || c == '\n'))) {
            p = q + 1;
            continue;
        }
        if (quoted && (c != '"' || q + 1 >= len))
            return -1;
        if (quoted && buf[q + 1] == '"') {
            p = q + 2; // a doubled quote
            continue;
        }
        end = q;
        break;
    }
    const int32_t terminator = quoted ? end + 1 : end;
    const char t = buf[terminator];
    int32_t next = terminator + 1;
    if (t == '\r') {
        if (next >= len)
            return -1; // whether a line feed follows is not known yet
        next += buf[next] == '\n' ? 1 : 0;
    } else if (t != ',' && t != '\n') {
        return -1;
    }
    SetBounds(s, s->pos, terminator);
    LiteralRun(s, set, nullptr, found);
    s->pos = next;
    if (t == ',')
        return kAfterComma;
    s->lineEnd = terminator - s->recStart;
    return kAfterLineEnd;
}

// What a record taken whole does with each column's field.
enum ColumnRoad : uint8_t {
    kRoadPassed = 0,    // nothing: no condition names the column
    kRoadBounds = 1,    // its bounds, for the comparisons and paths of the column
    kRoadLiterals = 2,  // its literals by the column's literal set, then as kRoadBounds
    kRoadMarked = 3,    // as kRoadLiterals, from the places the record stream marked
    kRoadAutomaton = 4, // the keyword runs, then as kRoadBounds
};

// The columns of a file's records taken whole: the road of each column that is not passed.
struct WholeRecords {
    std::vector<int32_t> columns;
    std::vector<uint8_t> roads;
    std::vector<const SelLiteralSet*> literals;
    std::vector<int32_t> ends; // a record's terminators
};

// The record at the scan position taken whole, when the stream finds it plain: each named field's
// keywords and conditions as the field loop finds them, then the record's end. 0 after it; 1 when
// the field loop is to take it (nothing changed); or a negative code.
int WholeRecord(SelScan* s, SelRecordStream* stream, WholeRecords* w, std::vector<int32_t>* found) {
    const int32_t fields = static_cast<int32_t>(s->items.size());
    int32_t next = 0;
    if (!stream->Split(s->buf, s->bufOffset, s->pos, s->len, fields, w->ends.data(), &next))
        return 1;
    const int32_t start = s->pos;
    for (size_t k = 0; k < w->columns.size(); ++k) {
        const int32_t f = w->columns[k];
        const int32_t from = f == 0 ? start : w->ends[static_cast<size_t>(f - 1)] + 1; // the field's first byte
        const int32_t to = w->ends[static_cast<size_t>(f)];
        const uint8_t road = w->roads[k];
        const SelCsvItem& item = s->items[static_cast<size_t>(f)];
        s->fieldIndex = f + 1;
        s->currentLabel = item.label != nullptr ? item.label->label : 0;
        if (road == kRoadAutomaton) {
            s->pos = from;
            const int r = KeywordRuns(s, static_cast<uint32_t>(item.keywordMask));
            if (r < 0)
                return r;
        } else {
            SetBounds(s, from, to);
            if (road != kRoadBounds)
                LiteralRun(s, *w->literals[k], road == kRoadMarked ? stream : nullptr, found);
        }
        selFieldConditions(s, item.label);
        selClearWild(s);
    }
    s->fieldIndex = fields;
    s->lineEnd = w->ends[static_cast<size_t>(fields - 1)] - s->recStart;
    s->pos = next;
    return RecordEnd(s);
}

// selRunPmmCSV: every record to the end of data. 1 or a negative code.
int RunPmmCSV(SelScan* s) {
    selPrefilterSetUp(s);
    s->prefilter.cursor.reset(); // its offsets are the last file's
    const SelStayRun* plainField = PlainFieldRun(s->objects->csv);
    const int32_t itemCount = static_cast<int32_t>(s->items.size());
    std::vector<uint8_t> passive(s->items.size());
    for (size_t i = 0; i < passive.size(); ++i)
        passive[i] = Passive(s->items[i]) ? 1 : 0;
    // The columns searched by the plain automaton alone whose keywords are plain literals.
    std::vector<const SelLiteralSet*> literals(s->items.size(), nullptr);
    const SelLiteralColumns* columns = s->objects->plain.literalColumns.get();
    for (size_t i = 0; i < literals.size() && columns != nullptr && !selLiteralsByAutomaton(); ++i) {
        const SelCsvItem& item = s->items[i];
        if (item.keywordMask == 0x00FF && item.label != nullptr)
            literals[i] = columns->Of(item.label->label);
    }
    std::vector<int32_t> found; // the conditions of one field's literals
    // Records taken whole, each named column's field by its road; the first bytes of the literal
    // sets, when four at most, marked by the record stream.
    const bool whole = !s->items.empty() && !selLiteralsByAutomaton();
    std::string marked;
    for (const SelLiteralSet* set : literals) {
        for (char b : set != nullptr ? set->FirstBytes() : std::string_view())
            marked += marked.find(b) == std::string::npos ? std::string(1, b) : std::string();
    }
    if (marked.size() > SelRecordStream::kMarkedMost)
        marked.clear();
    SelRecordStream stream(marked);
    WholeRecords w;
    w.ends.resize(s->items.size() + SelRecordStream::kEndsRoom);
    for (size_t i = 0; i < s->items.size(); ++i) {
        if (passive[i] != 0)
            continue;
        const SelLiteralSet* set = literals[i];
        const std::string_view first = set != nullptr ? set->FirstBytes() : std::string_view();
        const bool markedAll = !first.empty() && std::all_of(first.begin(), first.end(), [&](char b) {
            return marked.find(b) != std::string::npos;
        });
        w.columns.push_back(static_cast<int32_t>(i));
        w.literals.push_back(set);
        w.roads.push_back(set == nullptr                   ? (s->items[i].keywordMask != 0 ? kRoadAutomaton : kRoadBounds)
                          : markedAll                      ? kRoadMarked
                                                           : kRoadLiterals);
    }
    for (;;) {
        if (s->fieldIndex == 0) {
            if (s->stopAt >= 0 && s->bufOffset + s->pos >= s->stopAt) {
                s->stoppedAt = s->bufOffset + s->pos;
                return 1;
            }
            int next = selPeek(s);
            if (next == -1)
                return 1; // a final line end adds no record
            if (next < -1)
                return next;
            if (s->prefilter.on) {
                selSkipCleanRecords(s);
                if (s->pos >= s->len)
                    continue;
            }
            if (whole) {
                const int rc = WholeRecord(s, &stream, &w, &found);
                if (rc < 0)
                    return rc;
                if (rc == 0)
                    continue;
            }
        }
        // Unquoted fields of passive columns that end in ',' within the buffer are passed over
        // here; anything else (quotes, line ends, NUL, bytes from 0x80, the buffer's end) takes
        // the field automaton below.
        if (plainField != nullptr)
            PassPlainFields(s, *plainField, passive);
        while (plainField != nullptr && s->fieldIndex < itemCount && passive[static_cast<size_t>(s->fieldIndex)] != 0) {
            const int32_t stop = selSkipStay(*plainField, s->buf, s->pos, s->len);
            if (stop >= s->len || s->buf[stop] != ',')
                break;
            ++s->fieldIndex;
            s->pos = stop + 1;
        }
        ++s->fieldIndex;
        const SelCsvItem* item = s->fieldIndex <= static_cast<int32_t>(s->items.size())
                                     ? &s->items[static_cast<size_t>(s->fieldIndex - 1)]
                                     : nullptr;
        const uint32_t mask = item != nullptr ? static_cast<uint32_t>(item->keywordMask) : 0;
        s->currentLabel = item != nullptr && item->label != nullptr ? item->label->label : 0;
        int r;
        if (mask == 0) {
            // An unquoted field that ends in ',' within the buffer is found by its stop byte; any
            // other takes the field automaton.
            const int32_t stop =
                plainField != nullptr && s->pos < s->len ? selSkipStay(*plainField, s->buf, s->pos, s->len) : s->len;
            if (stop < s->len && s->buf[stop] == ',') {
                s->quoted = 0;
                s->fieldStart = Rel(s);
                s->fieldEnd = stop - s->recStart;
                s->pos = stop + 1;
                r = kAfterComma;
            } else {
                r = CSVSearchSkip(s, false);
            }
        } else {
            const SelLiteralSet* set = literals[static_cast<size_t>(s->fieldIndex - 1)];
            r = set != nullptr ? LiteralField(s, *set, &found) : -1;
            if (r < 0)
                r = KeywordRuns(s, mask);
        }
        if (r < 0)
            return r;
        if (item != nullptr)
            selFieldConditions(s, item->label);
        selClearWild(s);
        if (r == kAfterComma)
            continue;
        int rc = RecordEnd(s);
        if (rc != 0)
            return rc;
        if (r == kEndOfData)
            return 1;
    }
}

} // namespace

int selCSVFile(SelScan* s) {
    for (SelSigma* a : {&s->objects->csv, &s->objects->plain, &s->objects->word}) {
        if (a->stay.size() != a->states.size())
            selMakeStayRuns(a, &a->stay, nullptr);
    }
    for (SelSigma* a : {&s->objects->plain, &s->objects->word}) {
        if (a->quotedStay.size() != a->states.size())
            selMakeStayRuns(a, &a->quotedStay, &InertInQuotes);
        if (a->steps.size() != a->states.size()) {
            selMakeStepInfo(a);
            MarkQuotePairs(a);
        }
        if (a->classCount == 0 || a->classNext.size() != a->states.size() * a->classCount)
            selMakeClassTable(a);
    }
    if (s->objects->plain.literalColumns == nullptr)
        s->objects->plain.literalColumns =
            selMakeLiteralColumns(s->objects->plain, *s->options, s->conditionPath, s->objects->labels.size());
    s->recordNumber = s->inputMode == SEL_MODE_WITH_SCHEMA ? 1 : 0;
    s->fieldIndex = 0;
    int rc = selGetAnalyzeData(s);
    if (rc < 0)
        return rc;
    if (rc == 1) {
        if (s->inputMode != SEL_MODE_SCHEMA)
            return 0;
        qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],The CSV schema file is empty.[%s(%d)]\n", SEL_ERR_DEFECT, kModule,
                        __LINE__);
        QevaLibLo_SetMessage(s->ctx, "04002", 3, s->schemaName.c_str(), "CSV", qevaEngineName(s->ctx));
        return SEL_ERR_DEFECT;
    }
    if (s->inputMode == SEL_MODE_SCHEMA) {
        rc = CreateItemList(s);
        if (rc < 0) {
            qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],CSV format error in the CSV schema file.[%s(%d)]\n", rc,
                            kModule, __LINE__);
            return rc;
        }
        if (rc == 0) {
            int next = selPeek(s);
            if (next < -1)
                return next;
            if (next != -1) {
                qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],There is non-header row in csv schema file.[%s(%d)]\n",
                                SEL_ERR_DEFECT, kModule, __LINE__);
                QevaLibLo_SetMessage(s->ctx, "04003", 2, s->schemaName.c_str(), qevaEngineName(s->ctx));
                return SEL_ERR_DEFECT;
            }
        }
        return 0;
    }
    if (s->inputMode == SEL_MODE_PLAIN) {
        rc = CreateItemList(s);
        if (rc < 0) {
            qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],%s error. File[%s(%d)]\n", rc, "selSelectSrh", kModule,
                            __LINE__);
            return rc;
        }
        if (rc == 1)
            return 0;
    }
    s->fieldIndex = 0;
    // Records passed over unparsed are worked out on threads by the filter itself.
    selPrefilterSetUp(s);
    rc = 0;
    if (!s->prefilter.on)
        rc = selCSVParallel(s);
    if (rc == 0)
        rc = RunPmmCSV(s);
    if (rc < 0) {
        qevaAddErrTrace(s->ctx->errTrace, "[ERR][%d],%s error. File[%s(%d)]\n", rc, "selRunPmmCSV", kModule, __LINE__);
        return rc;
    }
    return 0;
}

int selRunPmmCSV(SelScan* s) {
    return RunPmmCSV(s);
}
