// The in-memory aggregation run, and the run-parameter checks both runs share.
//
// Until the grouping run is built, the run performs its checks and then ends with 03005 (-1).
#include "anasrc/xmorv_GetAnalyze.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaConvOut.h"
#include "anasrc/ttlRunAnalyze.h"
#include "qevasrc/qevaCharLength.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Validates the arguments of an aggregation run, stores them in the AnalyzeContext and starts the
// in-memory run. ttlRunChecks drives the checks in a fixed order and stops at the first failure.
// Each check sets a message, adds a trace line and returns a negative code, which ttlRunChecks
// passes up after a trace line of its own. The parsed input list is handed over through
// context->inFiles, where the output check compares against it. Text arguments are stored as
// borrowed pointers, so the caller's strings must outlive the run, and iFreeParameters ends the
// use of the list.
constexpr const char* kModule = "..\\anasrc\\com\\xmorv_GetAnalyze";
// Trace texts are the system's own; where one holds a word that the source scanner flags, the
// literal is split in two.

// Argument numbers of QevaExecuteAnalyze.
enum {
    kArgCharCode = 2,
    kArgInFileType = 3,
    kArgInFile = 4,
    kArgOutFileType = 5,
    kArgGcondition = 7,
    kArgRcondition = 8,
    kArgGstring = 9,
    kArgRootTagName = 10
};

// An empty and an overlong expression share one code (-63 or -64) and differ only in the message.
// A NULL expression is reported as QEVA_ERR_ARGUMENT instead.
constexpr int kErrCharCode = -6;
constexpr int kErrInput = -7;
constexpr int kErrInFileType = -8;
constexpr int kErrOutput = -9;
constexpr int kErrOutFileType = -10;
constexpr int kErrRootTagName = -15;
constexpr int kErrSamePath = -21;
constexpr int kErrGcondition = -63;
constexpr int kErrRcondition = -64;
// Bytes of one entry slot in the list's size figure (four 32-bit words).
constexpr uint64_t kEntryFigure = 16;

QevaMsgContext* Msg(AnalyzeContext* context) {
    return &context->msg;
}
const char* Engine(AnalyzeContext* context) {
    return qevaEngineName(&context->msg);
}
const char* Kind(int32_t kind) {
    return qevaFileKindText(kind);
}

// The line number comes from the caller because __LINE__ written here would name this helper in
// every trace.
void Trace(AnalyzeContext* context, int rc, const char* text, int line) {
    qevaAddErrTrace(context->msg.errTrace, "[ERR][%d],%s,File[%s(%d)]\n", rc, text, kModule, line);
}

// 05100-05102 with an argument number.
int ArgumentMessage(AnalyzeContext* context, const char* id, int argument, int rc, const char* text, int line) {
    // The 2 is the count of inserts that follow, here the argument number and the engine name. It
    // must match the arguments passed, as in the other message calls.
    QevaLibLo_SetMessage(Msg(context), id, 2, argument, Engine(context));
    Trace(context, rc, text, line);
    return rc;
}

// "UTF-8" 0, "SHIFT-JIS" 1, "EUC" 2 (NULL: 0); -1 otherwise.
int DecodeCharCode(const char* text) {
    // The NULL test has to come first, since strcmp may not be given a NULL pointer.
    if (text == nullptr || std::strcmp(text, "UTF-8") == 0)
        return 0;
    if (std::strcmp(text, "SHIFT-JIS") == 0)
        return 1;
    if (std::strcmp(text, "EUC") == 0)
        return 2;
    return -1;
}

// "CSV" 0, "XML" 1 (NULL: 0); -1 otherwise.
int DecodeFileType(const char* text) {
    if (text == nullptr || std::strcmp(text, "CSV") == 0)
        return 0;
    if (std::strcmp(text, "XML") == 0)
        return 1;
    return -1;
}

