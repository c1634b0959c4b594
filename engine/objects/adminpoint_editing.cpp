// Category editing of a control point, by label: showing a category at a place or hiding it (with
// the other shown categories renumbered to stay contiguous from 0), putting it in or out of the
// condition, resetting all at once; the label of the n-th category of a kind; whether a condition is
// set; the condition true/false mode; and whether labels are masked for the session's user.
//
// A category is addressed through the master's display column: its label list runs parallel to the
// category ids, and the first label equal byte for byte names the category. Every refusal is thrown
// before a field changes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "adminpoint_support.h"
#include "callframe.h"
#include "cond_truefalse.h"
#include "dump_scope.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "session/apiresource.h"
#include "session/session.h"

namespace {

using lumo::Refusal;
using lumo::adminpoint::ColumnAt;
using PtrList = CControlPoint::PtrList;
using IdList = CControlPoint::IdList;
using TextList = CControlPoint::TextList;

constexpr int kErrorType = 19;     // KEST_ERROR_TYPE
constexpr int kErrorCategory = 20; // KEST_ERROR_CATEGORY
constexpr int kErrorNonMatch = 23; // KEST_ERROR_NONMATCH
constexpr int kErrorParam = 38;    // KEST_ERROR_PARAM

constexpr int kMaskUndecided = 1;
constexpr int kMaskOff = 2;
constexpr int kMaskOn = 3;

// Shown places are below the two hidden ones; places are compared as 64-bit numbers so that no step
// of the renumbering wraps.
bool Shown(std::int64_t place) {
    return place < ZOV_HIDDEN_PLACE2;
}

// Internal types without categories of their own to edit.
bool WithoutCategories(std::uint16_t type) {
    return type == 6 || type == 11;
}

// The master's display column: for master 1 the type-1 column of a type-3 point; for master 0 the
// type-2 column, or the type-1 column of a type-4 point. -1 when there is none.
int MasterColumn(const PtrList& columns, std::uint16_t pointType, int master) {
    for (int i = 0; i < columns.GetSize(); ++i) {
        const unsigned short type = ColumnAt(columns, i)->GetType();
        if (master == 1 && pointType == 3 && type == 1)
            return i;
        if (master == 0 && (type == 2 || (pointType == 4 && type == 1)))
            return i;
    }
    return -1;
}

// The category whose label in `column` is `label`, among the first `count` categories: the first
// such, or with `lastOne` the last; -1 when none.
int FindLabel(CQDELDisprayColObjectNew* column, const LUMCString& label, int count, bool lastOne = false) {
    const TextList& labels = column->GetLabel();
    const int last = std::min(labels.GetSize(), count);
    int found = -1;
    for (int i = 0; i < last && (found < 0 || lastOne); ++i)
        if (labels.GetAt(i).bytes() == label.bytes())
            found = i;
    return found;
}

// The first category at `place` moves to `to`.
void MoveFirstAt(IdList& places, std::int64_t place, std::int64_t to) {
    for (int i = 0; i < places.GetSize(); ++i)
        if (static_cast<std::int64_t>(places.GetAt(i)) == place) {
            places.SetAt(i, static_cast<unsigned long>(to));
            return;
        }
}

} // namespace

