// The records and tables that pass between the mining bridge, the viewer bridge (LUMXINTR_9000) and
// the outside viewer's libraries, and the entries of those libraries as the bridge calls them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The layout record of one result column (248 bytes), built by the mining bridge of the server
// access layer. Texts are NUL-terminated inside their fields.
typedef struct MinerItemRecord {
    char text1[40];
    uint32_t value1;
    char text2[52];
    char text3[40];
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    uint32_t value6;
    uint32_t value7;
    char selection; // '1' selected, '0' not
    char unset[3];
    char text4[84];
} MinerItemRecord;

// The record form of viewer version 1.0 (152 bytes), zero-filled before it is written.
typedef struct MinerItemRecordV10 {
    char zero[40];
    uint32_t value1;
    char text2[96];
    uint32_t value3;
    uint32_t value5;
    uint32_t value6;
} MinerItemRecordV10;

#define LUMXINTR_SERVER_ENTRY_COUNT 15

// The entry points handed to the newer viewer, in this order: DICAPMakeRuleCond,
// DICAPGetSumObjExprRule, DICAPAddBaseRule (LUMVWDIC_RULE_9000); DICAPGetEntryDesc, DICAPAddView,
// DICAPAddCategory, DICAPDelView, DICAPWhoAmIEx, DICAPGetView, DICAPCheckSVstring,
// DICAPSetDicExclusion (LUMVW00032_9000); ASGSG0, FRESG0, reqstr, GetCurrentPath (LUMCSYSC32_9000).
// All null except on a server-engine installation; an entry a library does not export is null.
typedef void (*LumxEntryPoint)(void);
typedef struct MinerServerEntries {
    LumxEntryPoint entry[LUMXINTR_SERVER_ENTRY_COUNT];
} MinerServerEntries;

// The interface version text handed to the newer viewer.
#define LUMXINTR_INTERFACE_VERSION "V90L00"

// The entries of the viewer's libraries, as the bridge calls them.
// Viewer 1.0, "PellaMiner" in libLumxscvc.so: the two words and the 256-byte buffer are outputs the
// bridge does not read.
typedef int (*LumxPellaMinerEntry)(void* cv, int32_t* word1, const char* name, const char* dataFile,
                                   intptr_t recordCount, const MinerItemRecordV10* records, int32_t* word2,
                                   char* buffer256);
// Newer viewers, "ChartLoomix" in libLumxctrl.so (libLumxctrl_3010.so for version 3.0 level 10).
typedef int (*LumxChartLoomixEntry)(void* cv, const char* name, const char* dataFile, intptr_t recordCount,
                                    const MinerItemRecord* records, const char* textA, const char* textB,
                                    intptr_t numberA, intptr_t numberB, const char* textC, const char* textD,
                                    intptr_t numberC, const char* textE, void* tableHead, void* further,
                                    const char* interfaceVersion, const MinerServerEntries* entries);

#ifdef __cplusplus
}

static_assert(sizeof(MinerItemRecord) == 248 && offsetof(MinerItemRecord, value1) == 40 &&
              offsetof(MinerItemRecord, text2) == 44 && offsetof(MinerItemRecord, text3) == 96 &&
              offsetof(MinerItemRecord, value2) == 136 && offsetof(MinerItemRecord, value7) == 156 &&
              offsetof(MinerItemRecord, selection) == 160 && offsetof(MinerItemRecord, text4) == 164);
static_assert(sizeof(MinerItemRecordV10) == 152 && offsetof(MinerItemRecordV10, value1) == 40 &&
              offsetof(MinerItemRecordV10, text2) == 44 && offsetof(MinerItemRecordV10, value3) == 140 &&
              offsetof(MinerItemRecordV10, value5) == 144 && offsetof(MinerItemRecordV10, value6) == 148);
#endif
