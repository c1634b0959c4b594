// The outside audit-log management library, as far as the normalizer sees it. Files in
// "qvatmapi/" below the stand-in machine root:
//   savedir            the storage folder (first line); without it Qv_GetSaveDir gives 2
//   pre-result         Qv_QvatmPre returns this number
//   recdateopen.txt    lines "server TAB log ID TAB result [TAB error text]": Qv_RecDateOpen's answer
//   recdateget-fatal   "N result": the N-th Qv_RecDateGet call of the process returns result
//   continue-prefix    lines beginning with this text give 22
//   recdateget-hold    "N": the N-th Qv_RecDateGet call of the process makes "held" (its text the
//                      process id), then waits until recdateget-hold is removed (at most
//                      kHoldMaxMs), so a test can act while the caller stands at a known record
//   calls-log          when present, every call is logged to calls.log; without it nothing is
//                      logged, as the product itself logs nothing per line (a test that reads
//                      the call log makes this file)
//                      (these four are read when the record-date handle is opened, and hold for
//                      every Qv_RecDateGet on that handle, as the product reads its settings once
//                      per session; the other files, and calls-log for the other calls, are read
//                      at every call that uses them)
//   close-result, free-result   Qv_RecDateClose / Qv_FreeSemaphore return this number
//   busy               Qv_GetSemaphore answers 31 this many times (counted down in the file)
//   locks/             one lock file per server, log ID and date, held with flock while taken,
//                      so a second process gets 31 while the first holds the day
//   split-day          when a day's semaphore is taken, its raw log without suffix in the storage
//                      folder ("server_logID_X_date.log") is renamed to its "_01" part, as the
//                      management product does when it starts a new part while a day is normalized
//   calls.log          one line per call: the entry name and its arguments, TAB-separated
// A line beginning "yyyy/mm/dd hh:mm:ss" starts a record: stamp "yyyymmddhhmmss", result 0.
//
// The normalizer asks for a time stamp on every raw-log line, so that call costs no system call
// unless the call log is asked for: its settings come from the handle, and the call log stays
// open, written with one write per call, so whoever reads it sees every call made so far. The log
// is opened anew at each session start (Qv_QvatmPre) and whenever the machine root moves.
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>
#include <cstdlib>

#include "machine_root.h"
#include "qv_export.h"
#include "qvatmapi.h"
#include "standin_files.h"