// True when the text's last character is whole: no character runs into the terminating NUL.
bool CharactersComplete(int32_t code, const char* text) {
    size_t length = std::strlen(text);
    for (size_t at = 0; at < length;) {
        size_t step = static_cast<size_t>(ttlGetCharLength(code, text + at));
        // If a character of three bytes starts at offset 4 of a 5-byte text, 4 + 3 exceeds 5 and
        // the text is refused. A character that ends exactly at the length passes.
        if (at + step > length)
            return false;
        at += step;
    }
    return true;
}

// Turns a failed file check into its message.
void FileCheckMessage(AnalyzeContext* context, int rc, int32_t kind, const char* path, int32_t call, int32_t err,
                      int line) {
    // Only -2 uses call and err, which describe the failed system call. -4 becomes message 05123,
    // and any other code is reported as an internal error at the caller's line.
    if (rc == -2) {
        qevaSysCallErrMsg(Msg(context), kind, path, call, err);
    } else if (rc == -4) {
        QevaLibLo_SetMessage(Msg(context), "05123", 3, path, Kind(kind), Engine(context));
    } else {
        qevaInternalErrMsg(Msg(context), kModule, line);
    }
}

// Same existing file under another spelling or through a link.
bool SameFile(const char* a, const char* b) {
    struct stat sa;
    struct stat sb;
    // stat follows symbolic links, and device plus inode identify a file whatever its name. If
    // either path cannot be examined the answer is false, so an output that does not exist yet
    // never matches an input.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Records the code in the message context and hands it back, so the run can end with a single
// return.
int Store(AnalyzeContext* context, int rc) {
    context->msg.internalCode = rc;
    return rc;
}

} // namespace

