// CControlPoint: the categories of a control point as clients see them. Counting and reading them by
// kind and position, showing, hiding and moving one by label (a change of places goes on to the same
// control point on the document's other pages), putting one in or out of the condition, the order
// kind, the condition text, and the trim of trailing double-byte blanks with which labels typed by a
// user are compared.
//
// Everything here works on the implementation's lists through the virtual operations (places, flags,
// display columns) and never asks the server. Each refusal is thrown before anything is stored.
//
// Places are 32-bit values read as signed: 0, 1, 2 ... for the shown categories, -1 and -2 for the two
// kinds of hidden one. They are compared as 64-bit numbers, so that no step of a move wraps.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "callframe.h"
#include "controlpoint_category_support.h"
#include "controlpoint_internal.h"
#include "document/document.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/controlpoint.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "code_page.h"

namespace lumo::categories {

CQDELDisprayColObjectNew* ChosenColumn(CControlPoint& point, int master) {
    if (master != 0 && master != 1)
        return nullptr;
    const unsigned type = point.GetType();
    if (master == 1 && type != 3)
        return nullptr;
    CControlPoint::PtrList columns;
    point.GetDispray(&columns, 0);
    for (int i = 0; i < columns.GetSize(); ++i) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(i));
        if (column == nullptr)
            continue;
        const unsigned kind = column->GetType();
        if (master == 1 ? kind == 1 : (kind == 2 || (kind == 1 && type == 4)))
            return column;
    }
    return nullptr;
}

void CopyToAllPages(CControlPoint& point) {
    if (CZovEdizDoc* document = point.GetDocument())
        document->CopyToAllPage_Row(&point);
}

} // namespace lumo::categories

namespace {

using namespace lumo::categories;
using lumo::Refusal;
using IdList = CControlPoint::IdList;
using WordList = CControlPoint::WordList;
using TextList = CControlPoint::TextList;

constexpr std::int64_t kHidden1 = -1;
constexpr std::int64_t kHidden2 = -2;
constexpr int kConditionTextLimit = 1024;
constexpr unsigned char kWideBlank[] = {0x81, 0x40}; // the double-byte blank of code page 932

// locate: which categories a position counts.
constexpr int kLocateShown = 0;
constexpr int kLocateHidden1 = 1;
constexpr int kLocateHidden2 = 2;
constexpr int kLocateInCondition = 3;
constexpr int kLocateOutOfCondition = 4;

// disp: where ChangeCategory puts a category.
constexpr int kDispShow = 0;
constexpr int kDispHide1 = 1;
constexpr int kDispHide2 = 2;

// target: ChangeCondition's change.
constexpr int kTargetIn = 3;
constexpr int kTargetOut = 4;

std::int64_t SignedPlace(unsigned long stored) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored));
}
bool IsHidden(std::int64_t place) {
    return place == kHidden1 || place == kHidden2;
}

std::vector<std::int64_t> PlacesOf(CControlPoint& point) {
    IdList stored;
    point.GetCatePos(&stored);
    std::vector<std::int64_t> places;
    places.reserve(static_cast<std::size_t>(stored.GetSize()));
    for (int i = 0; i < stored.GetSize(); ++i)
        places.push_back(SignedPlace(stored.GetAt(i)));
    return places;
}

std::vector<unsigned short> FlagsOf(CControlPoint& point) {
    WordList stored;
    point.GetCondPos(&stored);
    return std::vector<unsigned short>(stored.begin(), stored.end());
}

// `text` without its trailing double-byte blanks. The walk steps over every double-byte character
// whole by the code page's lead-byte test, so the trail byte 0x81 of a character such as 0x95 0x81 is
// never taken for the start of a blank; a one-byte blank ends the trimmed zone.
std::string_view TrimmedBytes(std::string_view text) {
    const std::uint32_t codePage = qv::platform::GetACP();
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t step = qv::platform::NextCharA(codePage, text.data() + at, text.size() - at);
        if (step == 0) // an embedded NUL is a character of its own
            step = 1;
        const bool wideBlank = step == 2 && static_cast<unsigned char>(text[at]) == kWideBlank[0] &&
                               static_cast<unsigned char>(text[at + 1]) == kWideBlank[1];
        at += step;
        if (!wideBlank)
            kept = at;
    }
    return text.substr(0, kept);
}

