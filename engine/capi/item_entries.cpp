// The control-point and data-item entry points: categories, conditions, periods, base dates, names and
// types of one object, given by a handle a document entry point handed out.
#include <cstdio>
#include <string>

#include "api_frame.h"
#include "capi/zovediza.h"
#include "mfc_string.h"
#include "objects/controlpoint.h"
#include "objects/dataitem.h"

using zovediza::Call;
using zovediza::SetText;
using zovediza::Store;

namespace {

// The period kinds GetPeriod reports that shorten the texts: months have no day, "no period" no date.
constexpr int kPeriodKindMonths = 0;
constexpr int kPeriodKindNone = 28;

// The original's "%00004d%002d%002d": the year in at least four digits, month and day in two.
std::string PeriodText(int year, int month, int day) {
    // Three ints of at most 11 characters each and the end mark need 34 bytes, so 48 hold whatever
    // the object reports and the returned length never runs past the buffer. 2009, 4, 1 gives
    // "20090401".
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return std::string(text, static_cast<size_t>(length));
}

// The base date of a control point or data item: the text checked before the handle.
template <class Object>
void SetBaseDate(Object* (Call::*lookup)(KestHandle), KestHandle handle, int32_t* status, const char* date) {
    Call call(status);
    int year = 0, month = 0, day = 0;
    // A bad date ends the call before the lookup runs, so a call with both a bad date and a bad
    // handle fails with KEST_ERROR_VALUE.
    if (!zovediza::ParseDate(date, &year, &month, &day)) {
        call.Fail(KEST_ERROR_VALUE);
        return;
    }
    // The member pointer picks Call::ControlPoint or Call::DataItem, which lets both kinds of
    // object share one body and so keep the same order of checks.
    Object* object = (call.*lookup)(handle);
    if (object != nullptr)
        call.Run([&] { object->SetBaseDate(year, month, day); });
}

} // namespace

extern "C" {

// ---- Control points ---------------------------------------------------------------------------------

void KestGetCategoryNumber(KestHandle cp, int32_t* status, int32_t selector, int32_t* count) {
    // The number is stored only after GetCategoryNumber has returned; with a null point, or when
    // the getter throws, the caller's count is not written here.
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { Store(count, point->GetCategoryNumber(selector)); });
}

// The client's order of arguments differs from the object's: locate 3, order 1, master 0 becomes
// GetCategory(0, 3, 1). All are plain integers, so the compiler would not notice a swap. The
// unnamed last argument is ignored.
void KestGetCategory(KestHandle cp, int32_t* status, int32_t locate, int32_t order, int32_t master, int32_t,
                     BSTR* category) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { SetText(category, point->GetCategory(master, locate, order).bytes()); });
}

// The key becomes a CString inside the lambda, so an exception from the conversion is raised
// within Run, like one from ReloadCategory itself.
void KestReloadCategory(KestHandle cp, int32_t* status, int32_t master, const char* key, int32_t search,
                        int32_t nonmatch, int32_t) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { point->ReloadCategory(master, CString(key), search, nonmatch); });
}

// Unlike in KestGetCategory, the arguments go to the object in the order the client gave them; the
// unnamed last one is dropped.
void KestChangeCategory(KestHandle cp, int32_t* status, const char* categories, int32_t master, int32_t display,
                        int32_t order, int32_t) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { point->ChangeCategory(CString(categories), master, display, order); });
}

void KestChangeConditionCP(KestHandle cp, int32_t* status, const char* categories, int32_t master, int32_t target) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { point->ChangeCondition(CString(categories), master, target); });
}

// Both texts are checked before the handle; a bad one calls nothing.
void KestChangePeriod(KestHandle cp, int32_t* status, int32_t condition, const char* from, const char* to, int32_t) {
    Call call(status);
    int fromYear = 0, fromMonth = 0, fromDay = 0, toYear = 0, toMonth = 0, toDay = 0;
    // The second text is parsed only when the first is good. Either failure gives the same
    // KEST_ERROR_VALUE, so the client cannot tell from the code which text was wrong.
    if (!zovediza::ParseDate(from, &fromYear, &fromMonth, &fromDay) ||
        !zovediza::ParseDate(to, &toYear, &toMonth, &toDay)) {
        call.Fail(KEST_ERROR_VALUE);
        return;
    }
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { point->ChangePeriod(condition, fromYear, fromMonth, fromDay, toYear, toMonth, toDay); });
}

void KestSetBaseDateCP(KestHandle cp, int32_t* status, const char* date) {
    SetBaseDate(&Call::ControlPoint, cp, status, date);
}

void KestGetNameCP(KestHandle cp, int32_t* status, int32_t master, BSTR* name) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { SetText(name, point->GetName(master).bytes()); });
}

