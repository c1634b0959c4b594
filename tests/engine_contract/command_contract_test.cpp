// The command objects, the old-format document and the output writers: what the object model and the
// documents rely on.
#include <type_traits>

#include <gtest/gtest.h>

#include "command/aggcommand.h"
#include "command/ficommand.h"
#include "command/newclass.h"
#include "command/selcommand.h"
#include "oldformat/docold.h"
#include "output/conv.h"
#include "output/convert.h"

namespace {

// The tree the page builds on: FlowInspector <- SELECT <- base -> aggregation.
static_assert(std::is_base_of_v<CQDEZNewClass, CQDEFSelCommand>);
static_assert(std::is_base_of_v<CQDEFSelCommand, CQDEFICommand>);
static_assert(std::is_base_of_v<CQDEZNewClass, CQDESAggCommand>);
static_assert(!std::is_base_of_v<CQDEFSelCommand, CQDESAggCommand>);

// The page and the document delete their command objects through the base.
static_assert(std::has_virtual_destructor_v<CQDEZNewClass>);

// A copy would keep the key, the work tables and the server handles: both objects would drop the same
// tables and free the same blocks.
template <class T> constexpr bool kNotCopyable = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T>;
static_assert(kNotCopyable<CQDEZNewClass> && kNotCopyable<CQDEFSelCommand> && kNotCopyable<CQDEFICommand> &&
              kNotCopyable<CQDESAggCommand>);

// The server handles are held by value, one 32-bit word each.
static_assert(sizeof(CQDEICommand) == 4 && sizeof(CQDEICommandMerge) == 4);

// Slot shapes other libraries call through the object (a change of a return type or an argument breaks
// every caller without a word from the compiler otherwise).
static_assert(std::is_same_v<decltype(&CQDEZNewClass::Open),
                             int (CQDEZNewClass::*)(int*, CZovEdizSession*, CZovEdizDocPageNew*)>);
static_assert(std::is_same_v<decltype(&CQDEZNewClass::GetKeyId), unsigned int (CQDEZNewClass::*)()>);
static_assert(std::is_same_v<decltype(&CQDEZNewClass::GetIdHeadCate), unsigned int (CQDEZNewClass::*)(long, long)>);
static_assert(std::is_same_v<decltype(&CQDEZNewClass::GetNumCate), long (CQDEZNewClass::*)(COLTYPE, unsigned int)>);
static_assert(std::is_same_v<decltype(&CQDEFSelCommand::GetRecCount), long (CQDEFSelCommand::*)() const>);

// The opaque classes: the old-format document and the older converter own what they point at; the
// front end owns its writer alone.
static_assert(!std::is_copy_constructible_v<CZovEdizDocOld> && !std::is_copy_constructible_v<CQDEConvert>);
static_assert(!std::is_copy_constructible_v<CQDEConv> && !std::is_copy_assignable_v<CQDEConv>);
static_assert(!std::is_polymorphic_v<CQDEConv> && !std::is_polymorphic_v<CZovEdizDocOld>);

} // namespace
