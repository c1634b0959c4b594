// The matcher is a compiler of pattern text to node program in two passes (measure, then emit)
// and a backtracking interpreter of the program with its choice points on a heap stack. Both keep
// their state in an object per call.
#include "rule_regexp.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "ar_bigendian.h"
#include "code_page.h"

namespace qv::rule {
namespace {

// Flags of a compiled piece of pattern.
constexpr int kWorst = 0;      // can match the empty string
constexpr int kHasWidth = 1;   // never matches the empty string
constexpr int kSimple = 2;     // always exactly one byte: may go under kRegStar / kRegPlus
constexpr int kStartsStar = 4; // begins with a "*" or "?" piece

// The bytes that end a literal run.
bool IsMeta(unsigned char c) {
    return c != 0 && strchr("^$.[()|?+*\\", c) != nullptr;
}
bool IsMultiplier(unsigned char c) {
    return c == '*' || c == '+' || c == '?';
}

// The lead bytes of a program's code page.
struct LeadTable {
    explicit LeadTable(const bool* lead_bytes) : lead(lead_bytes) {}
    // Length of the character at p (1 or 2); a lead byte before the NUL counts alone.
    // REQUIRES: *p is not NUL.
    size_t CharLen(const unsigned char* p) const { return lead[*p] && p[1] != 0 ? 2 : 1; }
    const bool* lead;
};

unsigned char* NextNode(unsigned char* p) {
    uint16_t offset = static_cast<uint16_t>((p[1] << 8) | p[2]);
    if (offset == 0)
        return nullptr;
    return p[0] == kRegBack ? p - offset : p + offset;
}
unsigned char* Operand(unsigned char* p) {
    return p + kRegNodeHeader;
}

// Pass 1 (code == nullptr) only counts the bytes; pass 2 writes them. Emitting functions return
// the node's place (a dummy place in pass 1, which the linking functions leave alone) or nullptr
// when the pattern does not compile.
class Compiler {
public:
    Compiler(const unsigned char* exp, const LeadTable& leads) : exp_(exp), leads_(leads) {}

    bool Measure() {
        Start(nullptr);
        Emit(kRegMagic);
        int flags;
        return Reg(false, &flags) != nullptr;
    }
    // REQUIRES: code has room for size() bytes.
    unsigned char* Generate(unsigned char* code, int* flags) {
        Start(code);
        Emit(kRegMagic);
        return Reg(false, flags) != nullptr ? code + 1 : nullptr;
    }
    size_t size() const { return size_; }

private:
    // The place of every node in pass 1.
    static inline unsigned char dummy_[kRegNodeHeader] = {kRegNothing, 0, 0};

    void Start(unsigned char* code) {
        parse_ = exp_;
        npar_ = 1;
        code_ = code;
        size_ = 0;
    }
    void Emit(unsigned char b) {
        if (code_ != nullptr)
            code_[size_] = b;
        ++size_;
    }
    unsigned char* Node(unsigned char op) {
        unsigned char* at = code_ != nullptr ? code_ + size_ : dummy_;
        Emit(op);
        Emit(0);
        Emit(0);
        return at;
    }
    // Inserts a node before `operand`, moving what follows it three bytes on.
    void Insert(unsigned char op, unsigned char* operand) {
        if (code_ == nullptr) {
            size_ += kRegNodeHeader;
            return;
        }
        unsigned char* end = code_ + size_;
        memmove(operand + kRegNodeHeader, operand, static_cast<size_t>(end - operand));
        size_ += kRegNodeHeader;
        operand[0] = op;
        operand[1] = 0;
        operand[2] = 0;
    }
    // Sets the next pointer of the last node of the chain at p to val.
    void Tail(unsigned char* p, unsigned char* val) {
        if (code_ == nullptr)
            return;
        unsigned char* scan = p;
        for (unsigned char* next; (next = NextNode(scan)) != nullptr;)
            scan = next;
        size_t offset = scan[0] == kRegBack ? static_cast<size_t>(scan - val) : static_cast<size_t>(val - scan);
        ezr::PutBigEndian16(scan + 1, static_cast<uint16_t>(offset));
    }
    // Tail on the operand of a branch; a no-op for other nodes.
    void OpTail(unsigned char* p, unsigned char* val) {
        if (code_ == nullptr || p[0] != kRegBranch)
            return;
        Tail(Operand(p), val);
    }

