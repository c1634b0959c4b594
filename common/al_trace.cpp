/*
 * Sends numbered checkpoints to an outside tracer, called through pointers looked up in a library,
 * and to the program's own traces. Opening reads the settings, loads the library, opens the sinks
 * and then notes the deepest level they take; writing compares with that number first, without the
 * lock, and drops what no sink wants. Reopening closes the sinks and repeats the steps on the
 * library already loaded. The tracer's functions report success as nonzero and the own traces as
 * 0; both become 0 or -1 here.
 */
#include "al_trace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "al_inifile.h"
#include "al_path.h"
#include "ar_lasterror.h"
#include "ar_loadlib.h"
#include "sc_string.h"

namespace {

using OpenTracer = int (*)(void*, uint32_t, const char*);
using Trace = int (*)(void*, int32_t, int32_t, const char*, uint32_t, int32_t, uint32_t, uint32_t, uint32_t,
                      const void*);
using CloseTracer = int (*)(void*, int32_t);
using SaveTracer = int (*)(const char*);

constexpr const char* kSettingsFolderWithoutRegistry = "/etc";

// Threshold and result are separate: with 11, 10, 10000, 10000 a 5 gives 10, 11 stays and 20000
// gives 10000. The comparisons come before the cast, so no large value is cut off by narrowing.
int32_t Clamp(long long value, int32_t low_threshold, int32_t low, int32_t high_threshold, int32_t high) {
    if (value < low_threshold)
        return low;
    if (value >= high_threshold)
        return high;
    return static_cast<int32_t>(value);
}

bool NumberOf(const char* text, long long* out) {
    if (SCstrisdigit(text) != 2)
        return false;
    // strtoll leaves errno alone on success, so an ERANGE from an earlier call would turn a plain
    // 5 into LLONG_MAX below.
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE)
        value = text[0] == '-' ? LLONG_MIN : LLONG_MAX;
    *out = value;
    return true;
}

} // namespace

struct ALTRACE {
    std::recursive_mutex lock;
    unsigned char context[AL_TRACER_CONTEXT_SIZE] = {};
    bool tracer_open = false;
    ALLTRACE* own = nullptr;
    AR_HMODULE library = nullptr;
    OpenTracer open = nullptr;
    Trace trace = nullptr;
    CloseTracer close = nullptr;
    SaveTracer save = nullptr;
    uint32_t pid = 0;
    std::string name;
    ALTRACESETTINGS settings{};
    // The deepest level any open sink takes: a checkpoint below it (most of a program's, at the
    // usual settings) is passed over without the lock. Read unlocked, set under it.
    std::atomic<int32_t> deepest{INT32_MIN};
};

namespace {

void OpenTracerSink(ALTRACE* t) {
    std::memset(t->context, 0, sizeof t->context);
    t->tracer_open = t->open != nullptr && t->open(t->context, AL_TRACER_OPEN_FLAGS, t->name.c_str()) != 0;
}

// Needs own to be null on entry, since the new pointer overwrites it.
void OpenOwnSinks(ALTRACE* t) {
    const ALTRACESETTINGS& s = t->settings;
    // No folder: a program that finds no installation writes no trace file (the current folder
    // is a user's, not the tool set's).
    if ((s.ftrace_level == 0 && s.mtrace_level == 0) || s.ftrace_dir[0] == '\0')
        return;
    std::string path = std::string(s.ftrace_dir) + "/" + t->name;
    t->own = ALwopenltrace(path.c_str(), s.ftrace_size, s.ftrace_level, s.mtrace_size, s.mtrace_level);
}

// After the sinks are opened: the outside tracer takes every level.
void NoteDeepest(ALTRACE* t) {
    // No level exceeds INT32_MAX, so an open tracer lets everything through; with own levels 2 and
    // 1 the result is 2 and a level 3 checkpoint is dropped.
    int32_t deepest = INT32_MIN;
    if (t->tracer_open && t->trace != nullptr)
        deepest = INT32_MAX;
    else if (t->own != nullptr)
        deepest = std::max(t->settings.ftrace_level, t->settings.mtrace_level);
    t->deepest.store(deepest, std::memory_order_relaxed);
}

// Callers hold the lock. Both sinks are closed even when the first fails, and the state is cleared
// either way, so neither is used or closed twice.
int CloseSinks(ALTRACE* t) {
    t->deepest.store(INT32_MIN, std::memory_order_relaxed);
    int result = 0;
    if (t->tracer_open && t->close != nullptr && t->close(t->context, 0) == 0)
        result = -1;
    t->tracer_open = false;
    std::memset(t->context, 0, sizeof t->context);
    if (t->own != nullptr && ALwcloseltrace(t->own) != 0)
        result = -1;
    t->own = nullptr;
    return result;
}

} // namespace

