// The aggregation command object's page run in the command objects' own test program, which links the
// session and server-access objects but no document layer: the operations that read a page stand here
// only so that the object's vtable links. That program never calls them; a call ends it loudly.
#include <cstdio>
#include <cstdlib>

#include "command/aggcommand.h"

namespace {

[[noreturn]] void NotLinked(const char* operation) {
    std::fprintf(stderr, "%s is not linked into this test program\n", operation);
    std::abort();
}

} // namespace

int CQDESAggCommand::Open(int*, CZovEdizSession*, CZovEdizDocPageNew*) {
    NotLinked("CQDESAggCommand::Open");
}
int CQDESAggCommand::MakeCategoryInfo(CZovEdizDocPageNew*) {
    NotLinked("CQDESAggCommand::MakeCategoryInfo");
}