    // An alternation, at the top (paren false) or inside a group.
    unsigned char* Reg(bool paren, int* flagp) {
        *flagp = kHasWidth;
        unsigned char* ret = nullptr;
        int parno = 0;
        if (paren) {
            if (npar_ >= kRegisterCount)
                return nullptr;
            parno = npar_++;
            ret = Node(static_cast<unsigned char>(kRegOpen + parno));
        }
        int flags;
        unsigned char* br = Branch(&flags);
        if (br == nullptr)
            return nullptr;
        if (ret != nullptr)
            Tail(ret, br);
        else if (!paren)
            ret = br;
        if (!(flags & kHasWidth))
            *flagp &= ~kHasWidth;
        *flagp |= flags & kStartsStar;
        while (*parse_ == '|') {
            ++parse_;
            br = Branch(&flags);
            if (br == nullptr)
                return nullptr;
            Tail(ret, br);
            if (!(flags & kHasWidth))
                *flagp &= ~kHasWidth;
            *flagp |= flags & kStartsStar;
        }
        unsigned char* ender =
            Node(paren ? static_cast<unsigned char>(kRegClose + parno) : static_cast<unsigned char>(kRegEnd));
        Tail(ret, ender);
        for (br = ret; br != nullptr; br = NextNode(br))
            OpTail(br, ender);
        if (paren) {
            if (*parse_ != ')')
                return nullptr;
            ++parse_;
        } else if (*parse_ != 0) {
            return nullptr; // a ")" without its "("
        }
        return ret;
    }

    // One alternative: a branch node followed by its pieces (an empty node when it has none).
    unsigned char* Branch(int* flagp) {
        *flagp = kWorst;
        unsigned char* ret = Node(kRegBranch);
        unsigned char* chain = nullptr;
        while (*parse_ != 0 && *parse_ != '|' && *parse_ != ')') {
            int flags;
            unsigned char* latest = Piece(&flags);
            if (latest == nullptr)
                return nullptr;
            *flagp |= flags & kHasWidth;
            if (chain == nullptr)
                *flagp |= flags & kStartsStar;
            else
                Tail(chain, latest);
            chain = latest;
        }
        if (chain == nullptr)
            Node(kRegNothing);
        return ret;
    }

    unsigned char* Piece(int* flagp) {
        int flags;
        unsigned char* ret = Atom(&flags);
        if (ret == nullptr)
            return nullptr;
        unsigned char op = *parse_;
        if (!IsMultiplier(op)) {
            *flagp = flags;
            return ret;
        }
        if (!(flags & kHasWidth) && op != '?')
            return nullptr; // "*" or "+" on something that can match empty
        *flagp = op != '+' ? (kWorst | kStartsStar) : (kWorst | kHasWidth);
        if (op == '*' && (flags & kSimple)) {
            Insert(kRegStar, ret);
        } else if (op == '*') {
            // (x|) with a loop back from x to the branch: x*
            Insert(kRegBranch, ret);
            OpTail(ret, Node(kRegBack));
            OpTail(ret, ret);
            Tail(ret, Node(kRegBranch));
            Tail(ret, Node(kRegNothing));
        } else if (op == '+' && (flags & kSimple)) {
            Insert(kRegPlus, ret);
        } else if (op == '+') {
            // x(loop back to x|)
            unsigned char* next = Node(kRegBranch);
            Tail(ret, next);
            Tail(Node(kRegBack), ret);
            Tail(next, Node(kRegBranch));
            Tail(ret, Node(kRegNothing));
        } else {
            // (x|)
            Insert(kRegBranch, ret);
            Tail(ret, Node(kRegBranch));
            unsigned char* next = Node(kRegNothing);
            Tail(ret, next);
            OpTail(ret, next);
        }
        ++parse_;
        if (IsMultiplier(*parse_))
            return nullptr; // a multiplier after another
        return ret;
    }

