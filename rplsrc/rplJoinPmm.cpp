// Token automata of a join run (see rplJoinPmm.h).
#include "rplsrc/rplJoinPmm.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "anasrc/t_make_pmm.h"
#include "qevasrc/qevaConvOut.h"
#include "anasrc/ttlFormulaInfo.h"
#include "anasrc/ttlKrmPmm.h"
#include "anasrc/ttlSigma.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// Builds the automata a join run reads and writes with, by passing the run's settings to the
// shared ttl builders. The CSV and XML token automata and the output conversion go into the
// context's JoinWork, while a path automaton goes into the JoinKarama the caller supplies. The
// entry points don't depend on one another, but the context's work must exist before any of them
// runs. Each returns 0 or the failing call's code.
constexpr const char* kModule = "..\\rplsrc\\com\\rplJoinPmm";

// Hands rc back unchanged so a caller can trace and return in one statement; line is a parameter
// because __LINE__ in here would name this helper.
int BuildTrace(ReplaceContext* c, int rc, const char* step, int line) {
    qevaAddErrTrace(c->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", rc, step, kModule, line);
    return rc;
}

// The vectors paths, kinds and items run in parallel, indexed by the path number that an output of
// the automaton carries. The paths point into the elementIds of list and into recordNode without
// copying, so those vectors must not change while the paths are read.
int MakeKarama(const JoinItemList* list, const std::vector<int32_t>* recordNode, JoinKarama* k, ReplaceContext* c) {
    *k = JoinKarama{};
    if (list != nullptr) {
        for (size_t i = 0; i < list->items.size(); ++i) {
            const JoinItemDef& item = list->items[i];
            if (item.usage == 0)
                continue; // an item the run does not use gets no output
            k->paths.push_back(
                PathEntry{static_cast<int32_t>(item.elementIds.size()), const_cast<int32_t*>(item.elementIds.data())});
            k->kinds.push_back(item.usage);
            // Keeps the index in the full list, as skipped items shift the path numbers: usages 1,
            // 0, 3 give items 0, 2.
            k->items.push_back(static_cast<int32_t>(i));
        }
    }
    if (recordNode != nullptr && !recordNode->empty()) {
        k->paths.push_back(
            PathEntry{static_cast<int32_t>(recordNode->size()), const_cast<int32_t*>(recordNode->data())});
        k->kinds.push_back(RPL_PATH_RECORD_NODE);
        // No item belongs to the record node; XmlFinish stores a value only for an index of 0 or
        // more.
        k->items.push_back(-1);
    }
    PathTable table{static_cast<int32_t>(k->paths.size()), static_cast<int32_t>(k->paths.size()), k->paths.data()};
    const auto tagCount = static_cast<int32_t>(c->settings.elementNames.size());
    int rc = ttlXmlMakeKarama(table.count, &table, &k->automaton, tagCount, &c->work->pathPool, &c->msg);
    return rc != 0
               ? BuildTrace(c, rc, recordNode != nullptr ? "rplKrmJnodeOutput error" : "rplKrmMakeGoTo error", __LINE__)
               : 0;
}

} // namespace

int rplMakeCsvAutomaton(ReplaceContext* context) {
    JoinWork* w = context->work.get();
    int rc = ttlMakeCsvAutomaton(&w->csv, context->settings.characterCode, &w->tokenPool, &context->msg);
    if (rc != 0)
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplMakeCsvAutomaton error,File[%s(%d)]\n", rc, kModule,
                        __LINE__);
    return rc;
}

int rplMakeOutSigma(ReplaceContext* context) {
    JoinWork* w = context->work.get();
    int rc = ttlBuildConvOut(&w->conv, QEVA_OUT_CSV, context->settings.characterCode, context->settings.errorTextValue,
                             &context->msg);
    if (rc != 0) {
        qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],rplMakeOutSigma error,File[%s(%d)]\n", rc, kModule, __LINE__);
        return rc;
    }
    // The buffer only ever grows; one that is already large enough is kept.
    if (w->conv.convBufferSize >= RPL_CONV_BUFFER_SIZE)
        return 0;
    auto* buffer = static_cast<char*>(std::realloc(w->conv.convBuffer, RPL_CONV_BUFFER_SIZE));
    if (buffer == nullptr)
        return qevaMemoryShortMsg(&context->msg, "realloc", errno, kModule, __LINE__);
    // Stored only after the null check, since a failed realloc leaves the old block allocated and
    // conv must still point to it.
    w->conv.convBuffer = buffer;
    w->conv.convBufferSize = RPL_CONV_BUFFER_SIZE;
    return 0;
}

int rplMakeSigma(ReplaceContext* context) {
    JoinWork* w = context->work.get();
    const std::vector<std::string>& names = context->settings.elementNames;
    // The element-name table as the builder's tag table: ids 1 up to the count - 1, in order.
    std::vector<TagHashEntry> entries(names.size() > 1 ? names.size() - 1 : 0);
    TagHashTable tags{};
    // One above the highest id: five names, the unused one at index 0 included, give ids 1 to 4
    // and a counter of 5.
    tags.idCounter = static_cast<int32_t>(entries.size()) + 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = const_cast<char*>(names[i + 1].c_str());
        entries[i].length = static_cast<int32_t>(names[i + 1].size());
        entries[i].id = static_cast<int32_t>(i + 1);
        // These links stay valid because entries got its full size at construction and never
        // reallocates.
        entries[i].nextReg = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    tags.first = entries.empty() ? nullptr : &entries.front();
    tags.last = entries.empty() ? nullptr : &entries.back();
    QevaMsgContext* ctx = &context->msg;
    int rc = ttlInitializePmm(&w->sigma, context->settings.characterCode, &w->tokenPool, ctx);
    if (rc == 0)
        rc = ttlEnterControlCode(&w->sigma, &w->tokenPool, ctx);
    if (rc == 0)
        rc = ttlEnterDefault(&w->sigma, &w->tokenPool, ctx);
    if (rc == 0)
        rc = ttlEnterSrhTag(&w->sigma, &tags, &w->tokenPool, ctx);
    // Completion comes last, after every token is entered; an earlier failure skips all later
    // steps and keeps its code.
    if (rc == 0)
        rc = ttlCompletePmm(&w->sigma, &w->tokenPool, ctx);
    return rc != 0 ? BuildTrace(context, rc, "rplMakeSigma error", __LINE__) : 0;
}

int rplMstMakeKarama(const JoinItemList* list, JoinKarama* karama, ReplaceContext* context) {
    return MakeKarama(list, nullptr, karama, context);
}

// The record node's address is never null, so an empty recordNodeIds is what leaves its path out.
int rplJnlMakeKarama(const JoinItemList* list, JoinKarama* karama, ReplaceContext* context) {
    return MakeKarama(list, &context->settings.recordNodeIds, karama, context);
}