extern "C" {

// Defaults go in first and the file only overrides them, so a missing file or an unusable value
// leaves them standing; of a repeated key, the last usable value in the list wins.
void ALreadtracesettings(ALTRACESETTINGS* s) {
    if (s == nullptr)
        return;
    // Without the tool set's paths there is no trace folder unless the settings file names one.
    *s = ALTRACESETTINGS{1, "", 2, 1000, 2, 500};
    char log[AL_PATH_BUFFER_SIZE];
    char data[AL_PATH_BUFFER_SIZE];
    std::string settings_file;
    if (ALgetpath(nullptr, nullptr, nullptr, log, nullptr, data) == 0) {
        ALStrTrimCopy(s->ftrace_dir, log, sizeof s->ftrace_dir);
        settings_file = std::string(data) + "/etc/" + AL_TRACE_SETTINGS_FILE;
    } else {
        settings_file = std::string(kSettingsFolderWithoutRegistry) + "/" + AL_TRACE_SETTINGS_FILE;
    }
    ALINIFILE* list = nullptr;
    if (ALreadsection(&list, settings_file.c_str(), AL_TRACE_SECTION) != 0 || list == nullptr)
        return;
    for (const ALINISECTION* section = list->sections; section != nullptr; section = section->next) {
        for (const ALINIKEY* key = section->keys; key != nullptr; key = key->next) {
            long long n = 0;
            // A folder is text, so it is handled before the number test, which would skip it. 511
            // characters and the closing null just fill the field.
            if (key->id == ALINI_FTRACEDIR) {
                if (key->value[0] != '\0' && std::strlen(key->value) <= AL_TRACE_DIR_MAX) {
                    std::strcpy(s->ftrace_dir, key->value);
                }
                continue;
            }
            if (!NumberOf(key->value, &n))
                continue;
            switch (key->id) {
            case ALINI_CTRACELEVEL:
                s->ctrace_level = n < 1 ? 0 : 1;
                break;
            case ALINI_FTRACELEVEL:
                s->ftrace_level = Clamp(n, 1, 0, 3, 3);
                break;
            case ALINI_FTRACESIZE:
                s->ftrace_size = Clamp(n, 2, 1, 100000, 100000);
                break;
            case ALINI_MTRACELEVEL:
                s->mtrace_level = Clamp(n, 1, 0, 3, 3);
                break;
            case ALINI_MTRACESIZE:
                s->mtrace_size = Clamp(n, 11, 10, 10000, 10000);
                break;
            default:
                break;
            }
        }
    }
    ALfreeinifile(&list);
}

ALTRACE* ALopentrace(const char* name) {
    auto* t = new (std::nothrow) ALTRACE;
    if (t == nullptr)
        return nullptr;
    t->pid = static_cast<uint32_t>(SCgetpid());
    t->name = std::string(name == nullptr ? "" : name).substr(0, AL_TRACE_NAME_MAX);
    ALreadtracesettings(&t->settings);
    if (t->settings.ctrace_level == 1 && (t->library = AR_LoadLibrary(AL_TRACER_LIBRARY)) != nullptr) {
        // A function the library lacks leaves a null pointer, which is tested before the call.
        t->open = reinterpret_cast<OpenTracer>(AR_GetProcAddress(t->library, "B2wvOpenTracer"));
        t->trace = reinterpret_cast<Trace>(AR_GetProcAddress(t->library, "B2wvTrace"));
        t->close = reinterpret_cast<CloseTracer>(AR_GetProcAddress(t->library, "B2wvCloseTracer"));
        t->save = reinterpret_cast<SaveTracer>(AR_GetProcAddress(t->library, "B2wvSaveTracer"));
        OpenTracerSink(t);
    }
    OpenOwnSinks(t);
    // Must come last, because it reads which sinks have opened.
    NoteDeepest(t);
    return t;
}

int ALwritetrace(ALTRACE* t, int32_t level, uint32_t group, const char* name, uint32_t checkpoint, const void* data,
                 uint32_t length) {
    if (t == nullptr)
        return -1;
    // Relaxed order is enough, as the sinks are tested again under the lock before use.
    if (level > t->deepest.load(std::memory_order_relaxed))
        return 0; // no sink would take it
    int saved_errno = errno;
    AR_LASTERROR saved_record;
    AR_GetLastErrorRecord(&saved_record);
    if (name == nullptr)
        name = "";
    if (data == nullptr)
        length = 0;
    int result = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(t->lock);
        if (t->tracer_open && t->trace != nullptr) {
            size_t n = std::strlen(name);
            // The tracer gets the end of a long name: at a size of 12, abcdefghijklmnopqrst
            // becomes ijklmnopqrst. The own traces get the whole name.
            const char* tail = n > AL_MTRC_NAME_SIZE ? name + n - AL_MTRC_NAME_SIZE : name;
            if (t->trace(t->context, 0, level, tail, checkpoint, AL_TRACER_TRACE_KIND, length, t->pid, group, data) ==
                0) {
                result = -1;
            }
        }
        if (t->own != nullptr && ALwriteltrace(t->own, level, t->pid, group, name, checkpoint, data, length) != 0) {
            result = -1;
        }
    }
    AR_RestoreLastErrorRecord(&saved_record);
    // Last, so that whatever restoring the record does to errno is undone too.
    errno = saved_errno;
    return result;
}

