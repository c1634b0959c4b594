// CControlPoint: the names of the display columns, the display format and the total line, the heading
// and route headings, the creation of the display columns, enabling a route, and the IN and CASE options.
#include <cstdint>
#include <string>
#include <vector>

#include "callframe.h"
#include "code_page.h"
#include "controlpoint_internal.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "objects/adminpoint.h"
#include "objects/closeobject.h"
#include "objects/controlpoint.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/docpage.h"
#include "objects/timepoint.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

constexpr int kCodeType = 19;
constexpr int kCodeParam = 38;
constexpr int kCodeNoDisplayColumns = 89;
// Counted in bytes, not characters: 33 two-byte characters make 66 bytes and are refused.
constexpr std::size_t kNameLimit = 64;
constexpr unsigned short kMasterDicType = 3;
constexpr unsigned short kKindMasterColumn = 1;
constexpr unsigned short kKindOrdinaryColumn = 2;
// Stored as a column's width in place of a byte count. GetDisplayFormat reports it as kind 1 and
// SetDisplayFormat writes it for kind 1.
constexpr unsigned long kAutomaticWidth = 0xFFFFFFFFUL;
constexpr std::int32_t kOptionServerVersion = 40300000;
// Recorded in the session when a column fails the point's check; the different values tell which
// display method was running.
constexpr int kDisplayTypeCheckError = 0x37004000;
constexpr int kDisplayFormatCheckError = 0x37002000;

// The vector holds plain pointers and owns none of the columns. An entry can be null as far as
// this function is concerned, so ColumnOf and SetDisplayType test before use.
std::vector<CQDELDisprayColObjectNew*> Columns(CControlPoint& point) {
    CControlPoint::PtrList list;
    point.GetDispray(&list, 0);
    std::vector<CQDELDisprayColObjectNew*> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(static_cast<CQDELDisprayColObjectNew*>(list.GetAt(i)));
    return out;
}

// Master 1: the first master column; master 0: the first ordinary column, or the first master column
// of a dictionary type 4 point; any other master: none.
CQDELDisprayColObjectNew* ColumnOf(CControlPoint& point, int master) {
    unsigned short kind = 0;
    if (master == 1)
        kind = kKindMasterColumn;
    else if (master == 0)
        kind = point.GetType() == 4 ? kKindMasterColumn : kKindOrdinaryColumn;
    for (CQDELDisprayColObjectNew* column : Columns(point))
        if (column != nullptr && column->GetType() == kind)
            return column;
    return nullptr;
}

// Restricts master 1 and nothing else. A master of 5 passes here and finds no column later:
// GetName then falls back to the point's heading, SetName refuses with 38.
void CheckMasterOnMasterType(CControlPoint& point, int master) {
    if (master == 1 && point.GetType() != kMasterDicType)
        throw lumo::Refusal(kCodeType);
}

// Master 0 always, master 1 only for control-point type 1.
void CheckDisplayMaster(CControlPoint& point, int master) {
    if (master != 0 && !(master == 1 && point.GetControlPointType() == 1))
        throw lumo::Refusal(kCodeParam);
}

// Every display column must pass the point's own check; a failure is recorded as `errorCode`.
std::vector<CQDELDisprayColObjectNew*> CheckedColumns(CControlPoint& point, int errorCode) {
    std::vector<CQDELDisprayColObjectNew*> columns = Columns(point);
    for (CQDELDisprayColObjectNew* column : columns) {
        const int result = point.CheckDispColOb(column);
        if (result != 1) {
            // A point can be without a session; the code is then recorded nowhere, and the
            // exception still carries the result of the check.
            CZovEdizSession* session = point.GetSession();
            if (session != nullptr)
                session->SetInternalErrorInfo(errorCode, LUMCString());
            throw lumo::InternalError(session, result);
        }
    }
    return columns;
}

