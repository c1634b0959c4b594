// Memory-reservation pool (QevaMemReserv): hands out many small objects from large blocks and is
// emptied in one step. Objects are never freed one by one. Operations: selsrc/selReserv.h;
// the size figure: ttlMemReservSize (anasrc/ttlService.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QevaMemReserv {
    int32_t blockSize;  // standard block size in bytes (KiB given at set-up times 1024)
    int32_t fixed;      // 1 = never add a block
    int32_t capacity;   // entries of the block table
    int32_t count;      // blocks in use
    char** blocks;      // block table; grows by 64 entries, new entries zeroed
    char* current;      // free part of the newest block: [current, end)
    char* end;
    int32_t reserved;
    int64_t total;      // bytes of all blocks
} QevaMemReserv;

#ifdef __cplusplus
}
#endif
