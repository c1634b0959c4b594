// The sort keys of a control point: the keys the dictionary offers for its view point, fetched once
// (bit 4 of m_nGetInfoFlag), the chosen key and its direction, and their restoration after a
// document load (Initialize).
//
// The dictionary gives directions as 1 ascending and 2 descending; the point keeps 0 and 1
// (m_arrSortKeyOrder) and hands them out in the dictionary's form again (GetSortInfo). An index at or
// beyond the keys held is refused rather than reaching outside the arrays.
#include <cstdint>

#include "adminpoint_support.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

using IdList = CControlPoint::IdList;
using TextList = CControlPoint::TextList;

constexpr std::uint16_t kSortKeysAsked = 4;
constexpr std::uint16_t kNoSortIndex = ZOV_NONE_WORD;
constexpr std::uint32_t kDictionaryAscending = 1;
constexpr std::uint32_t kDescending = 1; // the point's own form: 0 ascending
// A stored direction that says "none": the word the record's older writers used, and the 32-bit
// "none" that a record without a chosen key carries.
constexpr std::uint32_t kNoStoredDirection = 65535;

enum class Asked : std::uint8_t {
    kAnswered,  // the request was made; *result holds its 1 or 0
    kImpossible // an all-value point without a route, or a point without a session: nothing asked
};

// The sort keys of the view point into names, ids and the dictionary's directions; the server access
// layer empties the three before it fills them.
Asked AskSortKeys(CZovEdizSession* session, std::uint32_t viewPointId, const TextList& routeKeys,
                  const TextList& routes, TextList* names, IdList* ids, IdList* directions, int* result,
                  bool* allValue) {
    CQDEIGetInfo info;
    *allValue = info.IsDataAllValue(viewPointId) != 0;
    if (session == nullptr)
        return Asked::kImpossible;
    void* cv = session->GetCVT();
    CQDEDRegisterMessage* messages = session->GetRegMegPtr();
    if (*allValue) {
        const char* table = nullptr;
        const char* column = nullptr;
        if (!lumo::adminpoint::FirstRoute(routeKeys, routes, &table, &column))
            return Asked::kImpossible;
        *result = info.GetSortKeyInfoDataAllValue(cv, messages, viewPointId, table, column, names, ids, directions);
    } else {
        *result = info.GetSortKeyInfo(cv, messages, viewPointId, names, ids, directions);
    }
    return Asked::kAnswered;
}

// The point's direction for one the dictionary gives.
unsigned long PointDirection(unsigned long dictionaryDirection) {
    return dictionaryDirection == kDictionaryAscending ? 0 : kDescending;
}

// The fields the fetch of GetSortKey and GetSortIndex fills.
struct SortKeyFields {
    CZovEdizSession* session;
    std::uint32_t viewPointId;
    const TextList& routeKeys;
    const TextList& routes;
    TextList& names;
    IdList& ids;
    IdList& orders;
    std::uint16_t& getInfoFlag;
};

// The fetch of GetSortKey and GetSortIndex: false when it could not be made, or an all-value request
// failed (the bit stays clear, so the next call asks again). *directions receives the dictionary's
// list; the point's directions are appended to what it holds.
bool FetchSortKeys(const SortKeyFields& f, IdList* directions) {
    int result = 0;
    bool allValue = false;
    if (AskSortKeys(f.session, f.viewPointId, f.routeKeys, f.routes, &f.names, &f.ids, directions, &result,
                    &allValue) == Asked::kImpossible ||
        (allValue && result == 0))
        return false;
    f.getInfoFlag |= kSortKeysAsked;
    for (int i = 0; i < directions->GetSize(); ++i)
        f.orders.Add(PointDirection(directions->GetAt(i)));
    return true;
}

} // namespace

#define LUMO_SORT_KEY_FIELDS                                                                                           \
    SortKeyFields {                                                                                                    \
        m_pSession, m_dwViewPointId, m_arrRouteKey, m_arrRoute, m_arrSortKeyName, m_arrSortKeyId, m_arrSortKeyOrder,   \
            m_nGetInfoFlag                                                                                             \
    }