// Type 1 picks the column of the master's kind; other types take every column.
bool Qualifies(CControlPoint& point, CQDELDisprayColObjectNew* column, int master) {
    // Callers have run CheckDisplayMaster first, so for types other than 1 the master is 0 here
    // and there is nothing to choose between.
    if (point.GetControlPointType() != 1)
        return true;
    return column->GetType() == (master == 1 ? kKindMasterColumn : kKindOrdinaryColumn);
}

// Turns a stored switch, 1 or 0, into the public values 1 for on and 2 for off. With any other
// stored value *out keeps what the caller put there.
int OnOff(unsigned value, int* out) {
    if (value == 1)
        *out = 1;
    else if (value == 0)
        *out = 2;
    return *out;
}

// The reverse of OnOff. Off is 2 in the public calls, so a 0 is refused with 38 and not taken as
// off.
unsigned short SwitchOf(int value) {
    if (value == 1)
        return 1;
    if (value == 2)
        return 0;
    throw lumo::Refusal(kCodeParam);
}

// Without a session there is no server version to compare, and the options count as not offered.
bool OptionsServer(CControlPoint& point) {
    CZovEdizSession* session = point.GetSession();
    return session != nullptr && session->GetServerVersion() >= kOptionServerVersion;
}

} // namespace

void CControlPoint::GetName(int master, std::string* out) {
    lumo::ApiFrame frame(this, lumo::kCpGetName);
    lumo::DumpLine("LUM_O - CControlPoint::GetName Start");
    frame.Enter("master=%d", master);
    // Tested before the master, so a session without a converter is refused with the invalid-call
    // code whatever master was asked for.
    if (frame.Session()->GetCVT() == nullptr)
        throw lumo::Refusal(lumo::kCodeInvalidCall);
    CheckMasterOnMasterType(*this, master);
    CQDELDisprayColObjectNew* column = ColumnOf(*this, master);
    // A column's heading takes precedence over the point's own. The trace tells the two sources
    // apart: "return case2" for the column, "return case1" for the point.
    if (column != nullptr) {
        *out = column->GetHead().bytes();
        frame.Exit("pName=%s (return case2)", out->c_str());
        lumo::DumpLine("LUM_O - CControlPoint::GetName End");
        return;
    }
    *out = GetHead().bytes();
    // A point without a fitting column still returns normally with its own heading; no exception
    // marks the fallback, only the trace does.
    frame.Exit("pName=%s (return case1)", out->c_str());
    lumo::DumpLine("LUM_O - CControlPoint::GetName Error End");
}

// Delegates to the std::string overload, which does the checks and writes the API records; this
// one adds its dump lines and the conversion.
CString CControlPoint::GetName(int master) {
    lumo::DumpLine("LUM_O - CControlPoint::GetName(MFC) Start");
    std::string name;
    GetName(master, &name);
    lumo::DumpLine("LUM_O - CControlPoint::GetName(MFC) End");
    return LumcToMfc(LUMCString(name.c_str()));
}

// A point without a column of the chosen kind has nowhere to keep the name: refused rather than lost.
void CControlPoint::SetName(const char* name, int master) {
    lumo::DumpLine("LUM_O - CControlPoint::SetName Start");
    // Runs before the length test, so master 1 on a point of another type gives 19 even when the
    // name is too long as well.
    CheckMasterOnMasterType(*this, master);
    const std::string text = name == nullptr ? std::string() : std::string(name);
    // A name of exactly 64 bytes passes and 65 is refused. Masters other than 0 and 1, which the
    // check above lets through, stop here.
    if (text.size() > kNameLimit || (master != 0 && master != 1))
        throw lumo::Refusal(kCodeParam);
    CQDELDisprayColObjectNew* column = ColumnOf(*this, master);
    if (column == nullptr)
        throw lumo::Refusal(kCodeParam);
    LUMCString heading(text.c_str());
    // The name is kept as the column's heading. GetName picks its column with the same ColumnOf,
    // so it reads back what is written here.
    column->SetHead(heading);
    lumo::DumpLine("LUM_O - CControlPoint::SetName End");
}

void CControlPoint::SetName(const CString& name, int master) {
    // The converted text is held in a local because the overload called next reads it through a
    // plain pointer.
    const LUMCString text = MfcToLumc(name);
    SetName(static_cast<const char*>(text), master);
}