namespace {

namespace platform = qv::platform;

constexpr const char* kFolder = "qvatmapi";
constexpr uint32_t kApiHandle = 0x41;
constexpr int32_t kInvalidParameter = 87;
constexpr int kHoldMaxMs = 120000;
constexpr int kHoldPollMs = 5;

std::mutex g_lock;
std::map<std::string, int> g_held;  // lock file -> descriptor
uint32_t g_next_handle = 1;
long long g_get_calls = 0;

// Whether the machine asks for the call log.
bool CallsLogged() {
    struct stat st {};
    return stat(platform::StandinPath(kFolder, "calls-log").c_str(), &st) == 0;
}

// The settings a record-date handle answers with, read when it is opened.
struct RecDateSettings {
    std::string continue_prefix;  // empty: no line continues
    long long fatal_at = 0;       // the process's call number that fails, 0: none
    int32_t fatal_result = 0;
    bool logged = false;  // calls-log was there when the handle was opened
    long long hold_at = 0;  // the process's call number that waits, 0: none
};
std::map<uint32_t, RecDateSettings> g_recdates;  // open handles; guarded by g_lock

RecDateSettings ReadRecDateSettings() {
    RecDateSettings settings;
    std::vector<std::string> prefix = platform::StandinLines(kFolder, "continue-prefix");
    if (!prefix.empty()) settings.continue_prefix = prefix[0];
    std::vector<std::string> fatal = platform::StandinLines(kFolder, "recdateget-fatal");
    long long at = 0;
    int result = 0;
    if (!fatal.empty() && std::sscanf(fatal[0].c_str(), "%lld %d", &at, &result) == 2) {
        settings.fatal_at = at;
        settings.fatal_result = result;
    }
    std::vector<std::string> hold = platform::StandinLines(kFolder, "recdateget-hold");
    if (!hold.empty()) settings.hold_at = std::atoll(hold[0].c_str());
    settings.logged = CallsLogged();
    return settings;
}

// Marks the call as reached and waits for the test to remove recdateget-hold.
void Hold() {
    std::string held = platform::StandinPath(kFolder, "held");
    std::string tmp = held + ".tmp";
    if (std::FILE* f = std::fopen(tmp.c_str(), "wbe")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
        std::rename(tmp.c_str(), held.c_str());  // the mark appears whole
    }
    std::string hold = platform::StandinPath(kFolder, "recdateget-hold");
    struct stat st {};
    for (int waited = 0; waited < kHoldMaxMs && stat(hold.c_str(), &st) == 0; waited += kHoldPollMs)
        usleep(kHoldPollMs * 1000);
}

// The call log, open for appending; its path names the root it was opened for.
struct CallLog {
    std::string path;
    int fd = -1;
    ~CallLog() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void Open(const std::string& to) {
        Close();
        path = to;
        mkdir(platform::MachineRoot().c_str(), 0755);
        mkdir(platform::MachinePath(kFolder).c_str(), 0755);
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
};
CallLog g_calls;  // guarded by g_lock

// Appends the line and a LF in one write, so the line is in the file when the call returns.
// `reopen` follows a log that was removed or replaced since it was opened. `asked` is whether
// calls-log is there (looked up at the call unless the caller knows it).
void Log(const std::string& line, bool reopen = false, bool asked = CallsLogged()) {
    if (!asked) return;
    std::string path = platform::StandinPath(kFolder, "calls.log");
    std::string text = line + "\n";
    std::lock_guard<std::mutex> guard(g_lock);
    if (reopen || g_calls.fd < 0 || g_calls.path != path) g_calls.Open(path);
    for (size_t done = 0; g_calls.fd >= 0 && done < text.size();) {
        ssize_t n = write(g_calls.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

int32_t Result(const char* name) { return static_cast<int32_t>(platform::StandinNumber(kFolder, name).value_or(0)); }
std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

void SetError(char* error, const std::string& text) {
    if (error == nullptr) return;
    std::snprintf(error, QVATM_ERROR_SIZE, "%s", text.c_str());
}

std::string LockPath(const QVATM_SEMAPHORE* r) {
    return platform::StandinPath(kFolder, "locks/" + Text(r->server) + "_" + Text(r->logid) + "_" + Text(r->date));
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" {

QV_EXPORT int32_t Qv_QvatmPre(uint32_t* api) {
    Log("pre", true);
    int32_t result = Result("pre-result");
    if (result == 0 && api != nullptr) *api = kApiHandle;
    return api == nullptr ? kInvalidParameter : result;
}

QV_EXPORT int32_t Qv_QvatmPost(uint32_t* api) {
    Log("post\t" + std::to_string(api != nullptr ? *api : 0));
    return 0;
}

QV_EXPORT int32_t Qv_GetSaveDir(char* dir, char* error, uint32_t api) {
    Log("savedir\t" + std::to_string(api));
    std::vector<std::string> lines = platform::StandinLines(kFolder, "savedir");
    if (lines.empty() || lines[0].empty()) {
        SetError(error, "no storage directory");
        return QVATM_NO_SAVEDIR;
    }
    std::snprintf(dir, QVATM_DIR_SIZE, "%s", lines[0].c_str());
    return 0;
}

QV_EXPORT int32_t Qv_RecDateOpen(const char* server, const char* logid, uint32_t* handle, char* error, uint32_t api) {
    Log("recdateopen\t" + Text(server) + "\t" + Text(logid) + "\t" + std::to_string(api));
    if (handle == nullptr) return kInvalidParameter;
    for (const std::string& line : platform::StandinLines(kFolder, "recdateopen.txt")) {
        size_t a = line.find('\t');
        size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos || line.substr(0, a) != Text(server) || line.substr(a + 1, b - a - 1) != Text(logid)) {
            continue;
        }
        size_t c = line.find('\t', b + 1);
        int32_t result = std::atoi(line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1).c_str());
        if (c != std::string::npos) SetError(error, line.substr(c + 1));
        if (result != 0) return result;
    }
    RecDateSettings settings = ReadRecDateSettings();
    std::lock_guard<std::mutex> guard(g_lock);
    *handle = g_next_handle++;
    g_recdates[*handle] = std::move(settings);
    return 0;
}

QV_EXPORT int32_t Qv_RecDateGet(uint32_t handle, const char* line, char* stamp, int32_t size, char* error,
                                uint32_t api) {
    (void)api;
    if (line == nullptr || stamp == nullptr || size < QVATM_STAMP_SIZE) return kInvalidParameter;
    stamp[0] = '\0';
    long long call;
    RecDateSettings settings;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        call = ++g_get_calls;
        auto it = g_recdates.find(handle);
        if (it != g_recdates.end()) settings = it->second;
    }
    if (settings.hold_at == call) Hold();
    if (settings.fatal_at == call) {
        SetError(error, "record date failure");
        return settings.fatal_result;
    }
    if (settings.logged) Log("recdateget\t" + std::to_string(handle), false, true);
    const std::string& prefix = settings.continue_prefix;
    if (!prefix.empty() && std::strncmp(line, prefix.c_str(), prefix.size()) == 0) return QVATM_CONTINUES;
    static const char kShape[] = "dddd/dd/dd dd:dd:dd";
    for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
        if (line[i] == '\0') return 0;
        if (kShape[i] == 'd' ? !Digit(line[i]) : line[i] != kShape[i]) return 0;
    }
    size_t n = 0;
    for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
        if (kShape[i] == 'd') stamp[n++] = line[i];
    }
    stamp[n] = '\0';
    return 0;
}

QV_EXPORT int32_t Qv_RecDateClose(uint32_t* handle, char* error, uint32_t api) {
    (void)api;
    Log("recdateclose\t" + std::to_string(handle != nullptr ? *handle : 0));
    if (handle != nullptr) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_recdates.erase(*handle);
    }
    int32_t result = Result("close-result");
    if (result != 0) {
        SetError(error, "close failure");
        return result;
    }
    if (handle != nullptr) *handle = 0;
    return 0;
}

