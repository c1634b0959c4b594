// Message building, the current message and the system-call message.
#include "qevasrc/qevaLibMsg.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaLogOut.h"

namespace {

constexpr const char* kModule = "..\\qevasrc\\com\\qevaLibMsg";
constexpr const char* kProductWord = "xmorv";
constexpr const char* kNullText = "(null)";
// Number of the message that stands in when an ID is malformed or unknown or its body cannot be
// built.
constexpr int kFallbackId = 3006;
constexpr const char* kFallbackBody = "An attempt to get the message and error level has failed. Internal code = ";
// The body part of a text may take this many bytes behind the prefix ...
constexpr size_t kBodyLimit = 1024;
// ... and the whole text at most this many (the build buffer less its NUL).
constexpr size_t kTextLimit = QEVA_MSG_BUILD_SIZE - 1;

// Indexed by file kind, so the order must follow the kind constants. An entry left out at the end
// would be NULL, which qevaSysCallErrMsg reports as an internal error.
constexpr const char* kFileKindTexts[QEVA_FILE_KIND_COUNT] = {
    "input file",        "output file",
    "schema file",       "input file or schema file",
    "journal file",      "schema file for journal",
    "master file",       "schema file for master",
    "temporary file",    "work directory",
    "log file",          "environment file",
    "query definition file", "input definition file",
    "output definition file", "join condition file",
    "aggregation condition file", "journal file or schema file for journal",
    "master file or schema file for master"};

// Indexed by the QEVA_SYS_ constants in the same way; these texts appear in messages as they are.
constexpr const char* kSysCallTexts[QEVA_SYS_CALL_COUNT] = {
    "open", "stati64", "read", "write", "close", "fopen", "_setmode", "lseek", "remove", "(opendir)",
    "(readdir_r)", "fgets", "fclose"};

// Any level other than information and warning reads as ERROR.
const char* LevelWord(int32_t level) {
    if (level == QEVA_LEVEL_INFO) {
        return "INFO";
    }
    return level == QEVA_LEVEL_WARNING ? "WARNING" : "ERROR";
}

// The message text under construction (cut at its limit) and its uncut copy in the log line.
class MessageWriter {
public:
    // Starts the log line together with the text. If no stream is handed back, stream_ stays NULL
    // and only the text is built.
    MessageWriter(char* text, QevaLogFile* log) : text_(text), log_(log) {
        text_[0] = '\0';
        if (log_ != nullptr) {
            qevaRlsOpelogOutPre(log_, &stream_);
        }
    }
    // Ends the log line on every way out, the early -1 returns of QevaLibLo_BuildMessage included.
    ~MessageWriter() {
        if (log_ != nullptr && stream_ != nullptr) {
            qevaRlsOpelogOutPost(log_, stream_);
        }
    }
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // Never above kTextLimit, so the build buffer keeps one byte for the NUL.
    void SetLimit(size_t limit) { limit_ = limit < kTextLimit ? limit : kTextLimit; }
    size_t length() const { return length_; }

    // Appends bytes; the text takes what its limit allows, the log takes all.
    void Append(const char* bytes, size_t count) {
        // The comparison comes before the subtraction because both values are unsigned: a limit
        // below the length would wrap to a huge room.
        size_t room = limit_ > length_ ? limit_ - length_ : 0;
        size_t taken = count < room ? count : room;
        std::memcpy(text_ + length_, bytes, taken);
        length_ += taken;
        text_[length_] = '\0';
        if (stream_ != nullptr && count > 0) {
            std::fwrite(bytes, 1, count, stream_);
        }
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }

    void AppendPrefix(int32_t level, int32_t id) {
        char prefix[64];
        int n = std::snprintf(prefix, sizeof prefix, "%s: %s: %05d: ", kProductWord, LevelWord(level), id);
        Append(prefix, n > 0 ? static_cast<size_t>(n) : 0);
        // The body limit counts from the end of the prefix. "xmorv: ERROR: 03000: " is 21 bytes,
        // so that text may reach 1045 bytes, or kTextLimit if that is less.
        SetLimit(length_ + kBodyLimit);
    }

private:
    char* text_;
    QevaLogFile* log_;
    FILE* stream_ = nullptr;
    size_t length_ = 0;
    size_t limit_ = kTextLimit;
};

bool IsLetterIn(char letter, char first, char last) { return letter >= first && letter <= last; }

// Accepts exactly five decimal digits, so the atoi that follows sees a number from 0 to 99999 and
// no sign or blank.
bool IsFiveDigitId(const char* idText) {
    if (idText == nullptr || std::strlen(idText) != 5) {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (idText[i] < '0' || idText[i] > '9') {
            return false;
        }
    }
    return true;
}

// Decides whether a new message replaces the current one. A warning or worse replaces information,
// QEVA_LEVEL_DATA or above replaces a warning, and after that the current message stays, so the
// first error is not hidden by those that follow it.
bool NewMessageWins(int32_t current, int32_t incoming) {
    if (current < QEVA_LEVEL_INFO) {
        return true;
    }
    if (current == QEVA_LEVEL_INFO) {
        return incoming >= QEVA_LEVEL_WARNING;
    }
    if (current == QEVA_LEVEL_WARNING) {
        return incoming >= QEVA_LEVEL_DATA;
    }
    return false;
}

}  // namespace