int ALsavetrace(ALTRACE* t) {
    if (t == nullptr)
        return -1;
    std::lock_guard<std::recursive_mutex> guard(t->lock);
    // Nothing to save counts as success; only a save that was called and returned 0 gives -1.
    if (!t->tracer_open || t->save == nullptr)
        return 0;
    return t->save(t->name.c_str()) != 0 ? 0 : -1;
}

int ALclosetrace(ALTRACE* t) {
    if (t == nullptr)
        return -1;
    int result;
    {
        std::lock_guard<std::recursive_mutex> guard(t->lock);
        // Before the library is freed, since the close function lives in it.
        result = CloseSinks(t);
        if (t->library != nullptr && AR_FreeLibrary(t->library) != 0)
            result = -1;
        t->library = nullptr;
    }
    // Outside the block above, so the guard has unlocked the mutex before its memory goes. No
    // other thread may still be using the handle.
    delete t;
    return result;
}

int ALreopentrace(ALTRACE* t) {
    if (t == nullptr)
        return -1;
    std::lock_guard<std::recursive_mutex> guard(t->lock);
    // Only closing is reported: a sink that then fails to open does not change the result.
    int result = CloseSinks(t);
    ALreadtracesettings(&t->settings);
    if (t->library != nullptr)
        OpenTracerSink(t);
    OpenOwnSinks(t);
    NoteDeepest(t);
    return result;
}

// The handle keeps ownership; closing or reopening it ends the pointer, so fetch it again after a
// reopen.
ALLTRACE* ALgetltrace(ALTRACE* t) {
    return t == nullptr ? nullptr : t->own;
}

} // extern "C"
