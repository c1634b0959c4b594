// The matcher is a compiler of pattern text to node program in two passes (measure, then emit)
// and a recursive backtracking interpreter of the program. Both keep their state in an object
// per call.
#include "rule_regexp.h"

#include <string.h>

#include <new>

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

// One search: the text's line start, the registers being filled, and the depth guard.
class Matcher {
public:
    Matcher(regexp* prog, const LeadTable& leads) : prog_(prog), leads_(leads) {}

    // Clears the registers and matches at s; on success register 0 holds the match.
    bool Try(const unsigned char* s) {
        for (int i = 0; i < kRegisterCount; ++i) {
            prog_->startp[i] = nullptr;
            prog_->endp[i] = nullptr;
        }
        input_ = s;
        depth_ = 0;
        if (!Match(prog_->program.get() + 1))
            return false;
        prog_->startp[0] = reinterpret_cast<const char*>(s);
        prog_->endp[0] = reinterpret_cast<const char*>(input_);
        return true;
    }
    void set_line_start(const unsigned char* bol) { bol_ = bol; }
    // True once a try went too deep: the search then stops with "no match".
    bool gave_up() const { return gave_up_; }

private:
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

    // Bytes from input_ that the one-byte node p accepts, each byte on its own.
    size_t Repeat(unsigned char* p) const {
        const unsigned char* scan = input_;
        const char* operand = reinterpret_cast<const char*>(Operand(p));
        switch (p[0]) {
        case kRegAny:
            return strlen(reinterpret_cast<const char*>(scan));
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
        return static_cast<size_t>(scan - input_);
    }

    // Whether the program from `scan` on matches at input_; on failure input_ is undefined and
    // the caller puts it back.
    bool Match(unsigned char* scan) {
        if (gave_up_)
            return false;
        if (++depth_ > kRegMaxDepth) {
            gave_up_ = true;
            return false;
        }
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};

        while (scan != nullptr) {
            unsigned char* next = NextNode(scan);
            unsigned char op = scan[0];
            switch (op) {
            case kRegBol:
                if (input_ != bol_)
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
            case kRegBack:
                break;
            case kRegBranch: {
                if (next[0] != kRegBranch) {
                    next = Operand(scan); // a single alternative: no choice to remember
                    break;
                }
                for (; scan != nullptr && scan[0] == kRegBranch; scan = NextNode(scan)) {
                    const unsigned char* save = input_;
                    if (Match(Operand(scan)))
                        return true;
                    input_ = save;
                }
                return false;
            }
            case kRegStar:
            case kRegPlus: {
                // Count the accepted bytes, then try the rest from the longest count down,
                // skipping counts where the following literal cannot start.
                unsigned char nextch = next[0] == kRegExactly ? *Operand(next) : 0;
                size_t min = op == kRegStar ? 0 : 1;
                const unsigned char* save = input_;
                size_t count = Repeat(Operand(scan));
                while (count >= min) {
                    input_ = save + count;
                    if ((nextch == 0 || *input_ == nextch) && Match(next))
                        return true;
                    if (count-- == 0)
                        break;
                }
                return false;
            }
            case kRegEnd:
                return true;
            default:
                if (op > kRegOpen && op < kRegOpen + kRegisterCount) {
                    int no = op - kRegOpen;
                    const unsigned char* save = input_;
                    if (!Match(next))
                        return false;
                    if (prog_->startp[no] == nullptr)
                        prog_->startp[no] = reinterpret_cast<const char*>(save);
                    return true;
                }
                if (op > kRegClose && op < kRegClose + kRegisterCount) {
                    int no = op - kRegClose;
                    const unsigned char* save = input_;
                    if (!Match(next))
                        return false;
                    if (prog_->endp[no] == nullptr)
                        prog_->endp[no] = reinterpret_cast<const char*>(save);
                    return true;
                }
                return false; // not a node of ours
            }
            scan = next;
        }
        return false; // a chain without its end node
    }

    regexp* prog_;
    const LeadTable& leads_;
    const unsigned char* input_ = nullptr;
    const unsigned char* bol_ = nullptr;
    int depth_ = 0;
    bool gave_up_ = false;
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

int reg_search(regexp* prog, const char* string) {
    if (prog == nullptr || string == nullptr || !prog->program || prog->size == 0 || prog->program[0] != kRegMagic)
        return 0;
    if (prog->regmust != nullptr && strstr(string, prog->regmust) == nullptr)
        return 0;
    LeadTable leads(prog->lead_bytes);
    Matcher matcher(prog, leads);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(string);
    matcher.set_line_start(s);

    if (prog->regstart != 0) {
        // Every byte that holds the leading byte, trail bytes too.
        for (const char* p = string; (p = strchr(p, prog->regstart)) != nullptr; ++p) {
            if (matcher.Try(reinterpret_cast<const unsigned char*>(p)))
                return 1;
            if (matcher.gave_up())
                return 0;
        }
        return 0;
    }
    // The beginning (also of an empty text), then one character on at a time; CR and LF bytes
    // are never a start and move the line start behind them.
    if (matcher.Try(s))
        return 1;
    while (*s != 0 && !matcher.gave_up()) {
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
