// Unregistration of one search expression, or of all of them (QueryNo 0).
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"
#include "selsrc/selContext.h"

namespace {

constexpr const char* kModule = "..\\selsrc\\com\\xmorv_DeleteQuerySelect";

// kErrQueryNumber covers both a number out of range and a number whose slot is empty.
enum : int { kErrQueryNumber = -87, kErrReferred = -90 };

int Refuse(SelectContext* c, int code, const char* trace, const char* id, int32_t number, int line) {
    qevaAddErrTrace(c->msg.errTrace, trace, code, kModule, line);
    QevaLibLo_SetMessage(&c->msg, id, 2, number, qevaEngineName(&c->msg));
    return selFail(c, code);
}

// 1 when some registered expression refers to expression n ("%n").
bool Referred(const SelQuerySet& set, int32_t n) {
    for (const SelQuery* q = set.first; q != nullptr; q = q->next) {
        for (const SelFormula& f : q->logic.formulas) {
            for (const SelFormulaItem& item : f.items) {
                // A reference is stored as the negated expression number: when expression 3 is to
                // be deleted, an item with value -3 blocks it.
                if (item.kind == SEL_ITEM_FORMULA && item.value == -n)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

extern "C" int xmorv_DeleteQuerySelect(SelectContext* c, int32_t QueryNo) {
    if (c == nullptr)
        return QEVA_ERR_GENERAL;
    qevaClearErrTrace(&c->msg);
    int rc = selCheckInitialized(c, "[ERR][%d],Extraction library information is non-initialization. File[%s(%d)]\n",
                                 kModule, __LINE__);
    if (rc != 0)
        return rc;
    // Together with the negative check and the zero case below, this keeps QueryNo within 1 to
    // SEL_QUERY_MAX before it indexes the slots, where expression 1 sits in slot 0.
    if (QueryNo > SEL_QUERY_MAX)
        return Refuse(c, kErrQueryNumber,
                      "[ERR][%d],A search-style number is list of sentence structure analysis information maximum "
                      "excess. File[%s(%d)]\n",
                      "05005", QueryNo, __LINE__);
    if (QueryNo < 0)
        return Refuse(c, kErrQueryNumber, "[ERR][%d],Search-style number 0 is less than it. File[%s(%d)]\n", "05005",
                      QueryNo, __LINE__);
    SelQuerySet& set = c->queries;
    // No reference check is needed here, since referring and referred expressions go together. The
    // memory total and the standard output mark live outside the set and are cleared separately.
    if (QueryNo == 0) {
        selResetQuerySet(&set);
        c->queryMemory = 0;
        c->stdoutMark = 0;
        return 0;
    }
    SelQuery* q = set.slots[QueryNo - 1];
    if (q == nullptr)
        return Refuse(c, kErrQueryNumber,
                      "[ERR][%d],The sentence structure analysis information that I was going to delete is NULL. "
                      "File[%s(%d)]\n",
                      "05005", QueryNo, __LINE__);
    // Deleting an expression that another still names would leave that formula pointing at an
    // empty slot.
    if (Referred(set, QueryNo))
        return Refuse(c, kErrReferred, "[ERR][%d],An object type is used with other searches type. File[%s(%d)]\n",
                      "05006", QueryNo, __LINE__);
    // The expression leaves the set while it still exists, and its share is computed from it
    // before the delete. The subtraction mirrors the addition made at registration.
    selUnregisterQuery(&set, q);
    c->queryMemory -= selQueryShare(q);
    // Needs no test of q: registration lets a standard output expression exist only alone, so if
    // the mark is set it belongs to q, and otherwise it is already 0.
    c->stdoutMark = 0;
    delete q;
    return 0;
}
