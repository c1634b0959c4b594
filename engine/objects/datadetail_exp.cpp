// CQDELDataDetailObjectNew as a calculated item, the part that needs no page: the calculated mark, the
// expression format, the list of used items with their use counters, the item's position in a data
// list, the conversions between used items and data-list positions for the record, the cycle test and
// the number check of the expression language.
#include <set>
#include <string>

#include "callframe.h"
#include "datadetail_internal.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"

namespace {

// The method code of a calculated item, in the form word outside the OR-form flags.
constexpr uint16_t kExpForm = 0x011D;
constexpr uint16_t kOrFormBits = 0x0E00;
// The most digits a number of an expression may have.
constexpr unsigned long kMaxDigits = 15;

// The 1-based position of `item` in the list, or -1.
int PositionIn(CQDEPDataListNew* list, const CQDELDataDetailObjectNew* item) {
    const int count = list->GetCount();
    for (int i = 0; i < count; ++i) {
        CQDELDataDetailObjectNew* entry = nullptr;
        list->GetObjectA(i, &entry);
        if (entry == item)
            return i + 1;
    }
    return -1;
}

// Whether no use path from `item` leads to `target` (1) or one does (0). Every calculated item is
// entered once per test: a use list may run into a cycle of other calculated items that never leads
// back to the target, and the walk must still end. A second visit adds nothing, since the first one
// has already walked everything behind the item.
int NoPathToTarget(CQDELDataDetailObjectNew* item, CQDELDataDetailObjectNew* target,
                   std::set<const CQDELDataDetailObjectNew*>* entered) {
    if (!item->IsExpObject())
        return 0;
    const int count = item->GetSizeUseDataObjects();
    for (int i = 0; i < count; ++i) {
        CQDELDataDetailObjectNew* used = item->GetAtUseDataObjects(i);
        if (used == nullptr)
            continue;
        if (target != item && used == target)
            return 0;
        if (used->IsExpObject() && entered->insert(used).second && NoPathToTarget(used, target, entered) == 0)
            return 0;
    }
    return 1;
}

} // namespace

// ---- The calculated mark ------------------------------------------------------------------------

int CQDELDataDetailObjectNew::IsExpObject() {
    return (m_nForm & static_cast<uint16_t>(~kOrFormBits)) == kExpForm ? 1 : 0;
}

int CQDELDataDetailObjectNew::SetAsExpObject() {
    lumo::DataDetailDump("SetAsExpObject", "Start");
    m_nForm = static_cast<uint16_t>((m_nForm & kOrFormBits) | kExpForm);
    lumo::DataDetailDump("SetAsExpObject", "End");
    return 0;
}

bool CQDELDataDetailObjectNew::IsExpDataItem() {
    lumo::ApiFrame frame(this, lumo::kDiIsExpDataItem);
    frame.Enter("%s", "");
    const bool calculated = IsExpObject() != 0;
    frame.Exit("return %d", calculated ? 1 : 0);
    return calculated;
}

LUMCString CQDELDataDetailObjectNew::GetExpFormat() {
    return m_strExpFormat;
}

void CQDELDataDetailObjectNew::SetExpFormat(LUMCString format) {
    m_strExpFormat = format;
}

// ---- Use counters -------------------------------------------------------------------------------

int CQDELDataDetailObjectNew::GetIsUsedInExpression() {
    return m_iIsUsedInExpression;
}

int CQDELDataDetailObjectNew::IncrementIsUsedInExpression() {
    return ++m_iIsUsedInExpression;
}

int CQDELDataDetailObjectNew::DecrementIsUsedInExpression() {
    if (m_iIsUsedInExpression == 0)
        return 0;
    return --m_iIsUsedInExpression;
}

// ---- The use list -------------------------------------------------------------------------------
// Each entry counts once in the used item's counter. A null item or a position outside the list is
// the caller's error: nothing changes (an add answers -1).