void CControlPoint::GetDisplayType(int master, TextList* headings, LUMCString* current) {
    lumo::DumpLine("LUM_O - CControlPoint::GetDisplayType Start");
    CheckDisplayMaster(*this, master);
    // Cleared after the master check and before the column check: a refused master leaves the
    // caller's values alone, a failing column leaves them empty.
    headings->RemoveAll();
    *current = LUMCString();
    const bool masterType = GetControlPointType() == 1;
    for (CQDELDisprayColObjectNew* column : CheckedColumns(*this, kDisplayTypeCheckError)) {
        headings->Add(column->GetHead());
        // The last qualifying column wins, unlike ColumnOf, which takes the first. With column
        // kinds 1, 2, 2 and master 0, the current heading is that of the third column.
        if (!masterType || Qualifies(*this, column, master))
            *current = column->GetHead();
    }
    lumo::DumpLine("LUM_O - CControlPoint::GetDisplayType End");
}

void CControlPoint::GetDisplayType(int master, CStringArray* headings, CString* current) {
    TextList engineHeadings;
    LUMCString engineCurrent;
    // The engine call fills locals, so if it throws the caller's array and string are still as
    // they were; they are written after it has returned.
    GetDisplayType(master, &engineHeadings, &engineCurrent);
    LumcToMfc(engineHeadings, headings);
    LumcToMfc(engineCurrent, current);
}

void CControlPoint::GetDisplayType(int master, std::vector<std::string>* headings, std::string* current) {
    TextList engineHeadings;
    LUMCString engineCurrent;
    GetDisplayType(master, &engineHeadings, &engineCurrent);
    // Emptied here and not earlier for the same reason: a refusal in the call above leaves the
    // caller's vector untouched.
    headings->clear();
    for (int i = 0; i < engineHeadings.GetSize(); ++i)
        headings->push_back(engineHeadings[i].bytes());
    *current = engineCurrent.bytes();
}

void CControlPoint::GetDisplayFormat(int master, int* kind, int* width) {
    lumo::DumpLine("LUM_O - CControlPoint::GetDisplayFormat Start");
    CheckDisplayMaster(*this, master);
    const unsigned long type = GetControlPointType();
    // These two types report an automatic width without looking at their columns, so a bad column
    // raises nothing here.
    if (type == 5 || type == 6) {
        *kind = 1;
        lumo::DumpLine("LUM_O - CControlPoint::GetDisplayFormat End");
        return;
    }
    *kind = 1;
    for (CQDELDisprayColObjectNew* column : CheckedColumns(*this, kDisplayFormatCheckError)) {
        if (!Qualifies(*this, column, master))
            continue;
        // The last qualifying column decides. Widths of 20 and then automatic give kind 2 with
        // *width 20 first, then kind 1 with *width still 20, so the width means something only
        // when the kind is 2.
        const unsigned long columnWidth = column->GetWidth();
        if (columnWidth == kAutomaticWidth) {
            *kind = 1;
        } else {
            *kind = 2;
            *width = static_cast<int>(columnWidth);
        }
    }
    lumo::DumpLine("LUM_O - CControlPoint::GetDisplayFormat End");
}

void CControlPoint::GetDisplayTotal(int* value) {
    lumo::DumpLine("LUM_O - CControlPoint::GetDisplayTotal Start");
    *value = GetIsDispTotal() != 0 ? 1 : 2;
    lumo::DumpLine("LUM_O - CControlPoint::GetDisplayTotal End");
}

void CControlPoint::SetDisplayTotal(int value) {
    // The work is done in SetDisplayTotal_Internal so that whatever it throws, its refusals
    // included, passes through Translating on the way to the caller.
    lumo::Translating(lumo::OnServer::kWhenMessage, [&] { SetDisplayTotal_Internal(value); });
}