    unsigned char* Atom(int* flagp) {
        *flagp = kWorst;
        unsigned char c = *parse_++;
        switch (c) {
        case '^':
            return Node(kRegBol);
        case '$':
            return Node(kRegEol);
        case '.':
            *flagp |= kHasWidth | kSimple;
            return Node(kRegAny);
        case '[':
            return Class(flagp);
        case '(': {
            int flags;
            unsigned char* ret = Reg(true, &flags);
            if (ret == nullptr)
                return nullptr;
            *flagp |= flags & (kHasWidth | kStartsStar);
            return ret;
        }
        case 0:
        case '|':
        case ')':
        case '?':
        case '+':
        case '*':
            return nullptr; // nothing before a multiplier, or an end where an atom must stand
        case '\\': {
            if (*parse_ == 0)
                return nullptr;
            unsigned char* ret = Node(kRegExactly);
            Emit(*parse_++);
            Emit(0);
            *flagp |= kHasWidth | kSimple;
            return ret;
        }
        default:
            --parse_;
            return Run(flagp);
        }
    }

    unsigned char* Class(int* flagp) {
        unsigned char* ret;
        if (*parse_ == '^') {
            ret = Node(kRegAnyBut);
            ++parse_;
        } else {
            ret = Node(kRegAnyOf);
        }
        if (*parse_ == ']' || *parse_ == '-')
            Emit(*parse_++);
        while (*parse_ != 0 && *parse_ != ']') {
            if (*parse_ != '-') {
                Emit(*parse_++);
                continue;
            }
            ++parse_;
            if (*parse_ == ']' || *parse_ == 0) {
                Emit('-');
                continue;
            }
            int from = parse_[-2] + 1; // the start byte was emitted as a member already
            int to = *parse_;
            if (from > to + 1)
                return nullptr;
            for (; from <= to; ++from)
                Emit(static_cast<unsigned char>(from));
            ++parse_;
        }
        Emit(0);
        if (*parse_ != ']')
            return nullptr;
        ++parse_;
        *flagp |= kHasWidth | kSimple;
        return ret;
    }

    // A literal run: whole characters up to the next special byte; when a multiplier follows a run
    // of more than one character, the last character is left for the next atom.
    unsigned char* Run(int* flagp) {
        const unsigned char* p = parse_;
        const unsigned char* last = p;
        int chars = 0;
        while (*p != 0 && !IsMeta(*p)) {
            last = p;
            p += leads_.CharLen(p);
            ++chars;
        }
        if (chars > 1 && IsMultiplier(*p))
            p = last;
        size_t len = static_cast<size_t>(p - parse_);
        *flagp |= kHasWidth;
        if (len == 1)
            *flagp |= kSimple;
        unsigned char* ret = Node(kRegExactly);
        for (; parse_ < p; ++parse_)
            Emit(*parse_);
        Emit(0);
        return ret;
    }

