// Internal return codes of the query engine (QevaReturnCode): 0 or a positive result is success,
// a negative value a failure. Each module lists the codes it gives; these are the shared ones.
#pragma once

enum QevaReturnCode {
    QEVA_OK = 0,
    QEVA_ERR_GENERAL = -1,
    QEVA_ERR_SYSCALL = -2,
    QEVA_ERR_MEMORY = -3,
    QEVA_ERR_ARGUMENT = -4,
    QEVA_ERR_OUTPUT_FILE = -9,
    QEVA_ERR_WRITE = -11,
    QEVA_ERR_HANDLE_KIND = -14,
    QEVA_ERR_NOT_INITIALIZED = -25,
    QEVA_ERR_NUMERIC = -60,
    QEVA_ERR_OVERFLOW = -68,
    QEVA_ERR_ZERO_DIVIDE = -69,
    QEVA_ERR_SKIP_CHAR = -80,
    QEVA_ERR_SEPARATE_CHAR = -81,
    QEVA_ERR_QUERY = -84,
    QEVA_BUF_FULL = -100,
    QEVA_BUF_MISSING = -101,
    QEVA_BUF_FORMAT = -102
};