extern "C" {

const char* qevaFileKindText(int32_t kind) {
    return kind >= 0 && kind < QEVA_FILE_KIND_COUNT ? kFileKindTexts[kind] : nullptr;
}

const char* qevaSysCallText(int32_t call) {
    return call >= 0 && call < QEVA_SYS_CALL_COUNT ? kSysCallTexts[call] : nullptr;
}

// Fills a catalogue body whose placeholders are a letter followed by "*". The letter alone selects
// the type read from ap: D to K int64_t, d to k int, r to z a string. With the arguments "a.csv"
// and 2, "r* has d* errors" gives "a.csv has 2 errors". The caller must pass exactly these types,
// as nothing can check them. On -1 the buffer may hold a partly built text.
int QevaLibLo_BuildMessage(const QevaMsgBody* body, int argc, va_list ap, QevaMsgArg* args, int32_t* textLength,
                           char* text, QevaLogFile* log) {
    if (body == nullptr || body->body == nullptr || args == nullptr || text == nullptr) {
        return -1;
    }
    std::memset(args, 0, sizeof(QevaMsgArg) * QEVA_MSG_ARG_COUNT);
    MessageWriter out(text, log);
    out.AppendPrefix(body->level, body->id);

    const char* pieceStart = body->body;
    int count = 0;
    for (const char* p = pieceStart; *p != '\0'; ++p) {
        if (*p != '*') {
            continue;
        }
        // The letter in front of "*" belongs to the placeholder, never to a copied piece.
        if (p == pieceStart) {
            // This also rejects a "*" right behind a placeholder, as in "d**", because no letter
            // of its own stands in front of it.
            return -1;
        }
        char letter = p[-1];
        out.Append(pieceStart, static_cast<size_t>(p - 1 - pieceStart));
        // Checked before va_arg, since reading more arguments than were passed is undefined.
        if (++count > QEVA_MSG_ARG_COUNT || count > argc) {
            return -1;
        }
        QevaMsgArg& record = args[count - 1];
        char number[32];
        if (IsLetterIn(letter, 'D', 'K')) {
            int64_t value = va_arg(ap, int64_t);
            // The value is split through its unsigned form into a low and a high word. 4294967298,
            // which is 2^32 + 2, gives word1 = 2 and word2 = 1.
            uint64_t bits = static_cast<uint64_t>(value);
            record.kind = 1;
            record.word1 = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFU));
            record.word2 = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
            std::snprintf(number, sizeof number, "%" PRId64, value);
            out.Append(number);
        } else if (IsLetterIn(letter, 'd', 'k')) {
            int value = va_arg(ap, int);
            record.kind = 0;
            record.word1 = value;
            std::snprintf(number, sizeof number, "%d", value);
            out.Append(number);
        } else if (IsLetterIn(letter, 'r', 'z')) {
            const char* value = va_arg(ap, const char*);
            // A string is recorded as its offset and length in the finished text. The length comes
            // from what was really stored, so a value cut at the limit is recorded with its cut
            // length.
            size_t before = out.length();
            out.Append(value != nullptr ? value : kNullText);
            record.kind = 2;
            record.word1 = static_cast<int32_t>(before);
            record.word2 = static_cast<int32_t>(out.length() - before);
        } else {
            return -1;
        }
        pieceStart = p + 1;
    }
    out.Append(pieceStart);
    // Arguments left over are an error too. By now the whole text has been built and logged.
    if (count != argc) {
        return -1;
    }
    if (textLength != nullptr) {
        *textLength = static_cast<int32_t>(out.length());
    }
    return 0;
}

