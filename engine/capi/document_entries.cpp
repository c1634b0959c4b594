// The document entry points: catalogs opened on the session of the process, their execution, results,
// current month, pages and period kind, their control points and data items, saved results and files.
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "api_frame.h"
#include "capi/zovediza.h"
#include "document/document.h"
#include "lumctime.h"
#include "mfc_string.h"
#include "mfc_time.h"
#include "session/session.h"

using zovediza::Call;
using zovediza::SetText;
using zovediza::Store;

namespace {

// The document mode of SaveDocument: the current catalog version.
constexpr int kCurrentDocumentVersion = 1;
// The item check of LoadDocument.
constexpr int kLoadItemCheck = 1;
// The text mode GetRecordData is given: a blank, which the document reads as "trimmed" (only 16 keeps
// the fields untrimmed); the fields are joined by TAB.
constexpr int kRecordTextMode = ' ';
// The fixed last arguments of SaveData: no output limit, no record number, style 1.
constexpr int kNoOutputLimit = 0;
constexpr unsigned int kNoRecordNumber = 0;
constexpr int kSaveStyle = 1;

// One field of the output kind word and the values it may take.
struct KindField {
    int32_t mask;
    int32_t accepted[9];
    int count;
};
// In the order they are tested; the first refused field refuses the word.
constexpr KindField kKindFields[] = {
    {0x000F, {0, 1, 2, 3, 4, 7, 8, 9, 15}, 9}, // output kind
    {0x00F0, {0x00, 0x10, 0x20}, 3},           // sub-kind
    {0x0F00, {0x000, 0x100, 0x200}, 3},        // page mode
    {0x3000, {0x0000, 0x1000, 0x2000}, 3},     // first extra conversion flag
    {0xC000, {0x0000, 0x4000, 0x8000}, 3},     // second extra conversion flag
};

bool KindWordAccepted(int32_t word) {
    for (const KindField& field : kKindFields) {
        bool accepted = false;
        for (int i = 0; i < field.count; ++i)
            accepted = accepted || (word & field.mask) == field.accepted[i];
        if (!accepted)
            return false;
    }
    return true;
}

// The time of local 12:00:00 on day 1 of a "YYYYMM" month, when the engine's 32-bit time can hold it.
bool MonthTime(const char* text, int32_t* seconds) {
    const std::string_view month = text == nullptr ? std::string_view() : std::string_view(text);
    if (month.size() != 6)
        return false;
    const int year = zovediza::LeadingNumber(month.substr(0, 4));
    const int number = zovediza::LeadingNumber(month.substr(4, 2));
    if (year < 1900 || number < 1 || number > 12)
        return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = number - 1;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1) || time < std::numeric_limits<int32_t>::min() ||
        time > std::numeric_limits<int32_t>::max())
        return false;
    *seconds = static_cast<int32_t>(time);
    return true;
}

// "%Y%m%d%H%M%S" of a time in local time; empty when it cannot be converted or formatted.
std::string LocalTimeText(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return {};
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text, length);
}

// Removes a control point or data item from its document; its id goes with it.
template <class Object, class Remove>
void RemoveItem(Object* (Call::*lookup)(KestHandle), Remove remove, KestHandle doc, KestHandle handle,
                int32_t* status) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document == nullptr)
        return;
    Object* object = (call.*lookup)(handle);
    if (object == nullptr)
        return;
    if (call.Run([&] { remove(*document, object); }))
        zovediza::Handles().Remove(handle);
}

// The lookups that hand out an object of the document: a handle for what the document found, 0 when
// the call failed.
template <class Find> KestHandle HandOutFound(KestHandle doc, int32_t* status, Find find) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    KestHandle handle = 0;
    if (document != nullptr)
        call.Run([&] { handle = zovediza::HandOut(doc, find(*document)); });
    return call.Failed() ? 0 : handle;
}

} // namespace

