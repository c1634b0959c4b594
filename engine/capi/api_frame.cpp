#include "api_frame.h"

#include <mutex>

#include "document/document.h"
#include "objects/controlpoint.h"
#include "objects/dataitem.h"
#include "session/session.h"

namespace zovediza {
namespace {

CZovEdizSession* kestSession = nullptr;

std::mutex lastErrorLock;
int32_t lastErrorCode = 1; // KestLastErrorCode
std::string lastMessage;   // KestLastMessage

constexpr const char* kDocumentClass = "CZovEdizDoc";
constexpr const char* kControlPointClass = "CControlPoint";
constexpr const char* kDataItemClass = "CDataItem";

// The library is loaded: the session of the process is made. A function of the loader rather than a
// namespace-scope object, so that it runs once every engine library below has made its own statics.
// (The original also registered itself with its class library here; this one has nothing to register.)
__attribute__((constructor)) void LoadLibraryState() {
    kestSession = new CZovEdizSession(0, 3);
}

// The library is unloaded: documents the client left open are deleted before the session they are
// bound to, then the session is closed and its communication context stopped.
__attribute__((destructor)) void UnloadLibraryState() {
    for (CZovEdizDoc* document : Handles().TakeDocuments())
        delete document;
    delete kestSession;
    kestSession = nullptr;
}

} // namespace

CZovEdizSession& Session() {
    return *kestSession;
}

void ResetLastCode() {
    std::lock_guard<std::mutex> lock(lastErrorLock);
    lastErrorCode = 1;
}

void SetLastCode(int32_t code) {
    std::lock_guard<std::mutex> lock(lastErrorLock);
    lastErrorCode = code;
}

void RecordException(int32_t code, std::string message) {
    std::lock_guard<std::mutex> lock(lastErrorLock);
    lastErrorCode = code;
    lastMessage = std::move(message);
}

int32_t LastCode() {
    std::lock_guard<std::mutex> lock(lastErrorLock);
    return lastErrorCode;
}

std::string LastMessage() {
    std::lock_guard<std::mutex> lock(lastErrorLock);
    return lastMessage;
}

void SetText(BSTR* result, std::string_view bytes) {
    if (result == nullptr)
        return;
    if (*result != nullptr) {
        qv::platform::SysFreeString(*result);
        *result = nullptr;
    }
    if (bytes.size() > qv::platform::kBstrMaxByteLength)
        throw std::bad_alloc();
    *result = qv::platform::SysAllocStringByteLen(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (*result == nullptr)
        throw std::bad_alloc();
}

int LeadingNumber(std::string_view field) {
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool ParseDate(const char* text, int* year, int* month, int* day) {
    const std::string_view date = text == nullptr ? std::string_view() : std::string_view(text);
    if (date.size() != 8)
        return false;
    *year = LeadingNumber(date.substr(0, 4));
    *month = LeadingNumber(date.substr(4, 2));
    *day = LeadingNumber(date.substr(6, 2));
    return true;
}

Call::Call(int32_t* status) : status_(status) {
    Begin();
}

Call::Call(int32_t* status, bool begin) : status_(status) {
    if (begin)
        Begin();
}

void Call::Begin() {
    failed_ = false;
    Store(status_, KEST_STATUS_OK);
    ResetLastCode();
}

void Call::Fail(int32_t code) {
    failed_ = true;
    Store(status_, KEST_STATUS_FAILED);
    SetLastCode(code);
}

namespace {

// The object of a handle registered as `kind`, that its document still holds (a document holds
// itself) and whose class chain names `className`; null otherwise. An object of another kind is never
// looked at: its class chain cannot name this one's class, and it may be gone. The id of an object its
// document let go is dropped.
CZovedizObject* HeldObject(KestHandle handle, HandleKind kind, const char* className) {
    if (handle == 0)
        return nullptr;
    const std::optional<HandleEntry> entry = Handles().Find(handle);
    if (!entry || entry->kind != kind)
        return nullptr;
    if (kind != HandleKind::kDocument) {
        CZovEdizDoc* document = Handles().Document(entry->document);
        const bool held =
            document != nullptr && (kind == HandleKind::kControlPoint ? document->CheckPointerOnDoc(entry->point)
                                                                      : document->CheckPointerOnDoc(entry->item));
        if (!held) {
            Handles().Remove(handle);
            return nullptr;
        }
    }
    return entry->object->IsKindOf(LUMCString(className)) != 0 ? entry->object : nullptr;
}

} // namespace

CZovEdizDoc* Call::Document(KestHandle handle, int32_t nullCode, int32_t wrongCode) {
    if (handle == 0) {
        Fail(nullCode);
        return nullptr;
    }
    CZovedizObject* object = HeldObject(handle, HandleKind::kDocument, kDocumentClass);
    if (object == nullptr) {
        Fail(wrongCode);
        return nullptr;
    }
    return static_cast<CZovEdizDoc*>(object);
}

CControlPoint* Call::ControlPoint(KestHandle handle) {
    CZovedizObject* object = HeldObject(handle, HandleKind::kControlPoint, kControlPointClass);
    if (object == nullptr) {
        Fail(1);
        return nullptr;
    }
    return static_cast<CControlPoint*>(object);
}

CDataItem* Call::DataItem(KestHandle handle) {
    CZovedizObject* object = HeldObject(handle, HandleKind::kDataItem, kDataItemClass);
    if (object == nullptr) {
        Fail(1);
        return nullptr;
    }
    return static_cast<CDataItem*>(object);
}

KestHandle HandOut(KestHandle document, CControlPoint* point) {
    return point == nullptr ? 0 : Handles().AddControlPoint(document, point);
}

KestHandle HandOut(KestHandle document, CDataItem* item) {
    return item == nullptr ? 0 : Handles().AddDataItem(document, item);
}

} // namespace zovediza
