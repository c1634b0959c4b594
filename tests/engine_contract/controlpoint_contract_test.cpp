// The root of the object model and the control-point family: what other libraries rely on.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "engine/fwd.h"
#include "lumvw.h"
#include "objects/closeobject.h"
#include "objects/controlpoint.h"
#include "objects/controlpointinfo.h"
#include "objects/displaycolumn.h"
#include "objects/displaytime.h"
#include "objects/groupingid.h"
#include "objects/timetemplate.h"
#include "objects/zovedizobject.h"
#include "session/session.h"

namespace {

// The records passed by value between the libraries and the server keep their widths.
static_assert(sizeof(DICDateInfo) == 16);
static_assert(sizeof(DICCloseDateInfo) == 24);
static_assert(sizeof(DICCloseTimeInfo) == 20);
static_assert(sizeof(KEST_EXECSTATE_STRUCT) == 48);

// The class tree, and every class deleted through its root.
static_assert(std::is_base_of_v<CZovedizObject, CControlPoint>);
static_assert(std::is_base_of_v<CControlPoint, CQDELAdminPointObjectNew>);
static_assert(std::is_base_of_v<CQDELAdminPointObjectNew, CQDELTimePointObjectNew>);
static_assert(std::is_base_of_v<CQDELTimePointObjectNew, CQDELTimeTemplateObjectNew>);
static_assert(std::is_base_of_v<CQDELDisprayColObjectNew, CQDELDisplayTimeObjectNew>);
static_assert(std::is_base_of_v<CZovedizObject, CQDELDisprayColObjectNew>);
static_assert(std::is_base_of_v<CZovedizObject, CQDELCloseObjectNew>);
static_assert(!std::is_base_of_v<CControlPoint, CQDELDisprayColObjectNew>);
template <class... T> constexpr bool kVirtualDestructors = (std::has_virtual_destructor_v<T> && ...);
static_assert(kVirtualDestructors<CZovedizObject, CControlPoint, CQDELAdminPointObjectNew, CQDELTimePointObjectNew,
                                  CQDELTimeTemplateObjectNew, CQDELCloseObjectNew, CQDELDisprayColObjectNew,
                                  CQDELDisplayTimeObjectNew>);

// The axis selector travels as a plain int.
static_assert(std::is_same_v<std::underlying_type_t<COLTYPE>, int>);
static_assert(COLTYPE_COLUMN == 1 && COLTYPE_ROW == 2 && COLTYPE_DATA == 3 && COLTYPE_COND == 4);

// The markers stay 32-bit wide when they widen into unsigned long.
static_assert(static_cast<unsigned long>(ZOV_HIDDEN_PLACE) == 4294967295ul);
static_assert(static_cast<unsigned long>(ZOV_HIDDEN_PLACE2) == 4294967294ul);
static_assert(static_cast<unsigned long>(ZOV_NONE_ID) == 4294967295ul);
static_assert(static_cast<unsigned long>(ZOV_NONE_ID) != static_cast<unsigned long>(-1));
static_assert(ZOV_NONE_WORD == 65535 && ZOV_SAVE_CATALOG_CURRENT == 23);

// Ids cross as 32-bit numbers, whatever width long has.
static_assert(std::is_same_v<decltype(std::declval<CControlPoint&>().GetViewPointId()), std::uint32_t>);
static_assert(std::is_same_v<decltype(std::declval<CQDELDisprayColObjectNew&>().GetId()), std::uint32_t>);
static_assert(std::is_same_v<decltype(std::declval<CZovedizObject&>().GetUID()), unsigned int>);
static_assert(std::is_same_v<decltype(QDEO_GroupingId::m_dwId), std::uint32_t>);
static_assert(std::is_same_v<decltype(QDEO_ControlPointInfo::m_iCode), std::int32_t>);
static_assert(std::is_same_v<decltype(QDEO_ControlPointInfo::m_pRelated2), CQDELAdminPointObjectNew*>);

// A class overriding some forms of a name keeps the others callable (no form hidden).
static_assert(requires(CQDELAdminPointObjectNew & p, std::string* s) { p.GetHead(s); });
static_assert(requires(CQDELAdminPointObjectNew & p, std::string* s) { p.GetRouteHeading(s); });
static_assert(requires(CQDELAdminPointObjectNew & p, std::string* s) { p.GetCategory2(0, 0, 0, s); });
static_assert(requires(CQDELAdminPointObjectNew & p, std::string* s) { p.GetCategory(0, 0, 0, s); });
static_assert(requires(CQDELAdminPointObjectNew & p, CDWordArray* ids, CControlPoint::PtrList* labels, CString& key) {
    p.GetCategoryInfo(ids, labels, 0, 0, key, 0ul);
});
static_assert(requires(CQDELTimePointObjectNew & p, CString& key) { p.DeleteRoute(key); });
static_assert(requires(CQDELTimePointObjectNew & p, CString& key) { p.SetRoute(key, key, key, key); });
static_assert(requires(CQDELTimeTemplateObjectNew & p, CPtrArray* columns) { p.GetDispray(columns, 0); });
static_assert(requires(CQDELTimeTemplateObjectNew & p, CControlPoint::PtrList* columns) { p.GetDispray(columns, 0); });

} // namespace