extern "C" {

KestHandle KestOpenCatalog(int32_t* status, const char* path) {
    Call call(status);
    std::unique_ptr<CZovEdizDoc> document;
    if (!call.Run([&] { document = std::make_unique<CZovEdizDoc>(); })) {
        call.Fail(KEST_ERROR_OPEN);
        return 0;
    }
    // A document that did not load whole is deleted, never handed out.
    if (!call.Run([&] {
            document->SetSession(&zovediza::Session());
            document->LoadDocument(CString(path), kLoadItemCheck);
        }))
        return 0;
    KestHandle handle = 0;
    if (!call.Run([&] { handle = zovediza::Handles().AddDocument(document.get()); }))
        return 0;
    document.release();
    return handle;
}

void KestSaveCatalog(KestHandle doc, int32_t* status, const char* path) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc, KEST_ERROR_SAVE, KEST_ERROR_SAVE);
    if (document != nullptr)
        call.Run([&] { document->SaveDocument(CString(path), kCurrentDocumentVersion); });
}

// No status: a null or foreign handle does nothing, and a failure of the close is left as the last
// error. The document's ids and those of its objects are gone first, whatever the close does.
void KestCloseCatalog(KestHandle doc) {
    CZovEdizDoc* document = zovediza::Handles().Document(doc);
    if (document == nullptr || document->IsKindOf(LUMCString("CZovEdizDoc")) == 0)
        return;
    zovediza::Handles().RemoveDocument(doc);
    zovediza::RunUnchecked([&] { document->Close(); });
    delete document;
}

void KestGetCatalogInfo(KestHandle doc, int32_t* status, BSTR* title, int32_t* reserved1, int32_t* reserved2,
                        BSTR* creator, BSTR* time, BSTR* server, int32_t* timeSpan) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document == nullptr)
        return;
    call.Run([&] {
        SetText(title, document->GetTitle().bytes());
        Store(reserved1, 0);
        Store(reserved2, 0);
        SetText(creator, document->GetCreator().bytes());
        SetText(time, LocalTimeText(document->GetTime().GetTime()));
        SetText(server, document->GetServer().bytes());
        // The low 32 bits: the seconds as the document stores them.
        Store(timeSpan, static_cast<int32_t>(static_cast<uint32_t>(document->GetTimeSpan().GetTotalSeconds())));
    });
}

void KestExecuteCatalog(KestHandle doc, int32_t* status, int32_t* recordCount, int32_t mode, int32_t) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { document->Execute(recordCount, mode); });
}

void KestInvalidateExecution(KestHandle doc, int32_t* status) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { document->InvalidateExecution(); });
}

void KestDownLoadData(KestHandle doc, int32_t* status, int32_t count, int32_t* downloaded) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document == nullptr)
        return;
    int records = 0;
    if (!call.Run([&] { records = document->DownLoadData(count); }))
        return;
    Store(downloaded, records);
    if (records == 0) {
        call.SetStatus(KEST_STATUS_NO_RECORD);
        zovediza::SetLastCode(2);
    }
}

void KestTerminateDL(KestHandle doc, int32_t* status) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { document->TerminateDownLoading(); });
}

void KestGetFieldNumber(KestHandle doc, int32_t* status, int32_t* count) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(count, document->GetFieldNumber()); });
}

void KestGetRecordNumber(KestHandle doc, int32_t* status, int32_t* count) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(count, document->GetRecordNumber()); });
}

void KestGetRecordData(KestHandle doc, int32_t* status, int32_t record, int32_t, BSTR* data) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document == nullptr)
        return;
    call.Run([&] {
        std::string text;
        document->GetRecordData(record, &text, kRecordTextMode);
        SetText(data, text);
    });
}

void KestSaveData(KestHandle doc, int32_t* status, const char* path, int32_t kind, int32_t categoryOption) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document == nullptr)
        return;
    if (!KindWordAccepted(kind)) {
        call.Fail(KEST_ERROR_SAVEDATA);
        return;
    }
    const int first = (kind & 0x3000) == 0x1000 ? 1 : 2;
    const int second = (kind & 0xC000) == 0x4000 ? 1 : 2;
    const int pageMode = kind & 0x0F00;
    call.Run([&] {
        document->SaveData(CString(path), kind, categoryOption, first, second, pageMode, kNoOutputLimit,
                           kNoRecordNumber, kSaveStyle);
    });
}