// The index of the category whose label in `column` equals `text`, compared trimmed or exactly; the
// last match when `last` is set, else the first. -1 when none.
int FindCategory(CQDELDisprayColObjectNew& column, std::size_t count, const LUMCString& text, bool trimmed,
                 bool last) {
    const TextList& labels = column.GetLabel();
    const std::string_view wanted = trimmed ? TrimmedBytes(text.bytes()) : std::string_view(text.bytes());
    const std::size_t n = std::min(count, static_cast<std::size_t>(labels.GetSize()));
    int found = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& label = labels.GetAt(static_cast<int>(i)).bytes();
        if ((trimmed ? TrimmedBytes(label) : std::string_view(label)) == wanted) {
            found = static_cast<int>(i);
            if (!last)
                break;
        }
    }
    return found;
}

// The category that answers (locate, order), or -1: locate 3 and 4 count the categories in and out
// of the condition, 1 and 2 the hidden ones of each kind (from 0, in category order); locate 0 takes
// the first category shown at place `order`.
int Locate(const std::vector<std::int64_t>& places, const std::vector<unsigned short>& flags, int locate, int order) {
    const auto nth = [order](const auto& list, auto matches) {
        int seen = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (matches(list[i]) && seen++ == order)
                return static_cast<int>(i);
        return -1;
    };
    switch (locate) {
    case kLocateInCondition:
        return nth(flags, [](unsigned short f) { return f == 1; });
    case kLocateOutOfCondition:
        return nth(flags, [](unsigned short f) { return f == 0; });
    case kLocateHidden1:
        return nth(places, [](std::int64_t p) { return p == kHidden1; });
    case kLocateHidden2:
        return nth(places, [](std::int64_t p) { return p == kHidden2; });
    case kLocateShown:
        for (std::size_t i = 0; i < places.size(); ++i)
            if (!IsHidden(places[i]) && places[i] == order)
                return static_cast<int>(i);
        return -1;
    default:
        return -1;
    }
}

// The first category at `place` moves by `by` (nothing when none holds it).
void MoveFirstAt(std::vector<std::int64_t>& places, std::int64_t place, std::int64_t by) {
    const auto at = std::find(places.begin(), places.end(), place);
    if (at != places.end())
        *at += by;
}

// An order below 0 for a shown category, or a disp other than 0, 1 and 2, would turn other
// categories' places into the hidden markers: refused before anything changes.
void CheckPlaceArguments(int disp, int order) {
    if (disp < kDispShow || disp > kDispHide2 || (disp == kDispShow && order < 0))
        throw Refusal(kErrorParam);
}

IdList StoredPlaces(const std::vector<std::int64_t>& places) {
    IdList stored;
    for (const std::int64_t place : places)
        stored.Add(static_cast<unsigned long>(static_cast<std::uint32_t>(place)));
    return stored;
}

} // namespace

// ---- Counting and reading ---------------------------------------------------------------------------

int CControlPoint::GetCategoryNumber(int locate) {
    lumo::ApiFrame frame(this, lumo::kCpGetCategoryNumber);
    frame.Enter("locate:%d", locate);
    frame.ClearServerMessage();
    if (WithoutCategories(GetType()))
        throw Refusal(kErrorType);
    if (GetCateIDNum() == 0) {
        frame.Exit("%s", "return 0(no category)");
        return 0;
    }
    int count = 0;
    if (locate == kLocateInCondition || locate == kLocateOutOfCondition) {
        const unsigned short wanted = locate == kLocateInCondition ? 1 : 0;
        for (const unsigned short flag : FlagsOf(*this))
            count += flag == wanted ? 1 : 0;
    } else if (locate >= kLocateShown && locate <= kLocateHidden2) {
        if (GetSortAuto() != 0) {
            frame.Exit("%s", "return 0(GetSortAuto() TRUE)");
            return 0;
        }
        for (const std::int64_t place : PlacesOf(*this))
            if (locate == kLocateShown ? !IsHidden(place) : place == (locate == kLocateHidden1 ? kHidden1 : kHidden2))
                ++count;
    }
    frame.Exit("return value:%d", count);
    return count;
}