void KestGetControlPointType(KestHandle cp, int32_t* status, int32_t* type) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point != nullptr)
        call.Run([&] { Store(type, point->GetControlPointType()); });
}

// With a null point the function returns before any output is written, so kind, from and to keep
// what the caller put there.
void KestGetPeriod(KestHandle cp, int32_t* status, int32_t selector, int32_t* kind, BSTR* from, BSTR* to, int32_t) {
    Call call(status);
    CControlPoint* point = call.ControlPoint(cp);
    if (point == nullptr)
        return;
    call.Run([&] {
        // The zeros stand for any part GetPeriod does not fill in, and become "0" digits in the
        // texts.
        int periodKind = 0, fromYear = 0, fromMonth = 0, fromDay = 0, toYear = 0, toMonth = 0, toDay = 0;
        point->GetPeriod(selector, &periodKind, &fromYear, &fromMonth, &fromDay, &toYear, &toMonth, &toDay);
        Store(kind, periodKind);
        // The day is blanked, not left out, so the text keeps its eight digits: April 2009 comes
        // out as "20090400".
        if (periodKind == kPeriodKindMonths)
            fromDay = toDay = 0;
        // Clearing every part makes both texts "00000000", whatever GetPeriod left in the parts.
        // The kind stored above is not changed by this.
        if (periodKind == kPeriodKindNone)
            fromYear = fromMonth = fromDay = toYear = toMonth = toDay = 0;
        // Both strings are built before either output is set, so an exception while building them
        // leaves from and to untouched, though kind is already stored.
        const std::string fromText = PeriodText(fromYear, fromMonth, fromDay);
        const std::string toText = PeriodText(toYear, toMonth, toDay);
        SetText(from, fromText);
        SetText(to, toText);
    });
}

// ---- Data items -------------------------------------------------------------------------------------

void KestSetBaseDateDI(KestHandle di, int32_t* status, const char* date) {
    SetBaseDate(&Call::DataItem, di, status, date);
}

void KestChangeConditionDI(KestHandle di, int32_t* status, int32_t kind, const char* values, int32_t listOp,
                           int32_t negation, int32_t rangeKind, int32_t op1, const char* value1, int32_t op2,
                           const char* value2, int32_t) {
    Call call(status);
    CDataItem* item = call.DataItem(di);
    if (item != nullptr)
        call.Run([&] {
            // All three texts are converted and passed on whatever kind, rangeKind and the
            // operators say; no choice among them is made here, unlike in KestGetConditionDI.
            item->ChangeCondition(kind, CString(values), listOp, negation, rangeKind, op1, CString(value1), op2,
                                  CString(value2));
        });
}

void KestGetNameDI(KestHandle di, int32_t* status, BSTR* name) {
    Call call(status);
    CDataItem* item = call.DataItem(di);
    if (item != nullptr)
        call.Run([&] { SetText(name, item->GetName().bytes()); });
}

// The six numbers are always reported, but the three texts only when kind and rangeKind call for
// them. A caller should set its BSTRs to a known value first, since one that is not named keeps
// its old content.
void KestGetConditionDI(KestHandle di, int32_t* status, int32_t* kind, BSTR* values, int32_t* listOp, int32_t* negation,
                        int32_t* rangeKind, int32_t* op1, BSTR* value1, int32_t* op2, BSTR* value2, int32_t) {
    Call call(status);
    CDataItem* item = call.DataItem(di);
    if (item == nullptr)
        return;
    call.Run([&] {
        int kindBits = 0, list = 0, negated = 0, rangeBits = 0, first = 0, second = 0;
        CString valueText, firstText, secondText;
        // The condition is read into locals first, so if GetCondition throws, none of the caller's
        // outputs has been written.
        item->GetCondition(&kindBits, &valueText, &list, &negated, &rangeBits, &first, &firstText, &second,
                           &secondText);
        Store(kind, kindBits);
        Store(listOp, list);
        Store(negation, negated);
        Store(rangeKind, rangeBits);
        Store(op1, first);
        Store(op2, second);
        // Only the texts the bits name; the others stay as the caller passed them.
        if ((kindBits & 1) != 0)
            SetText(values, valueText.bytes());
        // Range bit 1 asks for the first value, 4 for the second and 2 for both. So kind 2 with
        // range 4 sets value2 alone, kind 3 with range 2 sets all three texts, and kind 1 sets
        // only values, whatever the range bits are.
        if ((kindBits & 2) != 0) {
            if ((rangeBits & (1 | 2)) != 0)
                SetText(value1, firstText.bytes());
            if ((rangeBits & (2 | 4)) != 0)
                SetText(value2, secondText.bytes());
        }
    });
}

} // extern "C"