    const unsigned char* exp_;
    const LeadTable& leads_;
    const unsigned char* parse_ = nullptr;
    int npar_ = 1;
    unsigned char* code_ = nullptr;
    size_t size_ = 0;
};

} // namespace

namespace {

// One search: the text's line start, the registers being filled, the backtracking stack and what
// the search learned about its repeats.
//
// The backtracking keeps its choice points on a heap stack, so the depth it can follow grows with
// the text, not with the call stack. A choice point is an alternative not yet tried, a repeat
// count not yet tried, or a register value to put back when the path that set it is left; the
// registers on the current path are those of the last group boundaries it crossed.
//
// What a repeat learned stays valid for the whole search: the end of the run of bytes it accepts
// (every start inside the run ends at the same place), and the positions behind it where the rest
// of the program has failed. Failure past a try's start does not depend on that start (a line
// start can only match where nothing was consumed yet), so later tries skip those positions; this
// keeps ".*" pieces linear in the text instead of scanning the rest of the text at every start.
//
// A group under a repeat loops through a back node. Arriving at a back node at a position where
// the search has already been is pruned: the earlier arrival went on from the same place with a
// higher priority, so it has either failed already or is still being followed (an empty pass).
// This keeps "(a|b)*c" linear over many starts too; as above, positions at a try's start are
// left out.
class Matcher {
public:
    // What a search learns starts empty; the buffers themselves are the thread's, kept from one
    // search to the next, so that a search (one per filter and record) allocates nothing.
    Matcher(regexp* prog, const LeadTable& leads) : prog_(prog), leads_(leads) {
        loop_nodes_.clear();
        seen_.clear();
        memos_.clear();
    }

    // Clears the registers and matches at s; on success register 0 holds the match.
    bool Try(const unsigned char* s) {
        for (int i = 0; i < kRegisterCount; ++i) {
            prog_->startp[i] = nullptr;
            prog_->endp[i] = nullptr;
        }
        input_ = s;
        start_ = s;
        if (!Match(prog_->program.get() + 1))
            return false;
        prog_->startp[0] = reinterpret_cast<const char*>(s);
        prog_->endp[0] = reinterpret_cast<const char*>(input_);
        return true;
    }
    void set_line_start(const unsigned char* bol) { bol_ = bol; }
    void set_text(const unsigned char* text) { text_ = text; }

private:
    enum FrameKind : uint8_t { kAlternative, kCount, kCountLow, kRegister };
    // alternative: `node` is the branch to try next, `pos` the position to try it at.
    // count: `node` is the repeat, `pos` the position behind the count being tried; the frame
    // below it (count low) holds in `pos` the lowest such position. register: `node` is the slot
    // (0-9 starts, 10-19 ends), `pos` the value to put back. Sixteen bytes a frame: a group under
    // "*" leaves three of them per pass.
    struct Frame {
        const unsigned char* pos;
        uint32_t node;
        FrameKind kind;
    };
    // What one repeat node learned in this search.
    struct RepeatMemo {
        uint32_t node;
        const unsigned char* run_from = nullptr;  // from any position in [run_from, run_end] the
        const unsigned char* run_end = nullptr;   // accepted bytes end at run_end
        const unsigned char* failed_lo = nullptr; // the rest of the program fails at every
        const unsigned char* failed_hi = nullptr; // position in [failed_lo, failed_hi] (if lo set)
    };

    uint32_t Offset(const unsigned char* node) const { return static_cast<uint32_t>(node - prog_->program.get()); }
    unsigned char* At(uint32_t offset) const { return prog_->program.get() + offset; }

    // Whether the character at input_ is among the members (walked character by character; only
    // members of the same width can be equal).
    bool IsMember(const unsigned char* members, size_t len) const {
        for (const unsigned char* m = members; *m != 0;) {
            size_t mlen = leads_.CharLen(m);
            if (mlen == len && memcmp(m, input_, len) == 0)
                return true;
            m += mlen;
        }
        return false;
    }

    // The end of the bytes from `from` on that the one-byte node p accepts, each byte on its own.
    static const unsigned char* RunEnd(unsigned char* p, const unsigned char* from) {
        const unsigned char* scan = from;
        const char* operand = reinterpret_cast<const char*>(Operand(p));
        switch (p[0]) {
        case kRegAny:
            return scan + strlen(reinterpret_cast<const char*>(scan));
        case kRegExactly:
            while (*scan != 0 && *scan == static_cast<unsigned char>(operand[0]))
                ++scan;
            break;
        case kRegAnyOf:
            while (*scan != 0 && strchr(operand, *scan) != nullptr)
                ++scan;
            break;
        case kRegAnyBut:
            while (*scan != 0 && strchr(operand, *scan) == nullptr)
                ++scan;
            break;
        default:
            break;
        }
        return scan;
    }

