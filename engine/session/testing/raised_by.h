// Test support: the code, message and on-server flag of the CZovEdizException a call raises, so a
// test compares a refusal with one line.
#pragma once

#include <string>

#include "session/exception.h"

namespace lumd::testing {

// Code -1: none raised.
struct Raised {
    int code = -1;
    std::string message;
    bool onServer = false;
};
template <class Call> Raised RaisedBy(Call&& call) {
    Raised r;
    try {
        call();
    } catch (const CZovEdizException& e) {
        r.code = e.GetReturnCode();
        e.GetErrorMessage(&r.message);
        r.onServer = e.IsOnServer();
    }
    return r;
}

} // namespace lumd::testing
