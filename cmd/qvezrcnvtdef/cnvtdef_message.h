// The messages of the definition command. Errors go to standard error with the frame's label and
// the severity word; the report, the prompts and the usage line (3090 to 3099) go to standard
// output without label. No message ever carries a password, a key word or a key string.
#pragma once

#include <stdint.h>

namespace qv::cnvtdef {

enum Message : uint32_t {
    kMsgNotAdmin = 1011,
    kMsgStartFailed = 1013,
    kMsgBadOption = 1015,
    kMsgOptionCount = 1017,
    kMsgOptionTwice = 1019,
    kMsgKeyFileFailed = 1003, // "Failed to read the file. (File name = %1)"
    kMsgBadArgument = 1027,
    kMsgTooLong = 1031,
    kMsgNoDirectory = 1035,
    kMsgReadFailed = 1037,
    kMsgWriteFailed = 1038,
    kMsgNotManager = 1042,
    kMsgPasswordTooLong = 3004,
    kMsgPasswordMismatch = 3005,
    kMsgEncryptFailed = 3006,
    kMsgNoDefinition = 3090,
    kMsgCurrentSettings = 3091,
    kMsgNormalizeDir = 3093,
    kMsgKestrelixUser = 3096,
    kMsgEnterPassword = 3097,
    kMsgConfirmPassword = 3098,
    kMsgUsage = 3099,
};

// An error line on standard error: "<label>: Error: <number>:<text>"; the inserts end with NULL.
void PrintError(uint32_t number, ...) __attribute__((sentinel));
// The text of the message alone on standard output, with one insert or none, then flushed.
void PrintText(uint32_t number, const char* insert = nullptr, bool newline = true);
// The text of the message alone, for use as an insert ("" when it has no text).
const char* MessageText(uint32_t number, char* buffer);

} // namespace qv::cnvtdef
