// ENGINE_PENDING: the body of a virtual operation whose code a later stage of the engine brings.
//
// The class's vtable must link from the first day, yet a call that reaches unbuilt code must never
// pass for a refusal (a 0 or an empty answer the caller would act on). So the body names the
// operation on standard error and ends the process:
//
//     int CQDELAdminPointObjectNew::GetDicType() { ENGINE_PENDING("CQDELAdminPointObjectNew::GetDicType"); }
//
// The name is a string literal of the form "Class::Method"; the count of these bodies per library
// shows how much of it is still to come.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qv_engine {

[[noreturn]] inline void Pending(const char* operation) noexcept {
    std::fprintf(stderr, "engine: %s is not built yet\n", operation);
    std::fflush(stderr);
    std::abort();
}

} // namespace qv_engine

#define ENGINE_PENDING(operation) ::qv_engine::Pending(operation)