void CControlPoint::SetDisplayTotal_Internal(int value) {
    // 1 shows the total line and 2 hides it. The stored flag uses 1 and 0, which is why 0 is not a
    // valid argument.
    if (value != 1 && value != 2)
        throw lumo::Refusal(kCodeParam);
    SetIsDispTotal(value == 1 ? 1 : 0);
}

void CControlPoint::GetHead(std::string* out) {
    lumo::ApiFrame frame(this, lumo::kCpGetHead);
    // The null test comes after the frame has been entered, so the refused call is already on
    // record.
    frame.Enter("%s", "");
    if (out == nullptr)
        throw lumo::Refusal(kCodeParam);
    *out = GetHead().bytes();
    frame.Exit("sHead=%s", out->c_str());
}

void CControlPoint::GetRouteHeading(std::string* out) {
    lumo::ApiFrame frame(this, lumo::kCpGetRouteHeading);
    frame.Enter("%s", "START");
    out->clear();
    TextList headings;
    GetRouteHeading(&headings);
    // Each heading is followed by CR LF, the last one too: headings A and B give "A", CR LF, "B",
    // CR LF. Without headings the result is empty.
    for (int i = 0; i < headings.GetSize(); ++i)
        *out += headings[i].bytes() + "\r\n";
    frame.Exit("%s", out->c_str());
}

void CControlPoint::InitializeDisplayObject() {
    lumo::ApiFrame frame(this, lumo::kCpInitializeDisplayObject);
    frame.Enter("%s", "");
    // A result of 0 means that the columns were not created; the frame builds the exception, which
    // carries code 89.
    if (CreateDisplayObject() == 0)
        throw frame.ServerFailure(kCodeNoDisplayColumns);
    frame.Exit("%s", "");
}

int CControlPoint::EnableRoute(const LUMCString& route) {
    lumo::DumpLine("LUM_O - CControlPoint::EnableRoute Start");
    TextList keys, routes;
    // The flag first says whether the routes could be read, then is reset to say whether the key
    // was found. The route is compared with the keys, byte for byte; the second list is not
    // consulted.
    bool known = GetRouteArray(&keys, &routes) != 0;
    if (known) {
        known = false;
        for (int i = 0; i < keys.GetSize() && !known; ++i)
            known = keys[i].bytes() == route.bytes();
    }
    // An unknown route is reported by returning 0, not by an exception, and no closing object has
    // been touched.
    if (!known) {
        lumo::DumpLine("LUM_O - CControlPoint::EnableRoute Error End");
        return 0;
    }
    const unsigned long type = GetControlPointType();
    auto* time = dynamic_cast<CQDELTimePointObjectNew*>(this);
    // Types 5 and 6 have closing objects to switch on. For other points a known route needs no
    // further step and the result is 1.
    if ((type == 5 || type == 6) && time != nullptr) {
        int status = 0;
        PtrList objects;
        time->GetCloseObject(&status, &objects);
        if (status != 1)
            throw lumo::InternalError(GetSession(), status);
        for (int i = 0; i < objects.GetSize(); ++i) {
            auto* object = static_cast<CQDELCloseObjectNew*>(objects.GetAt(i));
            LUMCString key, relation, heading, comment;
            DICCloseDateInfo settings{};
            object->GetCloseInfo(&key, &relation, &settings, &heading, &comment);
            // Every closing object whose relation equals the route is switched on. The others are
            // left as they are, and 1 is returned even if none matched.
            if (relation.bytes() == route.bytes())
                object->SetUse(1);
        }
    }
    lumo::DumpLine("LUM_O - CControlPoint::EnableRoute End");
    return 1;
}

int CControlPoint::EnableRoute(CString route) {
    return EnableRoute(MfcToLumc(route));
}

bool CControlPoint::EnableRoute(const char* route) {
    // A null route is looked up as an empty text, and the int result becomes true or false.
    return EnableRoute(LUMCString(route == nullptr ? "" : route)) != 0;
}

void CControlPoint::CanUseInOption(int* value) {
    // The IN option is for types 1 to 3 and the CASE option for types 4 to 6, so at most one of
    // them is available on a point. The answer is 1 for usable, 2 for not.
    const unsigned long type = GetControlPointType();
    *value = OptionsServer(*this) && type >= 1 && type <= 3 ? 1 : 2;
}