    RepeatMemo& Memo(uint32_t node) {
        for (RepeatMemo& m : memos_)
            if (m.node == node)
                return m;
        memos_.push_back(RepeatMemo{node});
        return memos_.back();
    }

    // Notes that the rest of the program after repeat `m` fails at every position in [lo, hi];
    // positions at the try's start are left out (a line start may match there for another try).
    void NoteFailed(RepeatMemo& m, const unsigned char* lo, const unsigned char* hi) const {
        if (lo <= start_)
            lo = start_ + 1;
        if (lo > hi)
            return;
        if (m.failed_lo != nullptr && lo <= m.failed_hi + 1 && m.failed_lo <= hi + 1) {
            m.failed_lo = std::min(m.failed_lo, lo);
            m.failed_hi = std::max(m.failed_hi, hi);
        } else if (m.failed_lo == nullptr || hi - lo > m.failed_hi - m.failed_lo) {
            m.failed_lo = lo;
            m.failed_hi = hi;
        }
    }

    // Moves frame f of repeat m to the next position to try, from `from` down to low: the first
    // one where the following literal can start and that is not known to fail. False when none is
    // left; every position passed over is noted as failed.
    bool NextCount(Frame& f, const unsigned char* low, RepeatMemo& m, const unsigned char* from) {
        unsigned char* next = NextNode(At(f.node));
        unsigned char nextch = next[0] == kRegExactly ? *Operand(next) : 0;
        const unsigned char* q = from;
        for (;;) {
            if (q < low) {
                NoteFailed(m, low, from);
                return false;
            }
            if (m.failed_lo != nullptr && q > start_ && q >= m.failed_lo && q <= m.failed_hi) {
                if (m.failed_lo <= low) {
                    NoteFailed(m, low, from);
                    return false;
                }
                q = m.failed_lo - 1;
                continue;
            }
            if (nextch == 0 || *q == nextch) {
                if (q < from)
                    NoteFailed(m, q + 1, from);
                f.pos = q;
                return true;
            }
            if (q == low) {
                NoteFailed(m, low, from);
                return false;
            }
            --q;
        }
    }

    // The first live alternative from branch br on at `pos`: one whose first node is a literal
    // that cannot start there is passed over. NULL when none is left.
    static unsigned char* LiveAlternative(unsigned char* br, const unsigned char* pos) {
        for (; br != nullptr && br[0] == kRegBranch; br = NextNode(br)) {
            unsigned char* first = Operand(br);
            if (first[0] != kRegExactly || *Operand(first) == *pos)
                return br;
        }
        return nullptr;
    }

    // Whether the search has already been at back node `node` at input_; notes it if not.
    bool SeenBefore(uint32_t node) {
        size_t loop = 0;
        while (loop < loop_nodes_.size() && loop_nodes_[loop] != node)
            ++loop;
        if (loop == loop_nodes_.size()) {
            if (loop_nodes_.empty())
                text_len_ = strlen(reinterpret_cast<const char*>(text_));
            loop_nodes_.push_back(node);
            seen_.emplace_back(text_len_ / 64 + 1, 0);
        }
        size_t at = static_cast<size_t>(input_ - text_);
        uint64_t& word = seen_[loop][at / 64];
        uint64_t bit = uint64_t{1} << (at % 64);
        bool seen = (word & bit) != 0;
        word |= bit;
        return seen;
    }

    void SetRegister(int slot, const unsigned char* value) {
        const char** reg = slot < kRegisterCount ? &prog_->startp[slot] : &prog_->endp[slot - kRegisterCount];
        stack_.push_back(Frame{reinterpret_cast<const unsigned char*>(*reg), static_cast<uint32_t>(slot), kRegister});
        *reg = reinterpret_cast<const char*>(value);
    }

