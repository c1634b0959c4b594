// Test support for the socket, wait and pipe tests: loopback connections and last-error checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ar_lasterror.h"

namespace qv::ezr::testing {

// Two ends of one loopback TCP connection; both closed by the destructor unless taken (-1).
struct LoopbackPair {
    LoopbackPair();
    ~LoopbackPair();
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;
    int a = -1;
    int b = -1;
};

// The last-error record as one comparable text "type,call,code,function,checkpoint".
inline std::string LastError() {
    return arerr_all_func();
}

// Shrinks the send buffer of fd and fills it with bytes of `fill` until it takes no more.
void FillSendBuffer(int fd, char fill = 'x');

} // namespace qv::ezr::testing