void CControlPoint::GetCategory(int master, int locate, int order, std::string* out) {
    lumo::ApiFrame frame(this, lumo::kCpGetCategory);
    frame.Enter("master:%d locate:%d order:%d", master, locate, order);
    frame.ClearServerMessage();
    if (WithoutCategories(GetType()))
        throw Refusal(kErrorType);
    if (GetCateIDNum() == 0)
        throw Refusal(kErrorCategory);
    if (out == nullptr)
        throw Refusal(kErrorParam);
    out->clear();
    CQDELDisprayColObjectNew* column = ChosenColumn(*this, master);
    if (column == nullptr)
        throw Refusal(kErrorCategory);
    const bool byPlace = locate >= kLocateShown && locate <= kLocateHidden2;
    if (byPlace && GetSortAuto() != 0)
        throw Refusal(kErrorCategory);
    const int found = Locate(PlacesOf(*this), FlagsOf(*this), locate, order);
    if (found < 0)
        throw Refusal(kErrorCategory);
    LUMCString label;
    column->GetLabel(found, &label);
    *out = label.bytes();
    const char* form = !byPlace ? "r1 category:%s" : locate == kLocateShown ? "r3 category:%s" : "r2 category:%s";
    frame.Exit(form, out->c_str());
}

CString CControlPoint::GetCategory(int master, int locate, int order) {
    LUMO_DUMP_SCOPE("CControlPoint::GetCategory(MFC)");
    std::string label;
    GetCategory(master, locate, order, &label);
    return CString(label.data(), static_cast<int>(label.size()));
}

void CControlPoint::GetCategory2(int master, int locate, int order, std::string* out) {
    LUMO_DUMP_SCOPE("CControlPoint::GetCategory2");
    if (out == nullptr)
        throw Refusal(kErrorParam);
    LUMCString label;
    GetCategory2(master, locate, order, &label);
    *out = label.bytes();
}

int CControlPoint::GetLoadedCategoryNumber() {
    lumo::ApiFrame frame(this, lumo::kCpGetLoadedCategoryNumber);
    frame.Enter("%s", "");
    if (WithoutCategories(GetType()))
        throw Refusal(kErrorType);
    const int count = static_cast<int>(GetCateIDNum());
    frame.Exit("loaded catenum : %d", count);
    return count;
}

// ---- Places -------------------------------------------------------------------------------------------

// The shown categories keep the places 0 .. n-1: whatever moves in, the others make room, and whatever
// moves out, the ones behind it close up.
void CControlPoint::ChangeCategory(const LUMCString& categories, int master, int disp, int order) {
    lumo::ApiFrame frame(this, lumo::kCpChangeCategory);
    frame.Enter("category:%s master:%d disp:%d order:%d", static_cast<const char*>(categories), master, disp, order);
    frame.ClearServerMessage();
    const unsigned type = GetType();
    if (WithoutCategories(type) || type == 5)
        throw Refusal(kErrorType);
    CheckPlaceArguments(disp, order);
    if (GetCateIDNum() == 0 || GetSortAuto() != 0)
        throw Refusal(kErrorNonMatch);
    std::vector<std::int64_t> places = PlacesOf(*this);
    if (places.empty())
        throw Refusal(kErrorNonMatch);
    CQDELDisprayColObjectNew* column = ChosenColumn(*this, master);
    if (column == nullptr)
        throw Refusal(kErrorNonMatch);
    const int match = FindCategory(*column, places.size(), categories, true, true);
    if (match < 0)
        throw Refusal(kErrorNonMatch);

    std::int64_t maxPos = -1;
    for (const std::int64_t place : places)
        if (!IsHidden(place))
            maxPos = std::max(maxPos, place);
    const std::int64_t found = places[static_cast<std::size_t>(match)];
    std::int64_t target = order;
    if (disp == kDispShow && IsHidden(found)) {
        target = maxPos == -1 ? 0 : std::min<std::int64_t>(order, maxPos + 1);
        for (std::int64_t p = maxPos; p >= target; --p)
            MoveFirstAt(places, p, +1);
    } else if (disp == kDispShow) {
        target = std::min<std::int64_t>(order, maxPos);
        if (target == found) {
            frame.Exit("%s", "Change to same place");
            return;
        }
        if (target < found)
            for (std::int64_t p = found - 1; p >= target; --p)
                MoveFirstAt(places, p, +1);
        else
            for (std::int64_t p = found + 1; p <= target; ++p)
                MoveFirstAt(places, p, -1);
    } else if (!IsHidden(found)) {
        for (std::int64_t p = found + 1; p <= maxPos; ++p)
            MoveFirstAt(places, p, -1);
    }
    places[static_cast<std::size_t>(match)] = disp == kDispShow ? target : disp == kDispHide1 ? kHidden1 : kHidden2;

    IdList stored = StoredPlaces(places);
    SetCategoryInfo(stored);
    CopyToAllPages(*this);
    frame.Exit("%s", "");
}

