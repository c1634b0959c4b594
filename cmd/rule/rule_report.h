// How the rule compiler reports: messages of the built-in table on standard error (never the event
// log), the failing line echoed after them, and trace records through the command's trace handle.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string_view>

#include "ar_fmt.h"
#include "cmdframe.h"

namespace qv::rule {

inline constexpr uint32_t kRuleErrorId = 0x80000000u;
inline constexpr uint32_t kTraceEntry = 10000;
inline constexpr uint32_t kTraceEnd = 99990;

// Message numbers of the compiler.
inline constexpr uint32_t kMsgNoMemory = 1010;
inline constexpr uint32_t kMsgReadTemp = 1046;
inline constexpr uint32_t kMsgWriteTemp = 1047;
inline constexpr uint32_t kMsgReadRule = 1048;
inline constexpr uint32_t kMsgNoSection = 1050;
inline constexpr uint32_t kMsgBadSection = 1051;
inline constexpr uint32_t kMsgBadKey = 1052;
inline constexpr uint32_t kMsgNoVariable = 1053;
inline constexpr uint32_t kMsgBadValue = 1054;
inline constexpr uint32_t kMsgBadString = 1055;
inline constexpr uint32_t kMsgEmptySection = 1060;
inline constexpr uint32_t kMsgNoPattern = 1061;
inline constexpr uint32_t kMsgPatternTwice = 1062;
inline constexpr uint32_t kMsgReadDir = 3109;

// An error message with its inserts (const char*, ended by NULL) on standard error.
template <typename... Inserts> void RuleMessage(uint32_t number, Inserts... inserts) {
    AR_pfmt(stderr, kRuleErrorId | number, inserts..., static_cast<const char*>(nullptr));
}

inline const char* CommandLineOf(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

inline void RuleTrace(const CMDINFO* info, int32_t level, const char* name, uint32_t checkpoint,
                      std::string_view data = {}) {
    if (info != nullptr && info->trace != nullptr) {
        ALwritetrace(info->trace, level, CMD_TRACE_GROUP, name, checkpoint, data.data(),
                     static_cast<uint32_t>(data.size()));
    }
}

} // namespace qv::rule