int CQDELDataDetailObjectNew::AddUseDataObjects(CQDELDataDetailObjectNew* item) {
    if (item == nullptr)
        return -1;
    const int result = m_arrUseDataObjects.Add(item);
    item->IncrementIsUsedInExpression();
    return result;
}

void CQDELDataDetailObjectNew::InsertAtUseDataObjects(int index, CQDELDataDetailObjectNew* item, int count) {
    if (item == nullptr || index < 0 || count <= 0)
        return;
    m_arrUseDataObjects.InsertAt(index, item, count);
    for (int i = 0; i < count; ++i)
        item->IncrementIsUsedInExpression();
}

void CQDELDataDetailObjectNew::InsertAtUseDataObjects(int index, PointerArray* items) {
    if (items == nullptr || index < 0)
        return;
    const PointerArray inserted = *items; // the caller's array may be this item's own list
    m_arrUseDataObjects.InsertAt(index, const_cast<PointerArray*>(&inserted));
    for (void* entry : inserted)
        if (entry != nullptr)
            static_cast<CQDELDataDetailObjectNew*>(entry)->IncrementIsUsedInExpression();
}

// The replaced item keeps its count, as it always has.
void CQDELDataDetailObjectNew::SetAtUseDataObjects(int index, CQDELDataDetailObjectNew* item) {
    if (item == nullptr || index < 0 || index >= m_arrUseDataObjects.GetSize())
        return;
    m_arrUseDataObjects.SetAt(index, item);
    item->IncrementIsUsedInExpression();
}

// A null entry at the index stays, and so does everything behind it.
void CQDELDataDetailObjectNew::RemoveAtUseDataObjects(int index, int count) {
    if (index < 0)
        return;
    for (int i = 0; i < count && index < m_arrUseDataObjects.GetSize(); ++i) {
        auto* used = static_cast<CQDELDataDetailObjectNew*>(m_arrUseDataObjects.GetAt(index));
        if (used == nullptr)
            break;
        m_arrUseDataObjects.RemoveAt(index);
        used->DecrementIsUsedInExpression();
    }
}

void CQDELDataDetailObjectNew::RemoveAllUseDataObjects() {
    for (void* entry : m_arrUseDataObjects)
        if (entry != nullptr)
            static_cast<CQDELDataDetailObjectNew*>(entry)->DecrementIsUsedInExpression();
    m_arrUseDataObjects.RemoveAll();
}

void CQDELDataDetailObjectNew::SetSizeUseDataObjects(int size, int growBy) {
    if (size < 0)
        return;
    m_arrUseDataObjects.SetSize(size, growBy);
}

int CQDELDataDetailObjectNew::GetSizeUseDataObjects() {
    return m_arrUseDataObjects.GetSize();
}

CQDELDataDetailObjectNew* CQDELDataDetailObjectNew::GetAtUseDataObjects(int index) {
    if (index < 0 || index >= m_arrUseDataObjects.GetSize())
        return nullptr;
    return static_cast<CQDELDataDetailObjectNew*>(m_arrUseDataObjects.GetAt(index));
}

// ---- Positions in a data list -------------------------------------------------------------------

int CQDELDataDetailObjectNew::GetIndexOnDataField(CQDEPDataListNew* list) {
    if (list == nullptr)
        return -1;
    const int position = PositionIn(list, this);
    if (position > 0)
        m_iIndexOnDataField = position;
    return position;
}

int CQDELDataDetailObjectNew::ExpObArrayToIdArray(CQDEPDataListNew* list) {
    lumo::DataDetailDump("ExpObArrayToIdArray", "Start");
    if (list == nullptr) {
        lumo::DataDetailDump("ExpObArrayToIdArray", "Error End");
        return 0;
    }
    LUMCArray<unsigned int, unsigned int> positions;
    for (void* entry : m_arrUseDataObjects) {
        const int position = entry == nullptr ? -1 : PositionIn(list, static_cast<CQDELDataDetailObjectNew*>(entry));
        if (position < 0) {
            lumo::DataDetailDump("ExpObArrayToIdArray", "Error End");
            return 0;
        }
        positions.Add(static_cast<unsigned int>(position));
    }
    m_arrUseDataIds = positions;
    lumo::DataDetailDump("ExpObArrayToIdArray", "End");
    return 1;
}

