// The escape automaton builder (see qevaConvOut.h).
#include "qevasrc/qevaConvOut.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Builds the table that escapes output text: a root node with one link per byte value, where a
// byte that needs replacing links to a node of its own and the others link back to the root.
// ttlBuildConvOut runs the steps in order: root, replacements, completion, then the fixed error
// text, which is itself escaped through the finished table. The first failing step stops the rest,
// and everything built so far is released again.
const char kModule[] = "..\\anasrc\\com\\ttlConvOut";

struct Replacement {
    char byte;
    const char* text;
};

constexpr Replacement kCsv[] = {{'"', "\"\""}};
constexpr Replacement kXml[] = {
    {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"},
};

// Reads errno, so call it straight after the failed allocation. The line traced is this helper's
// own, which leaves the function name to tell the callers apart.
int MemoryShort(const char* function, QevaMsgContext* ctx) {
    qevaAddErrTrace(ctx ? ctx->errTrace : nullptr,
                    "[ERR][%d],%s: System call error.FuncName[malloc],errno[%d],File[%s(%d)]\n", QEVA_ERR_MEMORY,
                    function, errno, kModule, __LINE__);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return QEVA_ERR_MEMORY;
}

} // namespace

extern "C" {

int ttlInitializeOutPmm(QevaEscNode** root, QevaMsgContext* ctx) {
    *root = static_cast<QevaEscNode*>(std::calloc(1, sizeof(QevaEscNode)));
    return *root == nullptr ? MemoryShort("ttlInitializeOutPmm", ctx) : QEVA_OK;
}

int ttlMakeGoToOut(QevaEscNode* root, const char* pattern, int32_t patternLength, const char* replacement,
                   int32_t replacementLength, QevaMsgContext* ctx) {
    if (root == nullptr || pattern == nullptr || replacement == nullptr || patternLength != 1 ||
        replacementLength < 1 || replacementLength > QEVA_ESC_MAX_REPLACEMENT) {
        qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[ERR][%d],ttlMakeGoToOut: bad pattern,File[%s(%d)]\n", -1,
                        kModule, __LINE__);
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    // Plain char may be signed: byte 0xE9 would then index next at -23.
    auto b = static_cast<unsigned char>(pattern[0]);
    QevaEscNode* node = root->next[b];
    // An existing node is reused, so a second replacement for the same byte overwrites the first.
    // A link to the root counts as empty, which lets patterns be added after completion too.
    if (node == nullptr || node == root) {
        node = static_cast<QevaEscNode*>(std::calloc(1, sizeof(QevaEscNode)));
        if (node == nullptr) {
            return MemoryShort("ttlMakeGoToOut", ctx);
        }
        root->next[b] = node;
    }
    std::memcpy(node->replacement, replacement, static_cast<size_t>(replacementLength));
    node->replacementLength = replacementLength;
    return QEVA_OK;
}

int ttlCompleteOutPmm(QevaEscNode* root, QevaMsgContext* ctx) {
    if (root == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    for (QevaEscNode*& next : root->next) {
        if (next == nullptr) {
            next = root;
        }
    }
    return QEVA_OK;
}

void ttlFreeOutPmm(QevaEscNode** root) {
    if (root == nullptr || *root == nullptr) {
        return;
    }
    // Links back to the root are skipped, or the root would be freed once for each of them and
    // again below.
    for (QevaEscNode* next : (*root)->next) {
        if (next != nullptr && next != *root) {
            std::free(next);
        }
    }
    std::free(*root);
    *root = nullptr;
}

// Resets conv without freeing what it held, so pass one that owns nothing.
int ttlBuildConvOut(QevaConvOut* conv, int32_t outputKind, int32_t charCode, const char* errorString,
                    QevaMsgContext* ctx) {
    if (conv == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    *conv = QevaConvOut{};
    conv->outputKind = outputKind;
    conv->charCode = charCode;
    int rc = ttlInitializeOutPmm(&conv->automaton, ctx);
    const Replacement* table = outputKind == QEVA_OUT_XML ? kXml : kCsv;
    size_t count = outputKind == QEVA_OUT_XML ? sizeof kXml / sizeof kXml[0] : sizeof kCsv / sizeof kCsv[0];
    // Testing rc first keeps a failed root allocation from reaching ttlMakeGoToOut.
    for (size_t i = 0; rc == 0 && i < count; ++i) {
        rc = ttlMakeGoToOut(conv->automaton, &table[i].byte, 1, table[i].text,
                            static_cast<int32_t>(std::strlen(table[i].text)), ctx);
    }
    if (rc == 0) {
        rc = ttlCompleteOutPmm(conv->automaton, ctx);
    }
    if (rc == 0) {
        rc = qevaSetErrString(conv, errorString, ctx);
    }
    if (rc != 0) {
        ttlFreeConvOut(conv);
    }
    return rc;
}

void ttlFreeConvOut(QevaConvOut* conv) {
    if (conv == nullptr) {
        return;
    }
    ttlFreeOutPmm(&conv->automaton);
    std::free(conv->convBuffer);
    std::free(conv->errorText);
    *conv = QevaConvOut{};
}

} // extern "C"