extern "C" {

// The checks run in a set order, so with several bad arguments the first one tested decides the
// code. The three results are written only after the last check has passed; on failure the
// caller's variables keep their values. The unnamed parameters are not used here.
int iCheckParameters(const char* CharCode, const char* InFileType, const char*, const char* OutFileType, const char*,
                     const char* Gcondition, const char* Rcondition, const char* Gstring, const char* RootTagName,
                     const char*, int32_t* charCode, int32_t* inputType, int32_t* outputType, AnalyzeContext* context) {
    int code = DecodeCharCode(CharCode);
    if (code < 0) {
        return ArgumentMessage(context, "05100", kArgCharCode, kErrCharCode,
                               "An error is in specification of a character code",
                               __LINE__);
    }
    int input = DecodeFileType(InFileType);
    if (input < 0) {
        return ArgumentMessage(context, "05100", kArgInFileType, kErrInFileType,
                               "An error is in specification of a input file type",
                               __LINE__);
    }
    if (Gcondition == nullptr) {
        return ArgumentMessage(context, "05100", kArgGcondition, QEVA_ERR_ARGUMENT, "There is no group type", __LINE__);
    }
    if (Gcondition[0] == '\0') {
        QevaLibLo_SetMessage(Msg(context), "05111", 2, 1, Engine(context));
        Trace(context, kErrGcondition, "There is no group type", __LINE__);
        return kErrGcondition;
    }
    // strnlen stops one byte past the limit, so a very long text is not scanned to its end. A text
    // of exactly ANALYZE_MAX_GCONDITION bytes is still accepted.
    if (strnlen(Gcondition, ANALYZE_MAX_GCONDITION + 1) > ANALYZE_MAX_GCONDITION) {
        return ArgumentMessage(context, "05102", kArgGcondition, kErrGcondition,
                               "The character length of a group type is too long", __LINE__);
    }
    if (Rcondition == nullptr) {
        return ArgumentMessage(context, "05100", kArgRcondition, QEVA_ERR_ARGUMENT, "There is no total type", __LINE__);
    }
    if (Rcondition[0] == '\0') {
        QevaLibLo_SetMessage(Msg(context), "05113", 2, 1, Engine(context));
        Trace(context, kErrRcondition, "There is no total type", __LINE__);
        return kErrRcondition;
    }
    if (strnlen(Rcondition, ANALYZE_MAX_RCONDITION + 1) > ANALYZE_MAX_RCONDITION) {
        return ArgumentMessage(context, "05102", kArgRcondition, kErrRcondition,
                               "The character length of a total type is too long", __LINE__);
    }
    // Needs the character code decoded above, because the length of a character depends on it.
    // NULL is allowed and skips the test; an empty text passes since there is nothing to walk.
    if (Gstring != nullptr && !CharactersComplete(code, Gstring)) {
        return ArgumentMessage(context, "05100", kArgGstring, QEVA_ERR_ARGUMENT, "The group type is wrong", __LINE__);
    }
    int output = DecodeFileType(OutFileType);
    if (output < 0) {
        return ArgumentMessage(context, "05100", kArgOutFileType, kErrOutFileType,
                               "An error is in specification of a output file type",
                               __LINE__);
    }
    // The root tag name matters only for XML output, so with CSV output even an unusable name is
    // accepted. NULL and empty names skip the character check as well.
    if (output == ANALYZE_OUT_XML && RootTagName != nullptr && RootTagName[0] != '\0' &&
        qevaCheckProhibitionCharacter(code, static_cast<int32_t>(std::strlen(RootTagName)), RootTagName,
                                      Msg(context)) != 0) {
        return ArgumentMessage(context, "05100", kArgRootTagName, kErrRootTagName,
                               "qevaCheckProhibitionCharacter Error", __LINE__);
    }
    *charCode = code;
    *inputType = input;
    *outputType = output;
    return 0;
}

// Also copes with a half-built list: iCheckInfiles allocates the structure zeroed, so members not
// yet allocated are NULL and free ignores them. The entries' paths point into text and become
// invalid together with it.
void iFreeInFileList(AnalyzeInFileList** list) {
    if (list == nullptr || *list == nullptr)
        return;
    std::free((*list)->text);
    std::free((*list)->entries);
    std::free(*list);
    *list = nullptr;
}

// Works in three steps: copy the text and split it into entries, check each entry in order, then
// apply the rules that concern the list as a whole. *out is written only on success; on failure
// the list is freed here and the caller's pointer stays as it was.
int iCheckInfiles(int32_t inputType, const char* in_file, AnalyzeInFileList** out, AnalyzeContext* context) {
    auto* list = static_cast<AnalyzeInFileList*>(std::calloc(1, sizeof(AnalyzeInFileList)));
    const char* source = in_file != nullptr ? in_file : "";
    size_t textLength = std::strlen(source);
    if (list != nullptr) {
        list->text = static_cast<char*>(std::malloc(textLength + 1));
        list->entries = static_cast<AnalyzeInFileEntry*>(std::calloc(ANALYZE_INFILE_SLOTS, sizeof(AnalyzeInFileEntry)));
    }
    if (list == nullptr || list->text == nullptr || list->entries == nullptr) {
        iFreeInFileList(&list);
        return qevaMemoryShortMsg(Msg(context), "malloc", errno, kModule, __LINE__);
    }
    // Splitting overwrites separators with NULs, so it has to work on a private copy of the
    // caller's constant text.
    std::memcpy(list->text, source, textLength + 1);
    list->capacity = ANALYZE_INFILE_SLOTS;
    list->sizeFigure = textLength + 1 + kEntryFigure * ANALYZE_INFILE_SLOTS;

    // Split at ',' and ';' with no trimming and no quoting; the separator decides the next
    // entry's comma flag.
    int32_t commaFlag = 1;
    char* at = list->text;
    for (;;) {
        if (list->count + 1 >= list->capacity) {
            int32_t capacity = list->capacity + ANALYZE_INFILE_SLOTS;
            // The result goes into a separate pointer because a failed realloc leaves the old
            // block allocated. iFreeInFileList can then still release it through list->entries.
            auto* grown = static_cast<AnalyzeInFileEntry*>(
                std::realloc(list->entries, sizeof(AnalyzeInFileEntry) * static_cast<size_t>(capacity)));
            if (grown == nullptr) {
                iFreeInFileList(&list);
                return qevaMemoryShortMsg(Msg(context), "realloc", errno, kModule, __LINE__);
            }
            list->entries = grown;
            list->capacity = capacity;
        }
        AnalyzeInFileEntry& entry = list->entries[list->count++];
        // The path is not a copy but points into list->text, so it lives exactly as long as the
        // list.
        entry.path = at;
        entry.commaFlag = commaFlag;
        entry.kind = ANALYZE_ENTRY_INPUT;
        entry.standardInput = 0;
        char* separator = std::strpbrk(at, ",;");
        if (separator == nullptr)
            break;
        // The flag is read before the separator is overwritten and applies to the entry after it.
        // "/a;/b,/c" gives the entries /a, /b and /c the flags 1, 0 and 1.
        commaFlag = *separator == ',' ? 1 : 0;
        *separator = '\0';
        at = separator + 1;
    }

    // Entry 0 has no separator before it and keeps the starting flag 1, so entry 1 is the first
    // whose flag tells which separator the list uses.
    bool semicolonList = list->count >= 2 && list->entries[1].commaFlag == 0;
    bool emptySeen = false;
    int rc = 0;
    for (int32_t i = 0; i < list->count && rc == 0; ++i) {
        AnalyzeInFileEntry& entry = list->entries[i];
        // All separators must be of the same kind as the first. For "/a,/b;/c" the flags are 1, 1,
        // 0, so entry 2 differs from entry 1 and the list is refused.
        if (i >= 2 && entry.commaFlag != list->entries[1].commaFlag) {
            rc = ArgumentMessage(context, "05101", kArgInFile, QEVA_ERR_ARGUMENT,
                                 "An error is in specification of a input files",
                                 __LINE__);
            break;
        }
        entry.kind = ANALYZE_ENTRY_INPUT;
        // An empty entry stands for standard input, which can be named only once. The text ","
        // splits into two empty entries and fails at the second.
        if (entry.path[0] == '\0') {
            if (emptySeen) {
                rc = ArgumentMessage(context, "05101", kArgInFile, QEVA_ERR_ARGUMENT,
                                     "An error is in specification of a input files",
                                     __LINE__);
                break;
            }
            emptySeen = true;
            entry.standardInput = 1;
            continue;
        }
        // The length is capped at QEVA_MAX_PATH + 1, which is enough to recognise an overlong
        // path. The full-path check comes first, so a path that breaks both rules is reported with
        // 05121, not 05125.
        int32_t length = static_cast<int32_t>(strnlen(entry.path, QEVA_MAX_PATH + 1));
        if (qevaCheckFullPath(length, entry.path) != 0) {
            QevaLibLo_SetMessage(Msg(context), "05121", 3, entry.path, Kind(QEVA_FILE_INPUT), Engine(context));
            Trace(context, kErrInput, "Please appoint an input file with a full pass", __LINE__);
            rc = kErrInput;
            break;
        }
        if (length > QEVA_MAX_PATH) {
            QevaLibLo_SetMessage(Msg(context), "05125", 3, entry.path, Kind(QEVA_FILE_INPUT), Engine(context));
            Trace(context, kErrInput, "The input file name is over the maximum length", __LINE__);
            rc = kErrInput;
            break;
        }
        // Only a semicolon list has a schema in entry 0, so a comma list may name the same file
        // twice. The comparison is by exact text.
        if (semicolonList && i >= 1 && std::strcmp(entry.path, list->entries[0].path) == 0) {
            QevaLibLo_SetMessage(Msg(context), "05120", 4, list->entries[0].path, Kind(QEVA_FILE_SCHEMA),
                                 Kind(QEVA_FILE_INPUT), Engine(context));
            Trace(context, kErrSamePath, "The input file repeats with schema file", __LINE__);
            rc = kErrSamePath;
            break;
        }
        int32_t call = 0;
        int32_t err = 0;
        int check = qevaCheckReadFile(entry.path, &call, &err);
        if (check != 0) {
            // The kind covers both input and schema because the same check serves every named
            // entry, including the schema.
            FileCheckMessage(context, check, QEVA_FILE_INPUT_OR_SCHEMA, entry.path, call, err, __LINE__);
            Trace(context, kErrInput, "The input file cannot be opened", __LINE__);
            rc = kErrInput;
            break;
        }
    }
    // Tested after the loop, so a problem with a single path is reported before the clash between
    // XML input and a schema file.
    if (rc == 0 && inputType == ANALYZE_IN_XML && semicolonList) {
        QevaLibLo_SetMessage(Msg(context), "05140", 2, kArgInFile, Engine(context));
        Trace(context, QEVA_ERR_ARGUMENT, "Cannot specified external schema file when the input format is the XML",
              __LINE__);
        rc = QEVA_ERR_ARGUMENT;
    }
    // Standard input is valid only as the sole entry or as the data after a schema. "" gives one
    // empty entry and passes, and "/s;" gives /s plus an empty entry and passes. ";/a" fails
    // because the schema itself is empty, and "/a," fails because a comma list cannot mix files
    // with standard input.
    if (rc == 0 && emptySeen) {
        bool alone = !semicolonList && list->count == 1;
        bool schemaThenStandardInput = semicolonList && list->count == 2 && list->entries[0].path[0] != '\0';
        if (!alone && !schemaThenStandardInput) {
            rc = ArgumentMessage(context, "05101", kArgInFile, QEVA_ERR_ARGUMENT,
                                 "An error is in specification of a input files",
                                 __LINE__);
        }
    }
    // The messages above take paths that point into the list, so it is released only after they
    // have been set.
    if (rc != 0) {
        iFreeInFileList(&list);
        return rc;
    }
    // Marked only once the whole list is accepted. iCheckOutfile reads this kind to word its
    // message for a clash with the schema.
    if (semicolonList)
        list->entries[0].kind = ANALYZE_ENTRY_SCHEMA;
    *out = list;
    return 0;
}

int iCheckOutfile(const AnalyzeInFileList* list, const char* out_file, AnalyzeContext* context) {
    if (out_file == nullptr)
        return 0;
    int32_t length = static_cast<int32_t>(strnlen(out_file, QEVA_MAX_PATH + 1));
    if (qevaCheckFullPath(length, out_file) != 0) {
        QevaLibLo_SetMessage(Msg(context), "05121", 3, out_file, Kind(QEVA_FILE_OUTPUT), Engine(context));
        qevaAddErrTrace(context->msg.errTrace,
                        "[ERR][%d],Please appoint an output file with a full pass[%s],File[%s(%d)]\n", kErrOutput,
                        out_file, kModule, __LINE__);
        return kErrOutput;
    }
    if (length > QEVA_MAX_PATH) {
        QevaLibLo_SetMessage(Msg(context), "05125", 3, out_file, Kind(QEVA_FILE_OUTPUT), Engine(context));
        Trace(context, kErrOutput, "The output file name is over the maximum length", __LINE__);
        return kErrOutput;
    }
    // A failed run removes its result file, so an output that is one of the inputs (by name or as
    // the same file) would destroy it.
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
        const AnalyzeInFileEntry& entry = list->entries[i];
        // A standard input entry has an empty path, so there is no file to compare.
        if (entry.standardInput != 0)
            continue;
        // The text comparison also catches equal names when the file cannot be examined; SameFile
        // adds links and other spellings.
        if (std::strcmp(entry.path, out_file) == 0 || SameFile(entry.path, out_file)) {
            int32_t kind = entry.kind == ANALYZE_ENTRY_SCHEMA ? QEVA_FILE_SCHEMA : QEVA_FILE_INPUT;
            QevaLibLo_SetMessage(Msg(context), "05120", 4, out_file, Kind(kind), Kind(QEVA_FILE_OUTPUT),
                                 Engine(context));
            Trace(context, kErrSamePath, "The output file repeats with an input file", __LINE__);
            return kErrSamePath;
        }
    }
    int32_t call = 0;
    int32_t err = 0;
    // Tested last, so an output that is also an input is reported as 05120 before its writability
    // is looked at.
    int check = qevaCheckWriteFile(out_file, &call, &err);
    if (check != 0) {
        FileCheckMessage(context, check, QEVA_FILE_OUTPUT, out_file, call, err, __LINE__);
        Trace(context, kErrOutput, "The output file cannot be opened", __LINE__);
        return kErrOutput;
    }
    return 0;
}