// The counters are not raised: they are saved with the items themselves. A position of 0 names no
// entry, as one past the end does not.
int CQDELDataDetailObjectNew::ExpIdArrayToObArray(CQDEPDataListNew* list) {
    lumo::DataDetailDump("ExpIdArrayToObArray", "Start");
    if (list == nullptr) {
        lumo::DataDetailDump("ExpIdArrayToObArray", "Error End");
        return 0;
    }
    const int count = list->GetCount();
    PointerArray items;
    for (unsigned int position : m_arrUseDataIds) {
        if (position == 0 || position > static_cast<unsigned int>(count)) {
            lumo::DataDetailDump("ExpIdArrayToObArray", "Error End");
            return 0;
        }
        CQDELDataDetailObjectNew* item = nullptr;
        list->GetObjectA(static_cast<int>(position) - 1, &item);
        items.Add(item);
    }
    m_arrUseDataObjects = items;
    lumo::DataDetailDump("ExpIdArrayToObArray", "End");
    return 1;
}

void CQDELDataDetailObjectNew::GetIndexesForUseData(LUMCArray<unsigned int, unsigned int>* positions) {
    if (positions == nullptr)
        return;
    *positions = m_arrUseDataIds;
}

// ---- The cycle test -----------------------------------------------------------------------------

int CQDELDataDetailObjectNew::RecursiveEvaluateExpression(CQDELDataDetailObjectNew* target) {
    lumo::DataDetailDump("RecursiveEvaluateExpression", "Start");
    std::set<const CQDELDataDetailObjectNew*> entered{this};
    const int result = NoPathToTarget(this, target, &entered);
    lumo::DataDetailDump("RecursiveEvaluateExpression", "End");
    return result;
}

// ---- Characters and numbers of the expression language ------------------------------------------

int CQDELDataDetailObjectNew::CheckExpression(std::string expression) {
    return expression.empty() ? 0 : 1;
}

int CQDELDataDetailObjectNew::IsDegitChar(char c) {
    return c >= '0' && c <= '9' ? 1 : 0;
}

int CQDELDataDetailObjectNew::IsExpMarkChar(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/' ? 1 : 0;
}

// A "0" directly before the point is not counted among the integer digits wherever it stands (so 10.5
// has one), as the check has always counted; no caller passes a precision or scale.
int CQDELDataDetailObjectNew::CheckValueEX(LUMCString value, unsigned long precision, unsigned long scale) {
    const std::string& text = value.bytes();
    std::size_t at = 0;
    if (text.empty())
        return 0;
    if (text[0] == '+' || text[0] == '-')
        ++at;
    if (at == text.size())
        return 0;
    if (text.compare(at, std::string::npos, "0") == 0)
        return 1;
    unsigned long integerDigits = 0;
    while (at < text.size() && IsDegitChar(text[at])) {
        ++integerDigits;
        ++at;
    }
    unsigned long fractionDigits = 0;
    if (at < text.size() && text[at] == '.') {
        if (at > 0 && text[at - 1] == '0' && integerDigits > 0)
            --integerDigits;
        ++at;
        while (at < text.size() && IsDegitChar(text[at])) {
            ++fractionDigits;
            ++at;
        }
    }
    if (at != text.size())
        return 0;
    if (precision == 0 && scale == 0)
        return 1;
    // A scale above the precision leaves no room for integer digits (not a wrapped-round large room).
    const unsigned long integerRoom = precision >= scale ? precision - scale : 0;
    return integerDigits <= integerRoom && fractionDigits <= scale && integerDigits + fractionDigits <= kMaxDigits ? 1
                                                                                                                   : 0;
}

int CQDELDataDetailObjectNew::CheckValue(LUMCString value) {
    return CheckValueEX(value, 0, 0);
}