void KestChangeCurrentMonth(KestHandle doc, int32_t* status, const char* month) {
    Call call(status, false);
    int32_t seconds = 0;
    // The text is checked before anything else, the handle included.
    if (!MonthTime(month, &seconds)) {
        call.Fail(KEST_ERROR_VALUE);
        return;
    }
    call.Begin();
    CZovEdizDoc* document = call.Document(doc);
    if (document == nullptr)
        return;
    call.Run([&] {
        LUMCTime time(seconds);
        document->ChangeCurrentMonth(time);
    });
}

void KestGetDocPageNumber(KestHandle doc, int32_t* status, int32_t* count) {
    Store(count, 0);
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(count, document->GetDocPageNumber()); });
}

void KestGetActiveDocPage(KestHandle doc, int32_t* status, int32_t* page) {
    Store(page, 0);
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(page, document->GetActiveDocPage()); });
}

void KestSetActiveDocPage(KestHandle doc, int32_t* status, int32_t page) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { document->SetActiveDocPage(page); });
}

void KestChangePeriodKind(KestHandle doc, int32_t* status, int32_t kind) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { document->ChangePeriodKind(kind); });
}

KestHandle KestGetControlPointForTimeSpan(KestHandle doc, int32_t* status) {
    return HandOutFound(doc, status, [&](CZovEdizDoc& document) { return document.GetControlPointForTimeSpan(); });
}

void KestGetControlPointNumber(KestHandle doc, int32_t* status, int32_t location, int32_t* count) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(count, document->GetControlPointNumber(location)); });
}

void KestGetDataItemNumber(KestHandle doc, int32_t* status, int32_t location, int32_t* count) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(count, document->GetDataItemNumber(location)); });
}

KestHandle KestGetControlPoint(KestHandle doc, int32_t* status, const char* name, int32_t location, int32_t index) {
    return HandOutFound(
        doc, status, [&](CZovEdizDoc& document) { return document.GetControlPoint(CString(name), location, index); });
}

KestHandle KestGetControlPoint2(KestHandle doc, int32_t* status, int32_t location, int32_t index) {
    return HandOutFound(doc, status, [&](CZovEdizDoc& document) { return document.GetControlPoint2(location, index); });
}

// The name comes after the location here, unlike KestGetControlPoint.
KestHandle KestGetDataItem(KestHandle doc, int32_t* status, int32_t location, const char* name, int32_t index,
                           int32_t) {
    return HandOutFound(doc, status,
                        [&](CZovEdizDoc& document) { return document.GetDataItem(CString(name), location, index); });
}

KestHandle KestGetDataItem2(KestHandle doc, int32_t* status, int32_t location, int32_t index) {
    return HandOutFound(doc, status, [&](CZovEdizDoc& document) { return document.GetDataItem2(location, index); });
}

void KestGetMasterKind(KestHandle doc, int32_t* status, int32_t location, int32_t index, int32_t* kind) {
    Call call(status);
    CZovEdizDoc* document = call.Document(doc);
    if (document != nullptr)
        call.Run([&] { Store(kind, document->GetMasterKind(location, index)); });
}

// The item handles are checked like every other: only an object some open document holds is passed on,
// and the document it is passed to reports one it does not hold itself.
void KestRemoveControlPoint(KestHandle doc, KestHandle cp, int32_t* status) {
    RemoveItem(
        &Call::ControlPoint, [](CZovEdizDoc& document, CControlPoint* point) { document.RemoveControlPoint(point); },
        doc, cp, status);
}

void KestRemoveDataItem(KestHandle doc, KestHandle di, int32_t* status) {
    // Mode 0: an item that an expression item uses is refused by the document.
    RemoveItem(
        &Call::DataItem, [](CZovEdizDoc& document, CDataItem* item) { document.RemoveDataItem(item, 0); }, doc, di,
        status);
}

} // extern "C"
