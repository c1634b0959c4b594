// The root of the object model and the control-point family: what other libraries rely on.
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "engine/fwd.h"
#include "engine/pending.h"
#include "objects/zovedizobject.h"

namespace {

// The root is polymorphic with a virtual destructor: pages delete their objects through it.
static_assert(std::is_polymorphic_v<CZovedizObject>);
static_assert(std::has_virtual_destructor_v<CZovedizObject>);
static_assert(std::is_copy_constructible_v<CZovedizObject> && std::is_copy_assignable_v<CZovedizObject>);

// The axis selector travels as a plain int.
static_assert(std::is_same_v<std::underlying_type_t<COLTYPE>, int>);
static_assert(COLTYPE_COLUMN == 1 && COLTYPE_ROW == 2 && COLTYPE_DATA == 3 && COLTYPE_COND == 4);

// The markers stay 32-bit wide when they widen into unsigned long.
static_assert(static_cast<unsigned long>(ZOV_HIDDEN_PLACE) == 4294967295ul);
static_assert(static_cast<unsigned long>(ZOV_HIDDEN_PLACE2) == 4294967294ul);
static_assert(static_cast<unsigned long>(ZOV_NONE_ID) == 4294967295ul);
static_assert(static_cast<unsigned long>(ZOV_NONE_ID) != static_cast<unsigned long>(-1));
static_assert(ZOV_NONE_WORD == 65535 && ZOV_SAVE_CATALOG_CURRENT == 23);

int CallPending() { ENGINE_PENDING("CControlPoint::GetDBType"); }

TEST(EngineContract, PendingOperationNamesItselfAndAborts) {
    EXPECT_DEATH(CallPending(), "engine: CControlPoint::GetDBType is not built yet");
}

} // namespace
