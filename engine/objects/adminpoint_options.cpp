// The display options of a control point: whether a display column shows its total label, the web
// data of a display column, whether a condition on the point is required, and whether a numeric point
// of public type 2 is shown with its original data type, each with its availability test. None of
// them talks to the server.
//
// A master addresses a display column. On public type 1 (labels and codes) master 1 selects the
// columns of type 1 and master 0 those of type 2, the label column; any other master is refused. On
// every other type the master is not looked at and the option belongs to the first display column.
// The columns are taken as they are, never created here. An option that finds no column to address
// answers as if its column held the defaults (total label shown, no web data), changes nothing and
// writes no EXIT record.
#include <string>
#include <vector>

#include "adminpoint_support.h"
#include "callframe.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"

namespace {

using lumo::Refusal;
using lumo::adminpoint::ColumnAt;

constexpr int kErrorType = 19;       // KEST_ERROR_TYPE
constexpr int kErrorParam = 38;      // KEST_ERROR_PARAM
constexpr int kErrorNotUsable = 112; // the option is not usable on this control point

constexpr unsigned long kLabelsAndCodes = 1;     // public type 1: a code and a label column
constexpr unsigned long kCodesOnly = 2;          // public type 2
constexpr std::uint16_t kLabelsAndCodesType = 3; // the internal type that public type 1 reports
constexpr std::uint32_t kNumeric = 2;            // data type of a numeric control point

const char* BoolText(bool value) {
    return value ? "return true" : "return false";
}

// Public types 5 to 8 (time points and the kinds after them) have no total label.
void RefuseWithoutTotalLabel(unsigned long type) {
    if (type >= 5 && type <= 8)
        throw Refusal(kErrorType);
}

void CheckMaster(unsigned long type, int master) {
    if (type == kLabelsAndCodes && master != 0 && master != 1)
        throw Refusal(kErrorParam);
}

// The display columns an option addresses, in list order: on public type 1 the columns of the type
// the master selects (`all` false: only the first of them); on other types the first column.
std::vector<CQDELDisprayColObjectNew*> Addressed(CControlPoint& point, int master, bool all) {
    CControlPoint::PtrList columns;
    point.GetDispray(&columns, 0);
    std::vector<CQDELDisprayColObjectNew*> out;
    if (point.GetControlPointType() != kLabelsAndCodes) {
        if (columns.GetSize() > 0)
            out.push_back(ColumnAt(columns, 0));
        return out;
    }
    const unsigned short wanted = master == 1 ? 1 : 2;
    for (int i = 0; i < columns.GetSize(); ++i) {
        CQDELDisprayColObjectNew* column = ColumnAt(columns, i);
        if (column->GetType() != wanted)
            continue;
        out.push_back(column);
        if (!all)
            break;
    }
    return out;
}

} // namespace

bool CQDELAdminPointObjectNew::CanUseDisplayTotalLabelOption(int master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CanUseDisplayTotalLabelOption");
    lumo::ApiFrame frame(this, lumo::kCpCanUseDisplayTotalLabelOption);
    frame.Enter("master=%d", master);
    const unsigned long type = GetControlPointType();
    RefuseWithoutTotalLabel(type);
    CheckMaster(type, master);
    const bool numeric = GetDataType() == kNumeric;
    bool usable = true;
    // A numeric point shown as data has no label to total; neither has the code column of type 1.
    if (numeric && type == kCodesOnly && m_iIsDispAsData != 0)
        usable = false;
    else if (numeric && type == kLabelsAndCodes && master == 1)
        usable = false;
    frame.Exit("%s", BoolText(usable));
    return usable;
}

bool CQDELAdminPointObjectNew::GetDisplayTotalLabelOption(int master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetDisplayTotalLabelOption");
    lumo::ApiFrame frame(this, lumo::kCpGetDisplayTotalLabelOption);
    frame.Enter("master=%d", master);
    const unsigned long type = GetControlPointType();
    RefuseWithoutTotalLabel(type);
    CheckMaster(type, master);
    const auto columns = Addressed(*this, master, false);
    if (columns.empty())
        return true;
    const bool display = columns.front()->GetIsDispTotalLabel() != 0;
    frame.Exit("%s", BoolText(display));
    return display;
}

