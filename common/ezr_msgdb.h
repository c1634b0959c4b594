// The tool set's built-in message table (numbers 1000-1064 common to all commands, 3000 and up by
// command, 9999 for a wrong command name), ended by a row with a NULL text.
#pragma once

#include "ar_fmt.h"

#ifdef __cplusplus
extern "C" {
#endif

QV_EXPORT extern const AR_MSGDB ezr_msgdb[];

#ifdef __cplusplus
}
#endif
