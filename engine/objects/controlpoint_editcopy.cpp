// CControlPoint: the editing copy that a client changes and then commits or drops.
//
// The control point remembers the copies it handed out until they come back. A pointer it did not hand
// out, one already ended, or the control point itself is refused before it is read: assigning from it
// would copy garbage and deleting it would free a live object, or free one twice.
#include <algorithm>
#include <map>
#include <mutex>

#include "callframe.h"
#include "controlpoint_internal.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "session/exception.h"

namespace {

constexpr int kCodeParam = 38;

// Owner -> the copies it handed out that have not come back.
std::mutex& CopiesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::multimap<const CControlPoint*, CControlPoint*>& Copies() {
    static std::multimap<const CControlPoint*, CControlPoint*> copies;
    return copies;
}

void Remember(const CControlPoint* owner, CControlPoint* copy) {
    const std::lock_guard<std::mutex> lock(CopiesMutex());
    Copies().emplace(owner, copy);
}

// Removes the entry and answers whether there was one.
bool TakeBack(const CControlPoint* owner, CControlPoint* copy) {
    const std::lock_guard<std::mutex> lock(CopiesMutex());
    auto [first, last] = Copies().equal_range(owner);
    const auto found = std::find_if(first, last, [&](const auto& entry) { return entry.second == copy; });
    if (found == last)
        return false;
    Copies().erase(found);
    return true;
}

// A new object of the implementation class of `point`, bound to its session and document.
CQDELAdminPointObjectNew* NewOfSameClass(CControlPoint& point) {
    CZovEdizSession* session = point.GetSession();
    CQDELAdminPointObjectNew* copy = nullptr;
    if (point.IsKindOf(LUMCString("CQDELTimeTemplateObjectNew")) != 0)
        copy = new CQDELTimeTemplateObjectNew(session);
    else if (point.IsKindOf(LUMCString("CQDELTimePointObjectNew")) != 0)
        copy = new CQDELTimePointObjectNew(session);
    else
        copy = new CQDELAdminPointObjectNew(session);
    copy->SetDocument(point.GetDocument());
    return copy;
}

} // namespace

namespace lumo {

void ForgetEditingCopies(const CControlPoint* owner) {
    const std::lock_guard<std::mutex> lock(CopiesMutex());
    Copies().erase(owner);
}

} // namespace lumo

CControlPoint* CControlPoint::StartEditSpecification() {
    lumo::ApiFrame frame(this, lumo::kCpStartEditSpecification);
    frame.Enter("%s", "");
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    if (self == nullptr)
        throw lumo::Refusal(kCodeParam); // only the implementation classes can be copied
    CQDELAdminPointObjectNew* copy = NewOfSameClass(*this);
    *copy = *self; // the implementation's virtual assignment
    Remember(this, copy);
    frame.Exit("return p:%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(copy)));
    return copy;
}

void CControlPoint::EndEditSpecification(CControlPoint* copy, bool commit) {
    lumo::ApiFrame frame(this, lumo::kCpEndEditSpecification);
    frame.Enter("%s", "");
    if (copy == nullptr) {
        frame.Error("%s", "null pointer received.");
        throw lumo::Refusal(kCodeParam);
    }
    if (copy == this || !TakeBack(this, copy))
        throw lumo::Refusal(kCodeParam);
    if (commit) {
        auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
        auto* source = dynamic_cast<CQDELAdminPointObjectNew*>(copy);
        if (self != nullptr && source != nullptr)
            *self = *source;
    }
    delete copy;
    frame.Exit("%s", "");
}
