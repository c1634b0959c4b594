// CQDELDataDetailObjectNew as a calculated item on its page: the items an expression may reference,
// checking and storing an expression over them, and the text rebuilt with their current positions.
//
// The data list meant is the one of the layout of the item's document's active page: the positions
// "DATA<n>" count in it. Without a document or an active page there is no list to count in, and the
// operations refuse with code 1 before doing anything else.
#include <cinttypes>
#include <string>
#include <vector>

#include "callframe.h"
#include "datadetail_internal.h"
#include "dataitem_internal.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "session/apitrace.h"

namespace {

constexpr int kErrorNoActivePage = 1;
constexpr int kErrorUsedItemGone = 114;
constexpr unsigned short kSortAscending = 1;
// Character data types (CHAR, VARCHAR, NCHAR, NVARCHAR), which an expression reads only as counts.
constexpr unsigned short kFirstCharacterType = 6;
constexpr unsigned short kLastCharacterType = 9;
// COUNT, MISS, FREQ and DCOUNT.
constexpr unsigned short kCountingForms[] = {261, 262, 263, 273};

// The data list of the document's active page; code 1 without one.
CQDEPDataListNew* ActiveDataList(CZovEdizDoc* document) {
    CZovEdizDocPageNew* page = document == nullptr ? nullptr : document->GetActiveDocument();
    if (page == nullptr)
        throw lumo::Refusal(kErrorNoActivePage);
    return page->GetLayoutObject()->GetDataList();
}

CQDELDataDetailObjectNew* EntryAt(CQDEPDataListNew* list, int index) {
    CQDELDataDetailObjectNew* item = nullptr;
    list->GetObjectA(index, &item);
    return item;
}

// Whether an expression may reference the item: a plain value, neither analysed, ranked, compared
// nor sorted, and not a character column unless counted.
bool Referable(CQDELDataDetailObjectNew& item) {
    int accumulate = 0, ratio = 0, abc = 0;
    item.GetORForm(&accumulate, &ratio, &abc);
    int rank = 0, rankMode = 0, divide = 0, number = 0;
    item.GetRankInfo(&rank, &rankMode, &divide, &number);
    int difference = 0;
    item.GetDiffOption(&difference);
    unsigned short sort = 0, head = 0, tail = 0;
    item.GetSortInformation(&sort, &head, &tail);
    if (accumulate != 0 || ratio != 0 || abc != 0 || rank != 0 || difference != 0 || sort != kSortAscending)
        return false;
    const unsigned short type = item.GetDataTypeOriginal();
    if (type < kFirstCharacterType || type > kLastCharacterType)
        return true;
    const unsigned short form = item.GetForm();
    for (unsigned short counting : kCountingForms)
        if (form == counting)
            return true;
    return false;
}

} // namespace

void CQDELDataDetailObjectNew::GetDataItemListForExp(std::vector<std::string>* names,
                                                     std::vector<std::string>* aliases) {
    lumo::ApiFrame frame(this, lumo::kDiGetDataItemListForExp);
    frame.Enter("%s", "");
    CQDEPDataListNew* list = ActiveDataList(m_pDocument);
    if (IsExpObject() == 0)
        throw lumo::Refusal(lumo::kErrorType);
    names->clear();
    aliases->clear();
    const int count = list->GetCount();
    for (int i = 0; i < count; ++i) {
        CQDELDataDetailObjectNew* item = EntryAt(list, i);
        if (item == nullptr || item == this || !Referable(*item))
            continue;
        names->push_back(item->GetHead().bytes());
        aliases->push_back("DATA" + std::to_string(i + 1));
        frame.Trace("dataitem=%s, alias=%s", names->back().c_str(), aliases->back().c_str());
    }
    frame.Exit("%s", "");
}

int CQDELDataDetailObjectNew::ValidateExpression_Internal(std::string expression) {
    std::vector<std::string> names, aliases;
    GetDataItemListForExp(&names, &aliases);
    return lumo::CheckExpressionText(
        expression, aliases, [this](const LUMCString& number) { return CheckValue(number); }, nullptr);
}

int CDataItem::ValidateExpression(std::string expression) {
    lumo::ApiFrame frame(this, lumo::kDiValidateExpression);
    frame.Enter("expression=%s", expression.c_str());
    const int result = static_cast<CQDELDataDetailObjectNew*>(this)->ValidateExpression_Internal(expression);
    frame.Exit("result=%d", result);
    return result;
}

int CQDELDataDetailObjectNew::SetExpression(const std::string& expression) {
    lumo::ApiFrame frame(this, lumo::kDiSetExpression);
    frame.Enter("expression=%s", expression.c_str());
    ActiveDataList(m_pDocument);
    if (IsExpObject() == 0)
        throw lumo::Refusal(lumo::kErrorType);
    if (expression.empty())
        return lumo::kExpEmpty;
    const int result = ParseExpression(expression);
    frame.Exit("return %d", result);
    return result;
}

// Nothing changes unless the whole expression is valid.
int CQDELDataDetailObjectNew::ParseExpression(std::string expression) {
    std::vector<std::string> names, aliases;
    GetDataItemListForExp(&names, &aliases);
    lumo::ExpressionForm form;
    const int result = lumo::CheckExpressionText(
        expression, aliases, [this](const LUMCString& number) { return CheckValue(number); }, &form);
    if (result != 0)
        return result;
    CQDEPDataListNew* list = ActiveDataList(m_pDocument);
    m_strExpFormat = LUMCString(form.format);
    RemoveAllUseDataObjects();
    // Every number is an alias, so a position of the list.
    for (unsigned int position : form.references)
        AddUseDataObjects(EntryAt(list, static_cast<int>(position) - 1));
    return 0;
}

std::string CQDELDataDetailObjectNew::GetExpression() {
    lumo::ApiFrame frame(this, lumo::kDiGetExpression);
    frame.Enter("%s", "");
    CQDEPDataListNew* list = ActiveDataList(m_pDocument);
    if (IsExpObject() == 0)
        throw lumo::Refusal(lumo::kErrorType);
    const std::string& format = m_strExpFormat.bytes();
    std::string text;
    std::size_t at = 0;
    const int count = GetSizeUseDataObjects();
    for (int k = 0; k < count; ++k) {
        const std::size_t mark = format.find('?', at);
        if (mark == std::string::npos)
            continue;
        CQDELDataDetailObjectNew* used = GetAtUseDataObjects(k);
        const int position = used == nullptr ? -1 : used->GetIndexOnDataField(list);
        if (position < 0) {
            frame.Error("Not Found Object:" KEST_TRACE_PTR, KestTracePointer(used));
            for (int i = 0; i < list->GetCount(); ++i) {
                CQDELDataDetailObjectNew* entry = EntryAt(list, i);
                const std::string head = entry == nullptr ? std::string() : entry->GetHead().bytes();
                frame.Trace("pData_object=%s, pointer=" KEST_TRACE_PTR ", i_data=%d", head.c_str(),
                            KestTracePointer(entry), i);
            }
            throw lumo::Refusal(kErrorUsedItemGone);
        }
        text.append(format, at, mark - at).append("DATA" + std::to_string(position));
        at = mark + 1;
    }
    text.append(format, at, std::string::npos);
    frame.Exit("return %s", text.c_str());
    return text;
}