// disp 0 shows the category at `order`, 1 hides it as ZOV_HIDDEN_PLACE, 2 as ZOV_HIDDEN_PLACE2;
// `renumber` moves the other shown categories so that the places stay contiguous.
void CQDELAdminPointObjectNew::ChangeCategory2Inside(const LUMCString& label, int master, int disp, int order,
                                                     bool renumber) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::ChangeCategory2Inside");
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    if (WithoutCategories(m_nType) || m_nType == 5)
        throw Refusal(kErrorType);
    if (m_arrCateID.GetSize() == 0 || GetSortAuto() == 1 || m_arrCatePos.GetSize() == 0)
        throw Refusal(kErrorNonMatch);
    const int column = MasterColumn(m_arrDispray, m_nType, master);
    if (column < 0)
        throw Refusal(kErrorNonMatch);
    // A move renumbers from the last category under the label; a place alone goes to the first.
    const int k = FindLabel(ColumnAt(m_arrDispray, column), label, m_arrCatePos.GetSize(), renumber);
    if (k < 0)
        throw Refusal(kErrorNonMatch);

    const std::int64_t cur = m_arrCatePos.GetAt(k);
    std::int64_t max = -1;
    if (renumber)
        for (int i = 0; i < m_arrCatePos.GetSize(); ++i)
            if (const std::int64_t place = m_arrCatePos.GetAt(i); Shown(place))
                max = std::max(max, place);

    // A place asked for below the first is the first: renumbering keeps the places from 0.
    std::int64_t target = order;
    if (renumber && !(!Shown(cur) && (disp == 1 || disp == 2))) {
        const std::int64_t wanted = std::max<std::int64_t>(order, 0);
        if (disp == 0 && !Shown(cur)) {
            target = max == -1 ? 0 : std::min(wanted, max + 1);
            for (std::int64_t p = max; p >= target; --p)
                MoveFirstAt(m_arrCatePos, p, p + 1);
        } else if (disp == 0) {
            target = max == -1 ? 0 : std::min(wanted, max);
            if (target == cur) {
                lumo::ApiFrame frame(this, lumo::kCpChangeCategory);
                frame.Exit("%s", "Change to same place");
                return;
            }
            if (target < cur)
                for (std::int64_t p = cur - 1; p >= target; --p)
                    MoveFirstAt(m_arrCatePos, p, p + 1);
            else
                for (std::int64_t p = cur + 1; p <= target; ++p)
                    MoveFirstAt(m_arrCatePos, p, p - 1);
        } else {
            for (std::int64_t p = cur + 1; p <= max; ++p)
                MoveFirstAt(m_arrCatePos, p, p - 1);
        }
    }
    if (disp == 0)
        m_arrCatePos.SetAt(k, static_cast<unsigned long>(static_cast<std::uint32_t>(target)));
    else if (disp == 1)
        m_arrCatePos.SetAt(k, ZOV_HIDDEN_PLACE);
    else if (disp == 2)
        m_arrCatePos.SetAt(k, ZOV_HIDDEN_PLACE2);
    m_iSortAuto = 0;
}

// target 3 puts the category in the condition, 4 takes it out; any other changes nothing.
void CQDELAdminPointObjectNew::ChangeCondition2Inside(const LUMCString& label, int master, int target) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::ChangeCondition2Inside");
    if (m_pSession != nullptr)
        m_pSession->ClearServerMessage();
    if (WithoutCategories(m_nType))
        throw Refusal(kErrorType);
    if (m_arrCateID.GetSize() == 0 || m_arrCondPos.GetSize() == 0)
        throw Refusal(kErrorNonMatch);
    const int column = MasterColumn(m_arrDispray, m_nType, master);
    if (column < 0)
        throw Refusal(kErrorNonMatch);
    const int k = FindLabel(ColumnAt(m_arrDispray, column), label, m_arrCondPos.GetSize());
    if (k < 0)
        throw Refusal(kErrorNonMatch);
    if (target == 3)
        m_arrCondPos.SetAt(k, 1);
    else if (target == 4)
        m_arrCondPos.SetAt(k, 0);
}

// target 1 hides every category as ZOV_HIDDEN_PLACE, 2 as ZOV_HIDDEN_PLACE2; 3 puts every one in the
// condition, 4 every one out.
void CQDELAdminPointObjectNew::InitializeCategory(int target) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::InitializeCategory");
    lumo::ApiFrame frame(this, lumo::kCpInitializeCategory);
    frame.Enter("target:%d", target);
    frame.ClearServerMessage();
    if (WithoutCategories(m_nType) || target < 1 || target > 4)
        throw Refusal(kErrorType);
    if (m_arrCateID.GetSize() == 0) {
        frame.Exit("%s", "no category.");
        return;
    }
    if (target == 1 || target == 2) {
        const unsigned long place = target == 1 ? ZOV_HIDDEN_PLACE : ZOV_HIDDEN_PLACE2;
        for (int i = 0; i < m_arrCatePos.GetSize(); ++i)
            m_arrCatePos.SetAt(i, place);
    } else {
        const unsigned short flag = target == 3 ? 1 : 0;
        for (int i = 0; i < m_arrCondPos.GetSize(); ++i)
            m_arrCondPos.SetAt(i, flag);
    }
    frame.Exit("%s", "");
}

