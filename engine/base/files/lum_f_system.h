// The system calls the buffered layer makes for reading and writing, reached through one table so that
// tests can count them (how many calls, of which sizes) without touching the files' behaviour.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace lumf {

struct SystemCalls {
    ssize_t (*read)(int descriptor, void* destination, std::size_t count);
    ssize_t (*write)(int descriptor, const void* source, std::size_t count);
};

// The calls in use; ::read and ::write unless a test replaced them.
SystemCalls& Calls();

} // namespace lumf
