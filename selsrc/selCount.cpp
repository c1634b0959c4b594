/*
 * Counts characters with a state machine that makes one table step per byte and adds the value of
 * the state it reaches. selCreateCount makes four root states, adds paths for skipped characters
 * or separators and for doubled CSV quotes, then has Complete fill the missing transitions;
 * selCountCharacters can run only on a finished automaton. root[0] stands at a character boundary,
 * and root[1] to root[3] wait for one to three more bytes. The states live in the caller's pool,
 * which must outlast the automaton.
 */
#include "selsrc/selCount.h"

#include <cstring>
#include <deque>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selComFunc.h"
#include "selsrc/selReserv.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\selCount";
constexpr int kCodeWithDigitTrail = 8;

class Builder {
public:
    Builder(SelCountAutomaton* a, QevaMemReserv* pool) : a_(a), pool_(pool) {}

    SelCountState* NewState() {
        auto* s = static_cast<SelCountState*>(selMemReserv(pool_, static_cast<int32_t>(sizeof(SelCountState))));
        if (s != nullptr) {
            // Zeroing matters: a null transition means not yet set, a null fail means not yet
            // queued, and value 0 adds nothing to the count.
            std::memset(s, 0, sizeof *s);
            ++a_->stateCount;
        }
        return s;
    }

    // Follows or creates the transition of `from` on `byte`.
    SelCountState* GoTo(SelCountState* from, unsigned char byte) {
        if (from->next[byte] == nullptr) {
            from->next[byte] = NewState();
        }
        return from->next[byte];
    }

    bool MakeRoots(int32_t code) {
        for (auto& r : a_->root) {
            r = NewState();
            if (r == nullptr) return false;
        }
        SelCountState** root = a_->root;
        // Reaching root[0] completes a character and counts 1. A three-byte character goes through
        // root[2] and root[1], which add 0, so it counts once. The transitions of root[0] itself
        // stay null until the paths have been added.
        root[0]->value = 1;
        for (int b = 0; b < 256; ++b) {
            root[1]->next[b] = root[0];
            root[2]->next[b] = root[1];
            // Three bytes left: the next byte leaves two. Code 8 reads a two-byte character unless a
            // digit follows its lead.
            bool digit = b >= '0' && b <= '9';
            root[3]->next[b] = code == kCodeWithDigitTrail ? (digit ? root[2] : root[0]) : root[2];
        }
        return true;
    }

    // Breadth-first completion in the manner of Aho and Corasick.
    void Complete(int32_t code) {
        SelCountState* root1 = a_->root[0];
        std::deque<SelCountState*> queue;
        for (int b = 0; b < 256; ++b) {
            // The lead byte has been read, so a character of length n leaves n - 1 bytes and goes
            // on at root[n - 1].
            SelCountState* byLength = a_->root[selGetByteCharLength(code, static_cast<unsigned char>(b)) - 1];
            if (root1->next[b] == nullptr) {
                root1->next[b] = byLength;
            } else if (!IsRoot(root1->next[b])) {
                root1->next[b]->fail = byLength;
                queue.push_back(root1->next[b]);
            }
        }
        while (!queue.empty()) {
            SelCountState* s = queue.front();
            queue.pop_front();
            for (int b = 0; b < 256; ++b) {
                SelCountState* child = s->next[b];
                if (child == nullptr) {
                    // The fail state was completed earlier, so its transition can be copied. If a
                    // skipped two-byte character shares only its lead with the text, the second
                    // byte follows root[1] to root[0] and the character is counted.
                    s->next[b] = s->fail->next[b];
                } else if (!IsRoot(child) && child->fail == nullptr) {
                    // The check for a null fail keeps a state from being queued twice; the quote
                    // pair leads back to a state that already has one.
                    child->fail = s->fail->next[b];
                    queue.push_back(child);
                }
            }
        }
    }

private:
    bool IsRoot(const SelCountState* s) const {
        return s == a_->root[0] || s == a_->root[1] || s == a_->root[2] || s == a_->root[3];
    }

    SelCountAutomaton* a_;
    QevaMemReserv* pool_;
};

// The pool returns null without a message of its own, so the trace line and the message are set
// here.
int PoolShort(QevaMsgContext* ctx, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr, "[ERR][%d],selMemReserv error. File[%s(%d)]\n",
                    QEVA_ERR_MEMORY, kModule, line);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

}  // namespace

extern "C" {

int selCreateCount(SelCountAutomaton* automaton, const SelOptions* options, int32_t kind, QevaMemReserv* pool,
                   QevaMsgContext* ctx) {
    std::memset(automaton, 0, sizeof *automaton);
    Builder builder(automaton, pool);
    if (!builder.MakeRoots(options->charCode)) {
        return PoolShort(ctx, __LINE__);
    }
    SelCountState* root1 = automaton->root[0];
    if (kind == SEL_COUNT_SKIP) {
        const char* skip = options->skipText;
        for (int32_t i = 0; i < options->skipLength;) {
            // Skip text is added character by character, and an invalid one as a single byte, so
            // each path ends at a character's last byte.
            int n = selGetCheckedCharLength(options->charCode, skip + i, options->skipLength - i);
            if (n < 1) n = 1;
            SelCountState* s = root1;
            for (int k = 0; k < n; ++k) {
                s = builder.GoTo(s, static_cast<unsigned char>(skip[i + k]));
                if (s == nullptr) return PoolShort(ctx, __LINE__);
            }
            s->value = 0;
            i += n;
        }
    } else {
        for (int b = 0; b < 256; ++b) {
            if (options->separate.table[b] == 1) {
                SelCountState* s = builder.GoTo(root1, static_cast<unsigned char>(b));
                if (s == nullptr) return PoolShort(ctx, __LINE__);
                s->value = SEL_COUNT_PAUSE;
            }
        }
    }
    if (options->inFileType == SEL_INPUT_CSV) {
        SelCountState* first = builder.GoTo(root1, '"');
        SelCountState* pair = first != nullptr ? builder.GoTo(first, '"') : nullptr;
        if (pair == nullptr) return PoolShort(ctx, __LINE__);
        pair->value = 1;
        // One quote adds 0 and the second adds 1, so a doubled quote counts as one character. The
        // step back to the first state makes four quotes in a row count 2.
        pair->next['"'] = first;
    }
    builder.Complete(options->charCode);
    return 0;
}

uint32_t selCountCharacters(const SelCountAutomaton* automaton, const char* bytes, int32_t length, uint32_t limit) {
    const SelCountState* s = automaton->root[0];
    uint32_t count = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Each call starts at root[0], so the bytes have to begin at a character boundary.
        s = s->next[static_cast<unsigned char>(bytes[i])];
        // A separator ends the call at once, and the characters counted before it are not
        // returned.
        if (s->value == SEL_COUNT_PAUSE) {
            return SEL_COUNT_PAUSE;
        }
        count += s->value;
        // Stopping early still tells the caller that the limit is passed: with limit 3, "abcdef"
        // without special characters returns 4.
        if (count > limit) {
            break;
        }
    }
    return count;
}

}  // extern "C"