QV_EXPORT int32_t Qv_GetSemaphore(QVATM_SEMAPHORE* r, char* error, uint32_t api) {
    (void)api;
    if (r == nullptr || r->kind != QVATM_SEMAPHORE_KIND || r->reserved != 0) return kInvalidParameter;
    Log("getsemaphore\t" + Text(r->server) + "\t" + Text(r->logid) + "\t" + Text(r->date));
    long long busy = platform::StandinNumber(kFolder, "busy").value_or(0);
    if (busy > 0) {
        std::FILE* f = std::fopen(platform::StandinPath(kFolder, "busy").c_str(), "wbe");
        if (f != nullptr) {
            std::fprintf(f, "%lld\n", busy - 1);
            std::fclose(f);
        }
        return QVATM_BUSY;
    }
    mkdir(platform::StandinPath(kFolder, "locks").c_str(), 0755);
    std::string path = LockPath(r);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot open the lock file");
        return QVATM_ERROR_TEXT;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return QVATM_BUSY;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_held[path] = fd;
    }
    std::vector<std::string> folder = platform::StandinLines(kFolder, "savedir");
    struct stat st {};
    if (!folder.empty() && stat(platform::StandinPath(kFolder, "split-day").c_str(), &st) == 0) {
        for (const char* letter : {"S", "E", "U", "C"}) {
            std::string stem = folder[0] + "/" + Text(r->server) + "_" + Text(r->logid) + "_" + letter + "_" + Text(r->date);
            std::rename((stem + ".log").c_str(), (stem + "_01.log").c_str());
        }
    }
    return 0;
}

QV_EXPORT int32_t Qv_FreeSemaphore(QVATM_SEMAPHORE* r, char* error, uint32_t api) {
    (void)api;
    if (r == nullptr) return kInvalidParameter;
    Log("freesemaphore\t" + Text(r->server) + "\t" + Text(r->logid) + "\t" + Text(r->date));
    std::string path = LockPath(r);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_held.find(path);
        if (it != g_held.end()) {
            close(it->second);  // closing the descriptor releases the flock
            g_held.erase(it);
        }
    }
    int32_t result = Result("free-result");
    if (result != 0) SetError(error, "free failure");
    return result;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&Qv_QvatmPre), QvQvatmPreProc>);
static_assert(std::is_same_v<decltype(&Qv_QvatmPost), QvQvatmPostProc>);
static_assert(std::is_same_v<decltype(&Qv_GetSaveDir), QvGetSaveDirProc>);
static_assert(std::is_same_v<decltype(&Qv_RecDateOpen), QvRecDateOpenProc>);
static_assert(std::is_same_v<decltype(&Qv_RecDateGet), QvRecDateGetProc>);
static_assert(std::is_same_v<decltype(&Qv_RecDateClose), QvRecDateCloseProc>);
static_assert(std::is_same_v<decltype(&Qv_GetSemaphore), QvGetSemaphoreProc>);
static_assert(std::is_same_v<decltype(&Qv_FreeSemaphore), QvFreeSemaphoreProc>);