// locate 0: the category shown at place `order`; 1 and 2: the order-th hidden as ZOV_HIDDEN_PLACE or
// ZOV_HIDDEN_PLACE2; 3 and 4: the order-th in or out of the condition (counted from 0 in category
// order).
void CQDELAdminPointObjectNew::GetCategory2(int master, int locate, int order, LUMCString* out) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategory2");
    lumo::ApiFrame frame(this, lumo::kCpGetCategory2);
    frame.Enter("master:%d locate:%d order:%d", master, locate, order);
    frame.ClearServerMessage();
    if (WithoutCategories(m_nType))
        throw Refusal(kErrorType);
    if (m_arrCateID.GetSize() == 0)
        throw Refusal(kErrorCategory);
    if (out == nullptr)
        throw Refusal(kErrorParam);
    out->Empty();
    const int column = MasterColumn(m_arrDispray, m_nType, master);
    if (column < 0)
        throw Refusal(kErrorCategory);

    // The order-th element of `list` equal to `value`.
    const auto nth = [order](const auto& list, auto value) {
        int seen = 0;
        for (int i = 0; i < list.GetSize(); ++i)
            if (list.GetAt(i) == value && seen++ == order)
                return i;
        return -1;
    };
    int found = -1;
    const char* form = nullptr;
    if (locate == 3 || locate == 4) {
        found = nth(m_arrCondPos, static_cast<unsigned short>(locate == 3 ? 1 : 0));
        form = "r1 category:%s";
    } else if (locate >= 0 && locate <= 2) {
        if (GetSortAuto() == 1)
            throw Refusal(kErrorCategory);
        if (locate == 0) {
            for (int i = 0; i < m_arrCatePos.GetSize() && found < 0; ++i)
                if (Shown(m_arrCatePos.GetAt(i)) && static_cast<std::int64_t>(m_arrCatePos.GetAt(i)) == order)
                    found = i;
            form = "r3 category:%s";
        } else {
            found = nth(m_arrCatePos, static_cast<unsigned long>(locate == 1 ? ZOV_HIDDEN_PLACE : ZOV_HIDDEN_PLACE2));
            form = "r2 category:%s";
        }
    }
    if (found < 0)
        throw Refusal(kErrorCategory);
    ColumnAt(m_arrDispray, column)->GetLabel(found, out);
    frame.Exit(form, static_cast<const char*>(*out));
}

bool CQDELAdminPointObjectNew::IsSetCondition() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::IsSetCondition");
    lumo::ApiFrame frame(this, lumo::kCpIsSetCondition);
    frame.Enter("%s", "");
    bool set = false;
    switch (m_nType) {
    case 6:
    case 11:
    case 12:
        set = true;
        break;
    case 1:
    case 3:
    case 4:
    case 5:
        for (int i = 0; i < m_arrCondPos.GetSize() && !set; ++i)
            set = m_arrCondPos.GetAt(i) == 1;
        break;
    default:
        break;
    }
    frame.Exit("return:%d", set ? 1 : 0);
    return set;
}

// 0, 1 and 2 set the mode; 3 restores the stored copy; 4 stores the current mode.
void CQDELAdminPointObjectNew::SetCondTrueFalse(int value) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCondTrueFalse");
    lumo::ApiFrame frame(this, lumo::kCpSetCondTrueFalse);
    frame.Enter("iTrueFalse = %d", value);
    lumo::StepCondTrueFalse(m_pSession, value, m_iCond_TrueFalse, m_iCond_TrueFalseSaved,
                            [this] { return GetCondTrueFalse(); });
    frame.Exit("iTrueFalse = %d", value);
}

int CQDELAdminPointObjectNew::GetCondTrueFalse() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCondTrueFalse");
    lumo::ApiFrame frame(this, lumo::kCpGetCondTrueFalse);
    frame.Enter("m_iCond_TrueFalse = %d", m_iCond_TrueFalse);
    frame.Exit("m_iCond_TrueFalse = %d", m_iCond_TrueFalse);
    return m_iCond_TrueFalse;
}

// Decided once: labels are masked for a user below authority 1 of a masking server when a heading of
// the point begins with "*" or with the first two bytes of the catalogue's mask mark (LUM45037I).
int CQDELAdminPointObjectNew::GetMaskMode(CZovEdizSession* session) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetMaskMode");
    if (m_iMaskMode != kMaskUndecided)
        return m_iMaskMode;
    if (session == nullptr || session->GetUserAuthority() == 1 || session->IsMasking() == 0) {
        m_iMaskMode = kMaskOff;
        return m_iMaskMode;
    }
    TextList headings;
    MakeHeadingList(&headings);
    const LUMCString mark = CQDEDApiResource::LUMAPI_LoadString(m_pSession != nullptr ? m_pSession->GetCVT() : nullptr,
                                                                "LUM45037I", "", "");
    m_iMaskMode = kMaskOff;
    for (int i = 0; i < headings.GetSize(); ++i) {
        const char* heading = headings.GetAt(i);
        if (heading[0] == '*' || (mark.GetLength() != 0 && std::strncmp(heading, mark, 2) == 0)) {
            m_iMaskMode = kMaskOn;
            break;
        }
    }
    return m_iMaskMode;
}
