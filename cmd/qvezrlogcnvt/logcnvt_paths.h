// The folders of one normalizer run, filled once by main from the command context and the options
// before the first raw log, and read by the rule loader and the output. Folders from the registry,
// settings and options are kept as written; only the file names the normalizer makes itself are
// lower-cased. Process-wide; single-threaded.
#pragma once

#include "cmdframe.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOGCNVT_SEPARATOR "/"
#define LOGCNVT_RULE_FOLDER "rule"
#define LOGCNVT_TMP_FOLDER "tmp"

typedef struct LOGCNVTPATHS {
    char ruledir[CMD_PATH_SIZE];  /* data folder "/rule": the registered compiled rules */
    char tmpdir[CMD_PATH_SIZE];   /* var folder "/tmp": files being written */
    char outdir[CMD_PATH_SIZE];   /* -D, else NormalizeDir, else (test mode) the current folder */
    char testrule[CMD_PATH_SIZE]; /* the -R rule compiled into tmpdir; "" without -R */
    char logpath[CMD_PATH_SIZE];  /* the raw log at hand, for messages */
} LOGCNVTPATHS;

// The run's folders (all "" until main fills them).
LOGCNVTPATHS* LogcnvtPaths(void);

#ifdef __cplusplus
}
#endif