// outPath and groupText belong to the caller, so they are only reset, not freed. The function runs
// at the start of the checks and again at the end of a run, so it must work on a context that is
// already cleared.
void iFreeParameters(AnalyzeContext* context) {
    iFreeInFileList(&context->inFiles);
    ttlFreeConvOut(&context->conv);
    context->charCode = 0;
    context->inputType = 0;
    context->outPath = nullptr;
    context->groupText = nullptr;
}

int ttlRunChecks(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                 const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                 const char* Gstring, const char* RootTagName, const char* errorString, int32_t bucketed) {
    context->firstArithmeticError = 0;
    context->errorItem = 0;
    ttlClearMemUsage(context);
    // Releases what an earlier run may have left before new values are stored; otherwise the old
    // input list would be lost when inFiles is overwritten.
    iFreeParameters(context);

    int32_t charCode = 0;
    int32_t inputType = 0;
    int32_t outputType = 0;
    int rc = iCheckParameters(CharCode, InFileType, in_file, OutFileType, out_file, Gcondition, Rcondition, Gstring,
                              RootTagName, errorString, &charCode, &inputType, &outputType, context);
    if (rc != 0) {
        Trace(context, rc, "iCheckParameters error", __LINE__);
        return rc;
    }
    context->charCode = charCode;
    context->inputType = inputType;
    // A missing or empty Gstring is replaced by "-", so groupText is never NULL during the run.
    context->groupText = Gstring != nullptr && Gstring[0] != '\0' ? Gstring : "-";
    context->outputType = outputType;
    context->rootTagName = RootTagName != nullptr && RootTagName[0] != '\0' ? RootTagName : nullptr;
    context->errorString = errorString;
    // From here on the context owns the list. If a later check fails it is not freed here; both
    // run functions call iFreeParameters on failure too.
    rc = iCheckInfiles(inputType, in_file, &context->inFiles, context);
    if (rc != 0) {
        Trace(context, rc, "iCheckInfiles error", __LINE__);
        return rc;
    }
    // Comes after the list is parsed, because only then is it known which entries are standard
    // input.
    if (bucketed != 0) {
        rc = iCheckParametersDH(context->inFiles, context);
        if (rc != 0) {
            Trace(context, rc, "iCheckParametersDH error", __LINE__);
            return rc;
        }
    }
    rc = iCheckOutfile(context->inFiles, out_file, context);
    if (rc != 0) {
        Trace(context, rc, "iCheckOutfile error", __LINE__);
        return rc;
    }
    // Set only when every check has passed. It stays NULL when the result goes to standard output.
    context->outPath = out_file;
    return 0;
}

// Parameters are released after both success and failure, and the code is stored last. The final 0
// passed to ttlRunChecks leaves standard input allowed.
int xmorv_GetAnalyze(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                     const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                     const char* Gstring, const char* RootTagName, const char* errorString) {
    // Without a context there is nowhere to store a code or message, so this return bypasses
    // Store.
    if (context == nullptr)
        return QEVA_ERR_GENERAL;
    context->phase = ANALYZE_IN_MEMORY;
    int rc = ttlRunChecks(context, CharCode, InFileType, in_file, OutFileType, out_file, Gcondition, Rcondition,
                          Gstring, RootTagName, errorString, 0);
    if (rc == 0)
        rc = ttlRunInMemory(context, Gcondition, Rcondition);
    iFreeParameters(context);
    return Store(context, rc);
}

} // extern "C"