void CControlPoint::GetInOption(int* value) {
    const unsigned long type = GetControlPointType();
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    // The server version plays no part here; CanUseInOption is the call that tells whether the
    // option is offered. Types outside 1 to 3 read as 1, whereas GetCaseOption falls back to 2.
    if (type >= 1 && type <= 3 && self != nullptr)
        OnOff(self->GetWhereInCondType(), value);
    else
        *value = 1;
}

void CControlPoint::SetInOption(int value) {
    const unsigned long type = GetControlPointType();
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    // SwitchOf runs inside the condition, so a bad value is refused on types 1 to 3 alone: a 7
    // raises 38 on type 2 and is ignored without notice on type 4.
    if (type >= 1 && type <= 3 && self != nullptr)
        self->SetWhereInCondType(SwitchOf(value));
}

void CControlPoint::CanUseCaseOption(int* value) {
    const unsigned long type = GetControlPointType();
    *value = OptionsServer(*this) && type >= 4 && type <= 6 ? 1 : 2;
}

void CControlPoint::GetCaseOption(int* value) {
    const unsigned long type = GetControlPointType();
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    // The option lives in two places: type 4 keeps it as the base case type of the admin point,
    // types 5 and 6 in the point's own use-case flag. SetCaseOption must follow the same split.
    if (type == 4 && self != nullptr)
        OnOff(self->GetBaseCaseType(), value);
    else if (type == 5 || type == 6)
        OnOff(static_cast<unsigned>(GetIsUseCase()), value);
    else
        *value = 2;
}

void CControlPoint::SetCaseOption(int value) {
    const unsigned long type = GetControlPointType();
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    // A point outside types 4 to 6 ignores the call, whatever the value.
    if (type == 4 && self != nullptr)
        self->SetBaseCaseType(SwitchOf(value));
    else if (type == 5 || type == 6)
        SetIsUseCase(SwitchOf(value));
}

// ---- Display type and format on the active page -------------------------------------------------

namespace {

constexpr int kCodeNotPlaced = 1;
constexpr int kCodeNoSuchHeading = 45;
constexpr int kCodeCodeColumn = 46;
constexpr int kCodeCannotSet = 47;
constexpr int kCodeAlreadyShown = 48;
constexpr int kDisplayFormatSetCheckError = 0x37003000;

// The layout of the document's active page; a document without one refuses like a point not placed.
CQDEPLayoutNew* ActiveLayout(CZovEdizDoc* document) {
    CZovEdizDocPageNew* page = document->GetActiveDocument();
    CQDEPLayoutNew* layout = page == nullptr ? nullptr : page->GetLayoutObject();
    if (layout == nullptr)
        throw lumo::Refusal(kCodeNotPlaced);
    return layout;
}

} // namespace

void CControlPoint::SetDisplayFormat(CZovEdizDoc* document, int master, int kind, int width) {
    lumo::DumpLine("LUM_O - CControlPoint::SetDisplayFormat Start");
    // The width is checked whatever the kind, so an automatic format needs a value from 0 to 256
    // too, although that value is then not used.
    if (document == nullptr || width < 0 || width > 256)
        throw lumo::Refusal(kCodeParam);
    CheckDisplayMaster(*this, master);
    CQDEPLayoutNew* layout = ActiveLayout(document);
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    // Only places 1 and 2 of the active page's layout can take a format. A point that is not an
    // admin point gets -1 and is refused like one placed elsewhere.
    const int place = self == nullptr ? -1 : layout->GetLocateAPO(self);
    if (place != 1 && place != 2)
        throw lumo::Refusal(kCodeParam);
    if (GetControlPointType() == 1) {
        // The side asked for must be the one on display; a display kind of 2 admits either master.
        const int shown = layout->GetDisplayKindAPO(self);
        if (shown != master && shown != 2)
            throw lumo::Refusal(kCodeParam);
    }
    // Targets are collected first and changed last, so neither a failed column check nor a bad
    // kind leaves some widths changed and others not.
    std::vector<CQDELDisprayColObjectNew*> targets;
    for (CQDELDisprayColObjectNew* column : CheckedColumns(*this, kDisplayFormatSetCheckError))
        if (Qualifies(*this, column, master))
            targets.push_back(column);
    // The kind is tested when there is a column to apply it to. Without targets any kind passes
    // and nothing happens.
    if (!targets.empty() && kind != 1 && kind != 2)
        throw lumo::Refusal(kCodeParam);
    for (CQDELDisprayColObjectNew* column : targets)
        column->SetWidth(kind == 1 ? kAutomaticWidth : static_cast<unsigned long>(width));
    lumo::DumpLine("LUM_O - CControlPoint::SetDisplayFormat End");
}