    // Follows the program from `scan` at input_ until the end node (true) or a node that fails
    // (false), leaving a choice point for every alternative and count not taken.
    bool Forward(unsigned char* scan) {
        while (scan != nullptr) {
            unsigned char* next = NextNode(scan);
            unsigned char op = scan[0];
            switch (op) {
            case kRegBol:
                if (input_ != bol_ || input_ != start_)
                    return false;
                break;
            case kRegEol:
                if (*input_ != 0 && *input_ != '\r' && *input_ != '\n')
                    return false;
                break;
            case kRegAny:
                if (*input_ == 0)
                    return false;
                ++input_;
                break;
            case kRegExactly: {
                const unsigned char* operand = Operand(scan);
                size_t len = strlen(reinterpret_cast<const char*>(operand));
                // strncmp stops at the text's NUL, which never equals an operand byte
                if (strncmp(reinterpret_cast<const char*>(operand), reinterpret_cast<const char*>(input_), len) != 0)
                    return false;
                input_ += len;
                break;
            }
            case kRegAnyOf:
            case kRegAnyBut: {
                if (*input_ == 0)
                    return false;
                size_t len = leads_.CharLen(input_);
                if (IsMember(Operand(scan), len) != (op == kRegAnyOf))
                    return false;
                input_ += len;
                break;
            }
            case kRegNothing:
                break;
            case kRegBack:
                if (input_ > start_ && SeenBefore(Offset(scan)))
                    return false;
                break;
            case kRegBranch: {
                if (next[0] != kRegBranch) {
                    next = Operand(scan); // a single alternative: no choice to remember
                    break;
                }
                unsigned char* first = LiveAlternative(scan, input_);
                if (first == nullptr)
                    return false;
                if (unsigned char* more = LiveAlternative(NextNode(first), input_))
                    stack_.push_back(Frame{input_, Offset(more), kAlternative});
                next = Operand(first);
                break;
            }
            case kRegStar:
            case kRegPlus: {
                // The longest count first, then shorter ones as choice points.
                RepeatMemo& m = Memo(Offset(scan));
                if (!(m.run_from != nullptr && input_ >= m.run_from && input_ <= m.run_end)) {
                    const unsigned char* end = RunEnd(Operand(scan), input_);
                    if (m.run_from != nullptr && end == m.run_end && input_ < m.run_from)
                        m.run_from = input_;
                    else if (m.run_from == nullptr || end != m.run_end) {
                        m.run_from = input_;
                        m.run_end = end;
                    }
                }
                const unsigned char* low = input_ + (op == kRegStar ? 0 : 1);
                Frame f{nullptr, Offset(scan), kCount};
                if (low > m.run_end || !NextCount(f, low, m, m.run_end))
                    return false;
                input_ = f.pos;
                stack_.push_back(Frame{low, 0, kCountLow});
                stack_.push_back(f);
                break;
            }
            case kRegEnd:
                return true;
            default:
                if (op > kRegOpen && op < kRegOpen + kRegisterCount) {
                    SetRegister(op - kRegOpen, input_);
                    break;
                }
                if (op > kRegClose && op < kRegClose + kRegisterCount) {
                    SetRegister(kRegisterCount + op - kRegClose, input_);
                    break;
                }
                return false; // not a node of ours
            }
            scan = next;
        }
        return false; // a chain without its end node
    }

