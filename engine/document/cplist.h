// What the queries of the document's two item lists share (internal to LUM_A_9000): the gate around a
// public query, the kinds of the objects offered, the copy into standard containers and the dictionary
// handles of a list's session.
#pragma once

#include <string>
#include <vector>

#include "docframe.h"
#include "engine/fwd.h"
#include "lumcarray.h"
#include "session/exception.h"

class CObArray;
class CObject;
class CUIntArray;
class CZovedizObject;

namespace lum_document::lists {

using Pointers = LUMCArray<void*, void*>;
using Kinds = LUMCArray<unsigned int, unsigned int>;

inline constexpr int kCodeParam = 38;  // KEST_ERROR_PARAM
inline constexpr int kCodeList = 49;   // KEST_ERROR_LIST
inline constexpr int kCodeTarget = 51; // KEST_ERROR_TARGET

inline constexpr char kGroupClass[] = "CQDELGroupColObject";
inline constexpr char kDataItemClass[] = "CQDELDataDetailObjectNew";
inline constexpr char kControlPointClass[] = "CQDELAdminPointObjectNew";

// How a public query throws again what its _Internal form raised.
enum class Rethrow {
    kOnServerWhenMessage, // a new exception, on the server exactly when it carries a message
    kCaughtFlag,          // a new exception with the caught on-server flag
    kItself,              // the caught exception unchanged
};

// The public form of a list query. A bound session is checked (no communication context: the
// "INVALID CALL" record and code 1) and its gate taken (busy: 81) around `body`; a list without a
// session runs `body` straight away, which refuses it with KEST_ERROR_LIST.
template <class Body>
void GatedQuery(const void* list, CZovEdizSession* session, unsigned id, const char* method, const char* className,
                Rethrow rule, Body&& body) {
    if (session == nullptr) {
        body();
        return;
    }
    DocFrame frame(list, session, id, method, className);
    frame.CheckSession();
    SessionGate gate(session);
    try {
        body();
    } catch (const CZovEdizException& caught) {
        if (rule == Rethrow::kItself)
            throw;
        throw Rewrapped(caught, rule == Rethrow::kCaughtFlag ? RewrapRule::kA : RewrapRule::kB, session, nullptr);
    }
}

// The kind of each object by its class, in order; objects of no listed class get no entry.
struct KindOfClass {
    const char* className;
    unsigned int kind;
};
void FillKinds(const Pointers& objects, const std::vector<KindOfClass>& kinds, Kinds* out);

// Copies the engine outputs into standard containers, emptied and sized first.
void CopyOut(const Pointers& children, const Kinds& kinds, std::vector<void*>* childrenOut,
             std::vector<unsigned int>* kindsOut);
// The same into the platform's arrays of the MFC forms, as platform objects.
void CopyOut(const Pointers& children, const Kinds& kinds, CObArray* childrenOut, CUIntArray* kindsOut);

// The document object a platform object of an MFC form names (null stays null). The lists offer
// document objects only: a platform object of another kind is no object of the list (KEST_ERROR_TARGET).
CZovedizObject* ListObjectOf(CObject* object);

// A failure of the list's own: a CZovEdizException with the session's server message on the server, or
// with no message when the server left none.
[[noreturn]] void RaiseWithServerMessage(CZovEdizSession* session, int code);

// The client handle and message block of a session.
void* ClientOf(CZovEdizSession* session);
CQDEDRegisterMessage* MessagesOf(CZovEdizSession* session);

} // namespace lum_document::lists