void CControlPoint::SetDisplayType(CZovEdizDoc* document, int master, LUMCString heading) {
    lumo::ApiFrame frame(this, lumo::kCpSetDisplayType);
    lumo::DumpLine("LUM_O - CControlPoint::SetDisplayType Start");
    frame.Enter("pZovEdizDoc=%x, master=%d, heading=%s",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(document)), master,
                static_cast<const char*>(heading));
    if (document == nullptr)
        throw lumo::Refusal(kCodeParam);
    if (GetControlPointType() != 1)
        throw lumo::Refusal(kCodeCannotSet);
    CQDEPLayoutNew* layout = ActiveLayout(document);
    auto* self = dynamic_cast<CQDELAdminPointObjectNew*>(this);
    // The place decides the refusal before the master's range is looked at: in place 2, master 1
    // gives code 1 and any other value gives 46, even one that is neither 0 nor 1.
    switch (self == nullptr ? -1 : layout->GetLocateAPO(self)) {
    case 1:
        break;
    case 2:
        if (master == 1)
            throw CZovEdizException("", true, kCodeNotPlaced);
        throw lumo::Refusal(kCodeCodeColumn);
    case 3:
        throw lumo::Refusal(kCodeCannotSet);
    default:
        throw lumo::Refusal(kCodeNotPlaced);
    }
    if (master != 0 && master != 1)
        throw lumo::Refusal(kCodeParam);
    const unsigned short kind = master == 1 ? kKindMasterColumn : kKindOrdinaryColumn;
    CQDELDisprayColObjectNew* current = nullptr;
    CQDELDisprayColObjectNew* match = nullptr;
    // One pass finds two columns: the one now standing for this side, by kind, and the wanted one,
    // by heading. The heading is compared across both kinds, so the match may be of the other
    // kind; on repeats the last one counts.
    for (CQDELDisprayColObjectNew* column : Columns(*this)) {
        if (column == nullptr)
            continue;
        if (column->GetType() == kind)
            current = column;
        if (column->GetHead().bytes() == heading.bytes())
            match = column;
    }
    if (match == nullptr)
        throw lumo::Refusal(kCodeNoSuchHeading);
    CQDEPRowListNew* rows = layout->GetRowList();
    LUMCArray<void*, void*> entries;
    rows->GetDisplay(&entries);
    // If the wanted column is the current one, the tests are skipped and the loop below puts the
    // same pointer back.
    if (match != current) {
        bool currentShown = false;
        bool matchShown = false;
        for (int i = 0; i < entries.GetSize(); ++i) {
            currentShown = currentShown || entries.GetAt(i) == current;
            matchShown = matchShown || entries.GetAt(i) == match;
        }
        // The swap needs the current column among the rows' entries and the wanted one absent from
        // them, otherwise one column would stand there twice.
        if (!currentShown)
            throw lumo::Refusal(kCodeParam);
        if (matchShown)
            throw lumo::Refusal(kCodeAlreadyShown);
        // Set after the last refusal, so a refused call leaves the flag alone. It records which
        // side the column now serves, independent of its kind.
        match->SetIsDispMaster(master == 1 ? 1 : 0);
    }
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries.GetAt(i) != current)
            continue;
        // The new column takes the old one's position. Entries A, B with current A and match C
        // become C, B, and the edited array is handed back to the rows.
        entries.SetAt(i, match);
        rows->SetDispArray(entries);
    }
    frame.Exit("%s", "");
    lumo::DumpLine("LUM_O - CControlPoint::SetDisplayType End");
}

