// What every entry point of the scripting API shares: the process-wide session and last error, the
// status protocol, the handle checks and the text results.
//
//   void KestGetFieldNumber(KestHandle doc, int32_t* status, int32_t* count) {
//       zovediza::Call call(status);                 // status 0, last code 1
//       CZovEdizDoc* document = call.Document(doc);  // null: status 1 and the code already set
//       if (document != nullptr)
//           call.Run([&] { zovediza::Store(count, document->GetFieldNumber()); });
//   }
//
// Run catches what the engine raises: a CZovEdizException becomes the last message and code, anything
// else (memory running out) code 1 with an empty message; the status becomes 1 either way. No exception
// leaves an entry point: it would cross into a host that knows nothing of C++.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "capi/zovediza.h"
#include "handle_table.h"
#include "session/exception.h"

class CControlPoint;
class CDataItem;
class CZovEdizDoc;
class CZovEdizSession;

namespace zovediza {

// KestSession, constructed with (0, 3) when the library is loaded.
CZovEdizSession& Session();

// The last error: code and message are one record, each change of it made whole under one lock.
void ResetLastCode();                                    // code := 1, the message kept
void SetLastCode(int32_t code);                          // code only: the errors found by the entry points
void RecordException(int32_t code, std::string message); // code and message: the caught exceptions
int32_t LastCode();
std::string LastMessage();

// Stores through a caller's pointer; a null pointer takes nothing.
template <class T, class V> void Store(T* out, V value) {
    if (out != nullptr)
        *out = static_cast<T>(value);
}

// The text result: the caller's old BSTR freed, a new one made of the bytes as they are. Raises
// std::bad_alloc when the memory cannot be had. A null result pointer takes nothing.
void SetText(BSTR* result, std::string_view bytes);

// "YYYYMMDD" of exactly 8 bytes into its numbers (leading digits of each field; none give 0).
bool ParseDate(const char* text, int* year, int* month, int* day);
// The decimal value of the leading digits of `field`; 0 when it starts with none.
int LeadingNumber(std::string_view field);

class Call {
public:
    // Status 0, last code 1.
    explicit Call(int32_t* status);
    // A call whose status and code are set later (KestChangeCurrentMonth checks its text first).
    Call(int32_t* status, bool begin);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void Begin();
    // Status 1 with `code` (the message unchanged).
    void Fail(int32_t code);
    void SetStatus(int32_t status) { Store(status_, status); }
    bool Failed() const { return failed_; }

    // The handle checks. Null when the check failed, with status 1 and the code set: documents 11 for
    // a null handle (or `nullCode`), 1 otherwise (or `wrongCode`); control points and data items 1.
    CZovEdizDoc* Document(KestHandle handle, int32_t nullCode = KEST_ERROR_CATALOG, int32_t wrongCode = 1);
    CControlPoint* ControlPoint(KestHandle handle);
    CDataItem* DataItem(KestHandle handle);

    // Runs the engine call; false when it raised (status 1, the last error recorded).
    template <class Body> bool Run(Body&& body) {
        try {
            body();
            return true;
        } catch (const CZovEdizException& e) {
            RecordException(e.GetReturnCode(), e.GetErrorMessage().bytes());
        } catch (const std::exception&) {
            // Memory ran out, or a library below failed in a way it has no code for.
            RecordException(1, std::string());
        } catch (...) {
            RecordException(1, std::string());
        }
        failed_ = true;
        Store(status_, KEST_STATUS_FAILED);
        return false;
    }

private:
    int32_t* status_;
    bool failed_ = false;
};

// Runs the engine call of an entry point without a status (the closes): a failure is recorded as the
// last error, and nothing leaves the entry point.
template <class Body> void RunUnchecked(Body&& body) {
    int32_t ignored = 0;
    Call call(&ignored, false);
    call.Run(body);
}

// The id of an object a document gave out (0 for null).
KestHandle HandOut(KestHandle document, CControlPoint* point);
KestHandle HandOut(KestHandle document, CDataItem* item);

} // namespace zovediza
