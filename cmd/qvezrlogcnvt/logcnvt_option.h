// The normalizer's command line. CheckOption checks the words from left to right, prints one
// message for the first fault (through PrintMessage) and returns 255; otherwise it fills the
// options record and the period of days to normalize (local midnights, both days included) and
// returns 0. Option words are exactly "-X" with an upper-case letter; an option's argument is
// always the next word ("-H -A" takes "-A" as the server name).
//   -H server (<= 128, 7-bit)   -A log ID (<= 80, 7-bit)   -F days -T days (together; F >= T)
//   -B yyyymmdd (not with -F/-T; a real date, not after now)   -L raw log folder (<= 80)
//   -D output folder (<= 160)   -P test mode   -R rule source (after -P; <= 256; the file name
//   "qvezrrule_*.ini", 15 to 94 characters, 7-bit; the file name is lower-cased)   -C S | E | U
// Folders are full paths (beginning with "/"), kept as written but for one trailing "/".
// Without -B, -F and -T the period is yesterday.
#pragma once

#include <stdint.h>

#include "ar_time.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OPT_ARGUMENT_WORDS_MAX 15
#define OPT_SERVER_MAX 128
#define OPT_LOGID_MAX 80
#define OPT_LOGDIR_MAX 80
#define OPT_OUTDIR_MAX 160
#define OPT_RULE_MAX 256
#define OPT_RULE_NAME_MIN 15
#define OPT_RULE_NAME_MAX 94
#define OPT_RULE_PREFIX "qvezrrule_"
#define OPT_RULE_SUFFIX ".ini"
#define OPT_DATE_SIZE 9
#define OPT_PATH_SIZE 512
#define OPT_ALL "*"
// Character codes of -C.
#define OPT_CODE_EUC 1
#define OPT_CODE_SJIS 2
#define OPT_CODE_UTF8 8
#define OPT_REFUSED 255

typedef struct OPTINFO {
    int32_t hflag;
    int32_t aflag;
    int32_t fflag;
    int32_t tflag;
    int32_t bflag;
    int32_t lflag;
    int32_t dflag;
    int32_t pflag;
    int32_t rflag;
    int32_t cflag;
    char server[OPT_SERVER_MAX + 1];
    char logid[OPT_LOGID_MAX + 1];
    int32_t first_offset;
    int32_t last_offset;
    char date[OPT_DATE_SIZE];
    AR_time_t first_day;
    AR_time_t last_day;
    char logdir[OPT_PATH_SIZE];
    char outdir[OPT_PATH_SIZE];
    char rulefile[OPT_PATH_SIZE];
    int32_t charcode;
} OPTINFO;

// 0, or OPT_REFUSED after printing the message. The record is zeroed by the caller.
int CheckOption(int argc, char** argv, OPTINFO* options);

#ifdef __cplusplus
}
#endif