void CControlPoint::SetDisplayType(CZovEdizDoc* document, int master, const CString& heading) {
    SetDisplayType(document, master, MfcToLumc(heading));
}

void CControlPoint::SetDisplayType(CZovEdizDoc* document, int master, const char* heading) {
    // A null heading is searched for as an empty text and goes through the same tests as any
    // other.
    SetDisplayType(document, master, LUMCString(heading == nullptr ? "" : heading));
}

// ---- Text of a relative period --------------------------------------------------------------------

namespace {

constexpr int kRelativeTextWidth = 1024;
constexpr int kWholeText = -1; // a display column leaves the text uncut
constexpr int kRelative = 2;

// Longer than `width`: cut on a character of the machine's code page to at most width - 6 bytes, then
// " ..." appended.
LUMCString Fitted(const LUMCString& text, int width) {
    // With a width of 1024, a text of 1024 bytes comes back whole. One of 1025 keeps at most 1018
    // bytes, or 1017 if a two-byte character would straddle the cut, and then gains the four bytes
    // of " ...".
    const std::string bytes = text.bytes();
    if (bytes.size() <= static_cast<std::size_t>(width))
        return text;
    // The width has to be at least 6: the difference is converted to an unsigned size, and a
    // negative one would become huge.
    const std::size_t keep =
        qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), bytes, static_cast<std::size_t>(width - 6));
    return LUMCString((bytes.substr(0, keep) + " ...").c_str());
}

} // namespace

void CControlPoint::GetRelativeString(int period, LUMCString* text) {
    lumo::DumpLine("LUM_O - CControlPoint::GetRelativeString Start");
    // The type and period checks come before the text is cleared, so these two refusals leave the
    // caller's text as it was; the column count below is tested after clearing.
    if (GetControlPointType() != 5)
        throw lumo::Refusal(kCodeType);
    if (period < 1 || period > 3)
        throw lumo::Refusal(kCodeParam);
    *text = LUMCString();
    // Period 3 is governed by the condition flag, periods 1 and 2 by the aggregation flag. If the
    // flag is not relative, the result is an empty text and no error.
    const int allFlag = period == 3 ? GetAllFlagCond() : GetAllFlagAgg();
    if (allFlag == kRelative) {
        const std::vector<CQDELDisprayColObjectNew*> columns = Columns(*this);
        // The text comes from a single time column, so none or several are refused with the type
        // error.
        if (columns.size() != 1)
            throw lumo::Refusal(kCodeType);
        auto* column = dynamic_cast<CQDELDisplayTimeObjectNew*>(columns.front());
        // The column's own cut keeps a character that straddles width - 6; take the whole text and cut it
        // here so the result never passes width - 6 bytes before " ...".
        LUMCString full;
        // Periods 1 and 2 share the side-head text and therefore give the same result. A column
        // that is not a time column leaves the text empty.
        if (column != nullptr && period == 3)
            column->GetFootString(&full, kWholeText, false);
        else if (column != nullptr)
            column->GetFootStringSIDEHEAD(&full, kWholeText);
        *text = Fitted(full, kRelativeTextWidth);
    }
    lumo::DumpLine("LUM_O - CControlPoint::GetRelativeString End");
}

void CControlPoint::GetRelativeString(int period, CString* text) {
    LUMCString engineText;
    // If this call refuses, the caller's CString keeps its old text because the conversion is not
    // reached.
    GetRelativeString(period, &engineText);
    LumcToMfc(engineText, text);
}

void CControlPoint::GetRelativeString(int period, std::string* text) {
    // Cleared before the engine call, so after a refusal the caller finds an empty string here,
    // unlike in the CString overload.
    text->clear();
    LUMCString engineText;
    GetRelativeString(period, &engineText);
    *text = engineText.bytes();
}
