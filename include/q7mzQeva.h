/* The query engine library q7mzQeva: the records and functions that cross the library's edge.
 *
 * The search command of the log retrieval service reads a handle's current message directly
 * (QevaMessage: id, text, the first argument's value) and passes the handle's embedded QevaLogFile
 * to the message and log helpers below, so the field order of these records is an interface.
 * Pointer fields take the width of the build; the library and its callers compile against this
 * one declaration.
 *
 * Every function here has C linkage. Nothing here is thread-safe for one state: a log-file state
 * and a message context belong to one handle, and one handle to one thread at a time.
 */
#ifndef Q7MZQEVA_H
#define Q7MZQEVA_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Operation log ------------------------------------------------------------------------- */

/* The log-file state of one handle; all writers do nothing while `on` is 0. */
typedef struct QevaLogFile {
    int32_t on;          /* 1 logging on, 0 off */
    char* path;          /* owned copy of the log path */
    char* oldPath;       /* owned: the log path followed by "_old" (the rotation path) */
    int32_t limit;       /* bytes: the limit in MB shifted left by 20; 0 = no rotation */
    int32_t reserved;    /* stored at set-up, always 0 */
    FILE* stream;        /* the log opened for appending, or NULL */
} QevaLogFile;

/* Starts one log line: runs the size check (rotation), writes "YYYY/MM/DD hh:mm:ss " and hands
 * the stream out through *stream. While logging is off it returns 0 and leaves *stream as the
 * caller set it, so a caller that starts with NULL writes nothing. Other results: the check's
 * code (-5 cannot open, -1 size or rotation failure) or -4 on a write error. */
QV_EXPORT int qevaRlsOpelogOutPre(QevaLogFile* log, FILE** stream);

/* Ends the line begun by qevaRlsOpelogOutPre: writes "\n" and flushes, but only when `stream` is
 * the state's current stream and logging is on. 0, or -4 on a write or flush error. */
QV_EXPORT int qevaRlsOpelogOutPost(QevaLogFile* log, FILE* stream);

/* ---- Messages ------------------------------------------------------------------------------ */

enum {
    QEVA_MSG_ARG_COUNT = 9,      /* argument records of one message */
    QEVA_MSG_BUILD_SIZE = 2048,  /* text buffer handed to the builders */
    QEVA_MSG_TEXT_SIZE = 2049    /* text buffer of the current message */
};

/* One built argument. kind 0 (int): word1 = value, word2 = 0; kind 1 (64-bit): word1 = low word,
 * word2 = high word; kind 2 (text): word1 = offset of the text in the message, word2 = its bytes. */
typedef struct QevaMsgArg {
    int32_t kind;
    int32_t reserved;
    int32_t word1;
    int32_t word2;
} QevaMsgArg;

/* One catalogue entry. */
typedef struct QevaMsgBody {
    int32_t level;        /* 0 information, 1 warning, 2..5 errors */
    int32_t id;           /* 1000..5570 */
    const char* body;     /* text with placeholders "<letter>*" */
    int32_t reserved[5];  /* zero */
} QevaMsgBody;

/* The current message of an engine. level and id are -1 while no message is set. */
typedef struct QevaMessage {
    int32_t level;
    int32_t id;
    const char* engineName;  /* "select", "analyze" or "replace"; constant text */
    const char* apiName;     /* the running export's name; constant text */
    char* text;              /* QEVA_MSG_TEXT_SIZE bytes, the complete message text */
    int32_t reserved[3];     /* the first two are zeroed at each reset */
    QevaMsgArg args[QEVA_MSG_ARG_COUNT];
} QevaMessage;

struct QevaBuf;

/* The message area at the head of each engine's reporting state. */
typedef struct QevaMsgContext {
    int32_t internalCode;     /* 0 after each reset; the failing code otherwise */
    struct QevaBuf* errTrace; /* bounded 4096-byte trace of "[ERR]" lines */
    QevaLogFile* logFile;     /* the handle's log; every message built is also written there */
    QevaMessage* current;     /* the current message */
} QevaMsgContext;

/* The catalogue entry of a message id, or NULL when the id has no message. */
QV_EXPORT const QevaMsgBody* QevaLibLo_GetMsgBody(int32_t id);

/* Builds "xmorv: <LEVEL>: <id>: <body with arguments>" into text (QEVA_MSG_BUILD_SIZE bytes) and,
 * when log is not NULL, writes the same message uncut as one log line. `ap` is positioned at the
 * first argument (the caller runs va_start/va_end around the call); the placeholder letters give
 * the types: D-K int64_t, d-k int, r-z const char* (NULL is written "(null)"). args receives
 * QEVA_MSG_ARG_COUNT records. 0, or -1 when the body and the argument count do not match. */
QV_EXPORT int QevaLibLo_BuildMessage(const QevaMsgBody* body, int argc, va_list ap, QevaMsgArg* args,
                                     int32_t* textLength, char* text, QevaLogFile* log);

/* Builds the fallback text "... 03006: An attempt to get the message and error level has failed.
 * Internal code = <idText>." the same way; argc and ap are not read. Always 0. */
QV_EXPORT int QevaLibLo_BuildErrorMessage(const char* idText, int argc, va_list ap, QevaMsgArg* args,
                                          int32_t* textLength, char* text, QevaLogFile* log);