// Builds the fallback message, which names the ID that failed. It reads nothing from ap and
// returns 0 even when args or text is NULL and nothing is built.
int QevaLibLo_BuildErrorMessage(const char* idText, int argc, va_list ap, QevaMsgArg* args, int32_t* textLength,
                                char* text, QevaLogFile* log) {
    (void)argc;
    (void)ap;
    if (args == nullptr || text == nullptr) {
        return 0;
    }
    std::memset(args, 0, sizeof(QevaMsgArg) * QEVA_MSG_ARG_COUNT);
    MessageWriter out(text, log);
    out.AppendPrefix(QEVA_LEVEL_SYSTEM, kFallbackId);
    out.Append(kFallbackBody);
    size_t before = out.length();
    out.Append(idText != nullptr ? idText : kNullText);
    args[0].kind = 2;
    args[0].word1 = static_cast<int32_t>(before);
    args[0].word2 = static_cast<int32_t>(out.length() - before);
    out.Append(".");
    if (textLength != nullptr) {
        *textLength = static_cast<int32_t>(out.length());
    }
    return 0;
}

// Keeps the engineName pointer without copying the text, so the text must outlive the context.
// ctx->current is overwritten, not released, so an earlier message has to be freed first. On -3
// the context is unchanged.
int QevaLibLo_InitMessage(QevaMsgContext* ctx, const char* engineName, QevaLogFile* log) {
    if (ctx == nullptr) {
        return -1;
    }
    auto* message = static_cast<QevaMessage*>(std::calloc(1, sizeof(QevaMessage)));
    char* text = static_cast<char*>(std::calloc(QEVA_MSG_TEXT_SIZE, 1));
    if (message == nullptr || text == nullptr) {
        std::free(message);
        std::free(text);
        return -3;
    }
    message->text = text;
    message->engineName = engineName;
    ctx->current = message;
    ctx->logFile = log;
    QevaLibLo_ClearMessage(ctx, nullptr);
    return 0;
}

// The pointer is reset, so a second call does nothing. The log state is left alone, as the context
// does not own it.
void QevaLibLo_FreeMessage(QevaMsgContext* ctx) {
    if (ctx == nullptr || ctx->current == nullptr) {
        return;
    }
    std::free(ctx->current->text);
    std::free(ctx->current);
    ctx->current = nullptr;
}

// Resets the message for a new API call, while the text buffer and the engine name stay. apiName
// is stored as a pointer and must remain valid as long as the message is used.
int QevaLibLo_ClearMessage(QevaMsgContext* ctx, const char* apiName) {
    if (ctx == nullptr || ctx->current == nullptr) {
        return -1;
    }
    QevaMessage* m = ctx->current;
    m->level = QEVA_LEVEL_NONE;
    m->id = -1;
    m->apiName = apiName;
    if (m->text != nullptr) {
        m->text[0] = '\0';
    }
    m->reserved[0] = 0;
    m->reserved[1] = 0;
    std::memset(m->args, 0, sizeof m->args);
    return 0;
}

// Builds the message in a local buffer and copies it to the context only if it outranks the
// current one. The log line is written during the build, so a message that loses is still logged,
// and the call still returns 0.
int QevaLibLo_SetMessage(QevaMsgContext* ctx, const char* idText, int argc, ...) {
    if (ctx == nullptr || ctx->current == nullptr) {
        return -1;
    }
    char work[QEVA_MSG_BUILD_SIZE];
    QevaMsgArg args[QEVA_MSG_ARG_COUNT] = {};
    int32_t length = 0;
    // An ID that is not five digits skips the lookup and takes the same fallback as an unknown
    // number.
    const QevaMsgBody* body = IsFiveDigitId(idText) ? QevaLibLo_GetMsgBody(std::atoi(idText)) : nullptr;
    int rc = -1;
    va_list ap;
    va_start(ap, argc);
    if (body != nullptr) {
        rc = QevaLibLo_BuildMessage(body, argc, ap, args, &length, work, ctx->logFile);
    } else {
        QevaLibLo_BuildErrorMessage(idText, argc, ap, args, &length, work, ctx->logFile);
    }
    va_end(ap);
    if (body != nullptr && rc != 0) {
        // The failed build may have consumed arguments, so the list is started again before it is
        // passed on.
        va_start(ap, argc);
        QevaLibLo_BuildErrorMessage(idText, argc, ap, args, &length, work, ctx->logFile);
        va_end(ap);
    }
    // After a fallback rc is still -1: the fallback text goes to the log only, and the current
    // message stays as it was.
    if (rc != 0) {
        return -1;
    }
    QevaMessage* m = ctx->current;
    if (NewMessageWins(m->level, body->level)) {
        if (m->text != nullptr) {
            // The extra byte is the terminating NUL, which length does not count.
            std::memcpy(m->text, work, static_cast<size_t>(length) + 1);
        }
        std::memcpy(m->args, args, sizeof args);
        m->id = body->id;
        m->level = body->level;
    }
    return 0;
}