void CQDELAdminPointObjectNew::GetSortKey(TextList* names, IdList* orders) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSortKey");
    if ((m_arrSortKeyName.GetSize() == 0 || m_arrSortKeyOrder.GetSize() == 0) &&
        (m_nGetInfoFlag & kSortKeysAsked) == 0) {
        IdList directions;
        if (!FetchSortKeys(LUMO_SORT_KEY_FIELDS, &directions))
            return;
    }
    // Copies first: the caller may hand in the object's own arrays.
    if (names != nullptr) {
        TextList copy(m_arrSortKeyName);
        names->InsertAt(0, &copy);
    }
    if (orders != nullptr) {
        IdList copy(m_arrSortKeyOrder);
        orders->InsertAt(0, &copy);
    }
}

void CQDELAdminPointObjectNew::GetSortKey(CStringArray* names, CDWordArray* orders) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSortKey(MFC)");
    TextList engineNames;
    IdList engineOrders;
    GetSortKey(&engineNames, &engineOrders);
    LumcToMfc(engineNames, names);
    LumcToMfc(engineOrders, orders);
}

// Without a chosen key and before any fetch, the first key offered becomes the chosen one.
int CQDELAdminPointObjectNew::GetSortIndex(unsigned short* index) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSortIndex");
    if (m_nSortIndex == kNoSortIndex && (m_nGetInfoFlag & kSortKeysAsked) == 0) {
        IdList directions;
        if (!FetchSortKeys(LUMO_SORT_KEY_FIELDS, &directions))
            return 0;
        if (directions.GetSize() != 0)
            m_nSortIndex = 0;
    }
    if (index != nullptr)
        *index = m_nSortIndex;
    return m_iSortAuto != 0 ? 1 : 0;
}

#undef LUMO_SORT_KEY_FIELDS

// Choosing a key (or none) switches the categories back to automatic order.
void CQDELAdminPointObjectNew::SetSortIndexInfo(unsigned short& index, unsigned short& order) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetSortIndexInfo");
    if (index != kNoSortIndex && index >= m_arrSortKeyOrder.GetSize())
        return;
    m_nSortIndex = index;
    if (index != kNoSortIndex)
        m_arrSortKeyOrder.SetAt(index, order);
    m_iSortAuto = 1;
}

int CQDELAdminPointObjectNew::GetSortInfo(unsigned long* keyId, unsigned long* direction) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSortInfo");
    if (m_nSortIndex == kNoSortIndex || m_nSortIndex >= m_arrSortKeyId.GetSize() ||
        m_nSortIndex >= m_arrSortKeyOrder.GetSize())
        return 0;
    if (keyId != nullptr)
        *keyId = m_arrSortKeyId.GetAt(m_nSortIndex);
    if (direction != nullptr)
        *direction = m_arrSortKeyOrder.GetAt(m_nSortIndex) != 0 ? 2 : 1;
    return 1;
}

// After a load: the keys are fetched afresh and the stored key id chosen again with its stored
// direction; a key the dictionary no longer offers leaves no key at all.
int CQDELAdminPointObjectNew::Initialize(CZovEdizSession* session, CZovEdizDoc* document) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::Initialize");
    SetSession(session);
    SetDocument(document);
    if (m_nLoadedSortFlag != 0)
        return 1;
    IdList directions;
    int result = 0;
    bool allValue = false;
    if (AskSortKeys(m_pSession, m_dwViewPointId, m_arrRouteKey, m_arrRoute, &m_arrSortKeyName, &m_arrSortKeyId,
                    &directions, &result, &allValue) == Asked::kImpossible)
        return 0;
    m_nGetInfoFlag |= kSortKeysAsked;
    m_nSortIndex = kNoSortIndex;
    m_arrSortKeyOrder.RemoveAll();
    for (int i = 0; i < directions.GetSize(); ++i)
        m_arrSortKeyOrder.Add(PointDirection(directions.GetAt(i)));
    for (int i = 0; i < directions.GetSize() && i < m_arrSortKeyId.GetSize(); ++i)
        if (m_arrSortKeyId.GetAt(i) == m_dwLoadedSortKey) {
            m_nSortIndex = static_cast<std::uint16_t>(i);
            break;
        }
    if (m_nSortIndex == kNoSortIndex) {
        m_arrSortKeyName.RemoveAll();
        m_arrSortKeyId.RemoveAll();
        m_arrSortKeyOrder.RemoveAll();
    } else if (m_dwLoadedSortOrder != kNoStoredDirection && m_dwLoadedSortOrder != ZOV_NONE_ID) {
        m_arrSortKeyOrder.SetAt(m_nSortIndex, m_dwLoadedSortOrder);
    }
    return result;
}