void CQDELAdminPointObjectNew::SetDisplayTotalLabelOption(int master, bool display) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetDisplayTotalLabelOption");
    lumo::ApiFrame frame(this, lumo::kCpSetDisplayTotalLabelOption);
    frame.Enter("master=%d, display=%d", master, display ? 1 : 0);
    RefuseWithoutTotalLabel(GetControlPointType());
    if (!CanUseDisplayTotalLabelOption(master))
        throw Refusal(kErrorNotUsable);
    const auto columns = Addressed(*this, master, false);
    if (columns.empty())
        return;
    columns.front()->SetIsDispTotalLabel(display ? 1 : 0);
    frame.Exit("%s", "");
}

bool CQDELAdminPointObjectNew::IsNumType(int master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::IsNumType");
    lumo::ApiFrame frame(this, lumo::kCpIsNumType);
    frame.Enter("master=%d", master);
    if (m_nType == kLabelsAndCodesType) {
        if (master != 0 && master != 1)
            throw Refusal(kErrorParam);
        // The label column shows texts whatever the codes are.
        if (master == 0) {
            frame.Exit("%s", "return false (master,label)");
            return false;
        }
    }
    const bool numeric = GetDataType() == kNumeric;
    frame.Exit("%s", BoolText(numeric));
    return numeric;
}

bool CQDELAdminPointObjectNew::GetRequiredCondFlag() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetRequiredCondFlag");
    lumo::ApiFrame frame(this, lumo::kCpGetRequiredCondFlag);
    frame.Enter("%s", "");
    const bool required = m_iIsRequiredCond != 0;
    frame.Exit("%s", BoolText(required));
    return required;
}

void CQDELAdminPointObjectNew::SetRequiredCondFlag(bool required) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetRequiredCondFlag");
    lumo::ApiFrame frame(this, lumo::kCpSetRequiredCondFlag);
    frame.Enter("required = %d", required ? 1 : 0);
    m_iIsRequiredCond = required ? 1 : 0;
    frame.Exit("%s", "");
}

bool CQDELAdminPointObjectNew::CanUseOriginalDataTypeOption() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CanUseOriginalDataTypeOption");
    lumo::ApiFrame frame(this, lumo::kCpCanUseOriginalDataTypeOption);
    frame.Enter("%s", "");
    const bool usable = GetControlPointType() == kCodesOnly;
    frame.Exit("%s", BoolText(usable));
    return usable;
}

bool CQDELAdminPointObjectNew::GetOriginalDataTypeOption() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetOriginalDataTypeOption");
    lumo::ApiFrame frame(this, lumo::kCpGetOriginalDataTypeOption);
    frame.Enter("%s", "");
    if (GetControlPointType() != kCodesOnly)
        throw Refusal(kErrorType);
    const bool original = m_iIsDispAsData != 0;
    frame.Exit("%s", BoolText(original));
    return original;
}

void CQDELAdminPointObjectNew::SetOriginalDataTypeOption(bool original) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetOriginalDataTypeOption");
    lumo::ApiFrame frame(this, lumo::kCpSetOriginalDataTypeOption);
    frame.Enter("original=%d", original ? 1 : 0);
    if (GetControlPointType() != kCodesOnly)
        throw Refusal(kErrorType);
    if (!CanUseOriginalDataTypeOption())
        throw Refusal(kErrorNotUsable);
    m_iIsDispAsData = original ? 1 : 0;
    frame.Exit("%s", "");
}

std::string CQDELAdminPointObjectNew::GetWebData(int master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetWebData");
    lumo::ApiFrame frame(this, lumo::kCpGetWebData);
    frame.Enter("master = %d", master);
    CheckMaster(GetControlPointType(), master);
    const auto columns = Addressed(*this, master, false);
    if (columns.empty())
        return std::string();
    std::string data = columns.front()->GetWebData();
    frame.Exit("return %s", data.c_str());
    return data;
}

void CQDELAdminPointObjectNew::SetWebData(int master, const std::string& data) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetWebData");
    lumo::ApiFrame frame(this, lumo::kCpSetWebData);
    frame.Enter("master=%d, data = %s", master, data.c_str());
    CheckMaster(GetControlPointType(), master);
    const auto columns = Addressed(*this, master, true);
    if (columns.empty())
        return;
    for (CQDELDisprayColObjectNew* column : columns)
        column->SetWebData(data);
    frame.Exit("%s", "");
}