// Returns an empty string and never NULL, so callers can pass the result straight on as a string
// argument.
const char* qevaEngineName(const QevaMsgContext* ctx) {
    if (ctx == nullptr || ctx->current == nullptr || ctx->current->engineName == nullptr) {
        return "";
    }
    return ctx->current->engineName;
}

// Always returns -3, so a caller can return its result directly. errnum is a parameter because the
// calls made here could change errno.
int qevaMemoryShortMsg(QevaMsgContext* ctx, const char* call, int errnum, const char* module, int line) {
    qevaAddErrTrace(ctx != nullptr ? ctx->errTrace : nullptr,
                    "[ERR][%d],System call error.FuncName[%s],errno[%d],File[%s(%d)]\n", -3, call, errnum, module,
                    line);
    QevaLibLo_SetMessage(ctx, "03000", 1, qevaEngineName(ctx));
    return -3;
}

// Always returns -1. The argument order, string, int, string, has to match the placeholder letters
// of message 03005.
int qevaInternalErrMsg(QevaMsgContext* ctx, const char* module, int line) {
    QevaLibLo_SetMessage(ctx, "03005", 3, module, line, qevaEngineName(ctx));
    return -1;
}

// Picks the message from errno, the call and the kind of file. The tests run from special to
// general, so their order matters. Returns 0 once a message is chosen, or -1 when the kind or call
// number is out of range.
int qevaSysCallErrMsg(QevaMsgContext* ctx, int32_t kind, const char* path, int32_t call, int errnum) {
    const char* kindText = qevaFileKindText(kind);
    const char* callText = qevaSysCallText(call);
    if (kindText == nullptr || callText == nullptr) {
        return qevaInternalErrMsg(ctx, kModule, __LINE__);
    }
    const char* engine = qevaEngineName(ctx);
    // The calls that look up a path, for which ENOENT and ENOTDIR mean that the path itself is
    // wrong.
    bool pathCall = call == QEVA_SYS_OPEN || call == QEVA_SYS_STATI64 || call == QEVA_SYS_FOPEN ||
                    call == QEVA_SYS_OPENDIR;
    // Must come before the next branch, which also accepts ENOTDIR: opendir on a plain file gets
    // 05124, while open through a file used as a directory gets 05126.
    if (errnum == ENOTDIR && call == QEVA_SYS_OPENDIR) {
        QevaLibLo_SetMessage(ctx, "05124", 3, path, kindText, engine);
    } else if ((errnum == ENOENT || errnum == ENOTDIR) && pathCall) {
        QevaLibLo_SetMessage(ctx, "05126", 5, path, kindText, callText, errnum, engine);
    } else if (errnum == EIO) {
        QevaLibLo_SetMessage(ctx, "03001", 4, callText, path, kindText, engine);
    } else if (errnum == EACCES || errnum == EROFS) {
        QevaLibLo_SetMessage(ctx, "05122", 5, path, kindText, callText, errnum, engine);
    } else if (errnum == EISDIR && (call == QEVA_SYS_OPEN || call == QEVA_SYS_READ || call == QEVA_SYS_FOPEN)) {
        // For other calls EISDIR goes on to the general message below.
        QevaLibLo_SetMessage(ctx, "05123", 3, path, kindText, engine);
    } else if (errnum == ENOSPC && (call == QEVA_SYS_OPEN || call == QEVA_SYS_WRITE || call == QEVA_SYS_CLOSE) &&
               (kind == QEVA_FILE_OUTPUT || kind == QEVA_FILE_TEMPORARY || kind == QEVA_FILE_WORK_DIRECTORY)) {
        // A full disk gets its own message only for files the program writes: 03002 for the output
        // file, 03003 for temporary files and the work directory. With any other kind, ENOSPC ends
        // in 03004.
        QevaLibLo_SetMessage(ctx, kind == QEVA_FILE_OUTPUT ? "03002" : "03003", 2, path, engine);
    } else {
        // The general case names the call and the errno value, so an unexpected error can still be
        // traced.
        QevaLibLo_SetMessage(ctx, "03004", 4, callText, path, errnum, engine);
    }
    return 0;
}

}  // extern "C"