    // Returns to the latest choice point, putting registers back on the way; the node to go on
    // with in *scan, input_ set. False when no choice is left.
    bool Back(unsigned char** scan) {
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            switch (f.kind) {
            case kRegister: {
                int slot = static_cast<int>(f.node);
                const char* value = reinterpret_cast<const char*>(f.pos);
                if (slot < kRegisterCount)
                    prog_->startp[slot] = value;
                else
                    prog_->endp[slot - kRegisterCount] = value;
                stack_.pop_back();
                break;
            }
            case kAlternative: {
                unsigned char* br = At(f.node);
                input_ = f.pos;
                *scan = Operand(br);
                if (unsigned char* more = LiveAlternative(NextNode(br), f.pos))
                    f.node = Offset(more);
                else
                    stack_.pop_back();
                return true;
            }
            case kCount: {
                const unsigned char* low = stack_[stack_.size() - 2].pos;
                RepeatMemo& m = Memo(f.node);
                NoteFailed(m, f.pos, f.pos);
                if (f.pos > low && NextCount(f, low, m, f.pos - 1)) {
                    input_ = f.pos;
                    *scan = NextNode(At(f.node));
                    return true;
                }
                stack_.pop_back();
                stack_.pop_back(); // its low
                break;
            }
            case kCountLow:
                stack_.pop_back(); // not reached: a count frame always lies on it
                break;
            }
        }
        return false;
    }

    // Whether the program from `scan` on matches at input_; on success input_ is the match's end.
    bool Match(unsigned char* scan) {
        stack_.clear();
        for (;;) {
            if (Forward(scan))
                return true;
            if (!Back(&scan))
                return false;
        }
    }

    regexp* prog_;
    const LeadTable& leads_;
    const unsigned char* input_ = nullptr;
    const unsigned char* start_ = nullptr; // where the current try began
    const unsigned char* bol_ = nullptr;
    const unsigned char* text_ = nullptr; // the whole text searched
    size_t text_len_ = 0;
    struct Scratch {
        std::vector<Frame> stack;
        std::vector<uint32_t> loop_nodes;        // back nodes met so far
        std::vector<std::vector<uint64_t>> seen; // per back node: positions already reached
        std::vector<RepeatMemo> memos;
    };
    static Scratch& ThreadScratch() {
        thread_local Scratch scratch;
        return scratch;
    }
    Scratch& scratch_ = ThreadScratch();
    std::vector<Frame>& stack_ = scratch_.stack;
    std::vector<uint32_t>& loop_nodes_ = scratch_.loop_nodes;
    std::vector<std::vector<uint64_t>>& seen_ = scratch_.seen;
    std::vector<RepeatMemo>& memos_ = scratch_.memos;
};

} // namespace

regexp* reg_compile(const char* exp) {
    if (exp == nullptr)
        return nullptr;
    std::unique_ptr<regexp> r(new (std::nothrow) regexp{});
    if (!r)
        return nullptr;
    r->code_page = platform::GetACP();
    for (int b = 0; b < 256; ++b)
        r->lead_bytes[b] = platform::IsDBCSLeadByteEx(r->code_page, static_cast<unsigned char>(b));
    LeadTable leads(r->lead_bytes);
    Compiler compiler(reinterpret_cast<const unsigned char*>(exp), leads);
    if (!compiler.Measure() || compiler.size() >= kRegMaxProgram)
        return nullptr;
    size_t size = compiler.size();
    r->program.reset(new (std::nothrow) unsigned char[size]);
    if (!r->program)
        return nullptr;
    int flags = 0;
    unsigned char* first = compiler.Generate(r->program.get(), &flags);
    if (first == nullptr)
        return nullptr;
    r->size = size;

    // Only one top-level alternative: its first node and its longest literal let searches skip
    // texts and positions that cannot match.
    unsigned char* scan = first;
    if (NextNode(scan)[0] == kRegEnd) {
        scan = Operand(scan);
        if (scan[0] == kRegExactly)
            r->regstart = static_cast<char>(*Operand(scan));
        if (flags & kStartsStar) {
            const unsigned char* longest = nullptr;
            size_t len = 0;
            for (; scan != nullptr; scan = NextNode(scan)) {
                if (scan[0] != kRegExactly)
                    continue;
                size_t l = strlen(reinterpret_cast<const char*>(Operand(scan)));
                if (l >= len) { // the later of two equally long literals
                    longest = Operand(scan);
                    len = l;
                }
            }
            r->regmust = reinterpret_cast<const char*>(longest);
            r->regmlen = len;
        }
    }
    return r.release();
}