void CControlPoint::ChangeCategory(const CString& categories, int master, int disp, int order) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCategory(MFC)");
    ChangeCategory(MfcToLumc(categories), master, disp, order);
}

void CControlPoint::ChangeCategory(const char* categories, int master, int disp, int order) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCategory");
    ChangeCategory(LUMCString(categories), master, disp, order);
}

// The exact-label form: the implementation moves the category; the other pages follow even when the
// place stayed as it was.
void CControlPoint::ChangeCategory2(const LUMCString& category, int master, int disp, int order) {
    lumo::ApiFrame frame(this, lumo::kCpChangeCategory2);
    frame.Enter("category:%s master:%d disp:%d order:%d", static_cast<const char*>(category), master, disp, order);
    CheckPlaceArguments(disp, order);
    ChangeCategory2Inside(category, master, disp, order, true);
    CopyToAllPages(*this);
    frame.Exit("%s", "");
}

void CControlPoint::ChangeCategory2(const CString& category, int master, int disp, int order) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCategory2(MFC)");
    ChangeCategory2(MfcToLumc(category), master, disp, order);
}

void CControlPoint::ChangeCategory2(const char* category, int master, int disp, int order) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCategory2");
    ChangeCategory2(LUMCString(category), master, disp, order);
}

// Each name gets its own place and nothing else moves; the lists must be of one length (the second and
// third are not read otherwise). A name that matches nothing stops the run with the names before it
// changed, and nothing is copied to the other pages.
void CControlPoint::SetChangedCategory(int master, std::vector<std::string>* names, std::vector<int>* first,
                                       std::vector<int>* second, std::vector<int>* disps, std::vector<int>* orders) {
    lumo::ApiFrame frame(this, lumo::kCpSetChangedCategory);
    frame.Enter("%s", "");
    if (names == nullptr || first == nullptr || second == nullptr || disps == nullptr || orders == nullptr)
        throw Refusal(kErrorParam);
    const std::size_t n = names->size();
    if (first->size() != n || second->size() != n || disps->size() != n || orders->size() != n)
        throw Refusal(kErrorParam);
    for (std::size_t i = 0; i < n; ++i)
        ChangeCategory2Inside(LUMCString((*names)[i]), master, (*disps)[i], (*orders)[i], false);
    CopyToAllPages(*this);
    frame.Exit("%s", "");
}

// ---- Conditions ---------------------------------------------------------------------------------------