/* ---- Handles and the exported operations -------------------------------------------------- */

struct QevaEnv;

/* Kinds of handle (QevaHandleKind). */
enum { QEVA_HANDLE_REPLACE = 1, QEVA_HANDLE_SELECT = 2, QEVA_HANDLE_ANALYZE = 3 };

/* One engine instance. A caller may read `valid` (the four bytes "QEVA" while the handle is
 * usable, "qeva" once its release began), `msgContext` (and through it the current message) and
 * the embedded `logFile`; everything else belongs to the library. */
typedef struct QevaHandle {
    int32_t kind;                /* QEVA_HANDLE_* */
    void* engine;                /* the engine's own context */
    QevaMsgContext* msgContext;  /* lies inside the engine context */
    char* logPath;               /* owned copy of LogFile, NULL without a log */
    QevaLogFile logFile;         /* logging off without a log */
    uint64_t startTicks;         /* millisecond ticks at the start lines of the running export */
    uint64_t endTicks;           /* ticks at the end of an Execute export */
    int32_t lineFeedMode;        /* 1 CRLF, 0 LF */
    char valid[4];               /* "QEVA" / "qeva", not NUL-terminated */
    struct QevaEnv* env;         /* aggregation and join handles only */
    int64_t* memUsage;           /* -1 not measured, -2 monitoring error, else bytes */
} QevaHandle;

/* Search. Texts are NUL-terminated in the run's character code; NULL where the operation allows
 * it. Every function returns 0 (AddQuery: the query number 1..1000) or -1; the reason is read
 * with the query functions below. */
QV_EXPORT int QevaAllocHandleSelect(QevaHandle** handle, const char* LogFile);
QV_EXPORT int QevaInitSelect(QevaHandle* handle, const char* CharacterCode, const char* InFileType,
                             const char* SkipChar, const char* SeparateChar, int AnkMix, int KNJMix,
                             const char* Reserve1, const char* Reserve2, const char* Reserve3);
QV_EXPORT int QevaAddQuerySelect(QevaHandle* handle, const char* Query, int WMode, const char* OutFile,
                                 const char* Reserve1, const char* Reserve2, const char* Reserve3);
QV_EXPORT int QevaDeleteQuerySelect(QevaHandle* handle, int QueryNo);
QV_EXPORT int QevaSetSchemaSelect(QevaHandle* handle, int mode, const char* schema);
QV_EXPORT int QevaSetDataSelect(QevaHandle* handle, int InFileCnt, const char* const* InFile);
QV_EXPORT int QevaExecuteSelect(QevaHandle* handle);
QV_EXPORT int QevaFreeHandleSelect(QevaHandle* handle);

/* Aggregation. */
QV_EXPORT int QevaAllocHandleAnalyze(QevaHandle** handle, const char* LogFile);
QV_EXPORT int QevaExecuteAnalyze(QevaHandle* handle, const char* CharCode, const char* InFileType,
                                 const char* in_file, const char* OutFileType, const char* out_file,
                                 const char* Gcondition, const char* Rcondition, const char* Gstring,
                                 const char* RootTagName, const char* Reserve2, const char* Reserve3);
QV_EXPORT int QevaSetWorkFolderAnalyze(QevaHandle* handle, const char* WorkFolder);
QV_EXPORT int QevaSetDHBucketAnalyze(QevaHandle* handle, int Buckets);
QV_EXPORT int QevaSetDHThresholdAnalyze(QevaHandle* handle, int Threshold);
QV_EXPORT int QevaFreeHandleAnalyze(QevaHandle* handle);

/* Join. */
QV_EXPORT int QevaAllocHandleReplace(QevaHandle** handle, const char* LogFile);
QV_EXPORT int QevaInitReplace(QevaHandle* handle, const char* CharacterCode, const char* InFileType,
                              const char* JnlFile, const char* MstFile, const char* ListDef,
                              const char* OutFileType, const char* OutputDef, const char* Jnode,
                              const char* Jcondition, const char* OutFile, const char* Reserve1,
                              const char* Reserve2, const char* Reserve3);
QV_EXPORT int QevaExecuteReplace(QevaHandle* handle);
QV_EXPORT int QevaFreeHandleReplace(QevaHandle* handle);

/* Queries: they report on the last other call on the handle and change nothing of it. Texts
 * handed out stay owned by the handle. Results 0, -1, or -4 for a NULL out-pointer
 * (QevaGetErrorMessage: 0 or -1). */
QV_EXPORT int QevaGetErrorMessage(QevaHandle* handle, int* Err_Code, const char** Err_Msg);
QV_EXPORT int QevaGetErrorLevel(QevaHandle* handle, int* level);   /* level 4 is reported as 3 */
QV_EXPORT int QevaGetMessageID(QevaHandle* handle, int* id);
QV_EXPORT int QevaGetMessageText(QevaHandle* handle, const char** text);
QV_EXPORT int QevaGetAPIName(QevaHandle* handle, const char** name);
/* Megabytes (rounded up) of the last Execute; answers only directly after a measured Execute. */
QV_EXPORT int QevaGetMemoryUsage(QevaHandle* handle, int* megabytes);

#ifdef __cplusplus
}
#endif

#endif /* Q7MZQEVA_H */