namespace {

// Whether the program has one top-level alternative and it begins with a line-start node.
bool StartsAtLineStart(regexp* prog) {
    unsigned char* first = prog->program.get() + 1;
    return first[0] == kRegBranch && NextNode(first)[0] == kRegEnd && Operand(first)[0] == kRegBol;
}

// The rest of the search of a program that can match only at a line start, the text's beginning
// (at s) already tried: the same line starts as the character-by-character walk, found by looking
// for the next CR or LF. The character at a line start is stepped over first (so a CR or LF there
// is a character of its own, as in the walk), and a CR or LF found behind a lead byte is checked by
// walking to it, since it may be that lead byte's trail byte.
int SearchLineStarts(Matcher& matcher, const LeadTable& leads, const unsigned char* s) {
    if (*s == 0)
        return 0;
    const unsigned char* from = s + leads.CharLen(s); // a character boundary
    for (;;) {
        const unsigned char* q =
            reinterpret_cast<const unsigned char*>(strpbrk(reinterpret_cast<const char*>(from), "\r\n"));
        if (q == nullptr)
            return 0;
        if (q > from && leads.lead[q[-1]]) {
            const unsigned char* p = from;
            while (p < q)
                p += leads.CharLen(p);
            if (p != q) { // q was a trail byte
                from = p;
                continue;
            }
        }
        while (*q == '\r' || *q == '\n')
            ++q;
        if (*q == 0)
            return 0;
        matcher.set_line_start(q);
        if (matcher.Try(q))
            return 1;
        from = q + leads.CharLen(q);
    }
}

int Search(regexp* prog, const char* string) {
    if (prog == nullptr || string == nullptr || !prog->program || prog->size == 0 || prog->program[0] != kRegMagic)
        return 0;
    if (prog->regmust != nullptr && strstr(string, prog->regmust) == nullptr)
        return 0;
    LeadTable leads(prog->lead_bytes);
    Matcher matcher(prog, leads);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(string);
    matcher.set_line_start(s);
    matcher.set_text(s);

    if (prog->regstart != 0) {
        // Every byte that begins the leading literal, trail bytes too: a match has to begin with
        // the whole literal, so only its occurrences are tried.
        const char* literal = reinterpret_cast<const char*>(Operand(Operand(prog->program.get() + 1)));
        for (const char* p = string; (p = strstr(p, literal)) != nullptr; ++p) {
            if (matcher.Try(reinterpret_cast<const unsigned char*>(p)))
                return 1;
        }
        return 0;
    }
    // The beginning (also of an empty text), then one character on at a time; CR and LF bytes
    // are never a start and move the line start behind them.
    if (matcher.Try(s))
        return 1;
    if (StartsAtLineStart(prog))
        return SearchLineStarts(matcher, leads, s);
    while (*s != 0) {
        s += leads.CharLen(s);
        while (*s == '\r' || *s == '\n') {
            ++s;
            matcher.set_line_start(s);
        }
        if (*s == 0)
            break;
        if (matcher.Try(s))
            return 1;
    }
    return 0;
}

} // namespace

int reg_search(regexp* prog, const char* string) {
    try {
        return Search(prog, string);
    } catch (const std::bad_alloc&) {
        return 0; // no room for the choice points: the search reports no match as any fault
    }
}

void reg_free(regexp* prog) {
    delete prog;
}

const char* esv_reg_deltopdotast(const char* exp) {
    if (exp == nullptr)
        return nullptr;
    while (exp[0] == '.' && exp[1] == '*' && exp[2] != 0)
        exp += 2;
    return exp;
}

} // namespace qv::rule