void CControlPoint::ChangeCondition(const LUMCString& categories, int master, int target) {
    lumo::ApiFrame frame(this, lumo::kCpChangeCondition);
    frame.Enter("category:%s master:%d target:%d", static_cast<const char*>(categories), master, target);
    frame.ClearServerMessage();
    if (WithoutCategories(GetType()))
        throw Refusal(kErrorType);
    if (GetCateIDNum() == 0)
        throw Refusal(kErrorNonMatch);
    WordList flags;
    GetCondPos(&flags);
    if (flags.GetSize() == 0)
        throw Refusal(kErrorNonMatch);
    CQDELDisprayColObjectNew* column = ChosenColumn(*this, master);
    if (column == nullptr)
        throw Refusal(kErrorNonMatch);
    const int match = FindCategory(*column, static_cast<std::size_t>(flags.GetSize()), categories, true, false);
    if (match < 0)
        throw Refusal(kErrorNonMatch);
    if (target == kTargetIn)
        flags.SetAt(match, 1);
    else if (target == kTargetOut)
        flags.SetAt(match, 0);
    SetCondInfo(flags);
    frame.Exit("%s", "");
}

void CControlPoint::ChangeCondition(const CString& categories, int master, int target) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCondition(MFC)");
    ChangeCondition(MfcToLumc(categories), master, target);
}

void CControlPoint::ChangeCondition(const char* categories, int master, int target) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCondition");
    ChangeCondition(LUMCString(categories), master, target);
}

void CControlPoint::ChangeCondition2(const LUMCString& category, int master, int target) {
    lumo::ApiFrame frame(this, lumo::kCpChangeCondition2);
    frame.Enter("category:%s master:%d target:%d", static_cast<const char*>(category), master, target);
    ChangeCondition2Inside(category, master, target);
    frame.Exit("%s", "");
}

void CControlPoint::ChangeCondition2(const CString& category, int master, int target) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCondition2(MFC)");
    ChangeCondition2(MfcToLumc(category), master, target);
}

void CControlPoint::ChangeCondition2(const char* category, int master, int target) {
    LUMO_DUMP_SCOPE("CControlPoint::ChangeCondition2");
    ChangeCondition2(LUMCString(category), master, target);
}

// ---- Order kind, trim, condition text -------------------------------------------------------------------

// Only master-type, type-4 and type-1 points (public types 1 to 3) have an order of their own.
void CControlPoint::GetCategoryOrderKind(int* kind) {
    LUMO_DUMP_SCOPE("CControlPoint::GetCategoryOrderKind");
    const unsigned long type = lumo::ControlPointTypeOf(GetType());
    if (type < 1 || type > 3)
        throw Refusal(kErrorType);
    if (kind == nullptr)
        throw Refusal(kErrorParam);
    *kind = GetSortAuto() != 0 ? 2 : 1;
}

void CControlPoint::SetCategoryOrderKind(int kind) {
    LUMO_DUMP_SCOPE("CControlPoint::SetCategoryOrderKind");
    const unsigned long type = lumo::ControlPointTypeOf(GetType());
    if (type < 1 || type > 3)
        throw Refusal(kErrorType);
    if (kind != 1 && kind != 2)
        throw Refusal(kErrorParam);
    SetSortAuto(kind == 2 ? 1 : 0);
}

LUMCString CControlPoint::TrimWbyteBlank(const LUMCString& text) {
    LUMO_DUMP_SCOPE("CControlPoint::TrimWbyteBlank");
    return LUMCString(std::string(TrimmedBytes(text.bytes())));
}

// A point without a column of the master's kind has no condition to show: the empty text.
void CControlPoint::GetConditionString(int master, std::string* out) {
    lumo::ApiFrame frame(this, lumo::kCpGetConditionString);
    frame.Enter("master=%d", master);
    if ((master != 0 && master != 1) || out == nullptr)
        throw Refusal(kErrorParam);
    const unsigned type = GetType();
    if (master == 1 && type != 3)
        throw Refusal(kErrorType);
    out->clear();
    LUMCString text;
    if (CQDELDisprayColObjectNew* column = ChosenColumn(*this, master)) {
        auto* timeColumn = type == 6 ? dynamic_cast<CQDELDisplayTimeObjectNew*>(column) : nullptr;
        if (timeColumn != nullptr)
            timeColumn->GetFootString(&text, kConditionTextLimit, false);
        else
            column->GetFootString(&text, kConditionTextLimit, false);
    }
    *out = text.bytes();
    frame.Exit("Condition=%s", out->c_str());
}
