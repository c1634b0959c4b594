#include "ezrsv_retrieval.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "al_trace.h"
#include "ar_fmt.h"
#include "ezrsv_record.h"
#include "ezrsv_server.h"
#include "ezrsv_worker.h"
#include "sc_file.h"

extern char** environ;

namespace qv::ezrsv {
namespace {

using qv::ezr::SectionGuard;

constexpr size_t kDateOffset = 2; // the date begins 2 characters after the second "_"
constexpr size_t kDateDigits = 8;
constexpr int kStdoutPollMs = 1;
constexpr int kSendPollSliceMs = 50;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;
using File = std::unique_ptr<FILE, FileCloser>;

void Trace(uint32_t checkpoint, const std::string& text) {
    ALwritetrace(g_server.trace, 1, 0, "retrieval", checkpoint, text.data(), static_cast<uint32_t>(text.size()));
}

void SetState(int state) {
    SetWorkState(&g_server.search_state, state);
}

// The request state's verdict before a step: 0 go on, else the search state it leads to.
int CancelOrEnd() {
    int request = g_server.request_state.load();
    return request == 2 ? 2 : request == -1 ? -1 : 0;
}

bool IsSafeName(std::string_view name) {
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == '"' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The host-name filter: true when the host passes. With logic 1 a host passes when a value
// matches it, with logic 2 when none does. Values of other match kinds take no part wherever
// they stand, so they can neither let a host through nor keep one out.
bool HostPasses(std::string_view host, const SearchSettings& s) {
    if (s.host_count <= 0)
        return true;
    size_t count = std::min<size_t>(static_cast<size_t>(s.host_count), s.host_values.size());
    for (size_t i = 0; i < count; ++i) {
        int32_t kind = i < s.host_kinds.size() ? s.host_kinds[i] : 0;
        const std::string& value = s.host_values[i];
        bool matches = false;
        if (kind == 2)
            matches = host.find(value) != std::string_view::npos;
        else if (kind == 1)
            matches = EqualNoCase(host, value);
        else
            continue;
        if (matches && (s.host_logic == 1 || s.host_logic == 2))
            return s.host_logic == 1;
    }
    return s.host_logic != 1;
}

bool LogTypePasses(std::string_view type, const SearchSettings& s) {
    if (s.logtype_count <= 0)
        return true;
    size_t count = std::min<size_t>(static_cast<size_t>(s.logtype_count), s.logtype_values.size());
    for (size_t i = 0; i < count; ++i) {
        if (EqualNoCase(type, s.logtype_values[i]))
            return true;
    }
    return false;
}

int64_t DateNumber(std::string_view text) {
    return strtoll(std::string(text).c_str(), nullptr, 10);
}

// Joins a folder that may or may not end with "/" and a name.
std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path.append(name);
}

// Reads the first line of csv.head; false after message 1003.
bool ReadHeader(std::string* header) {
    std::string path = g_server.var + "/etc/csv.head";
    File f(fopen(path.c_str(), "rb"));
    if (f == nullptr) {
        AR_lfmt(nullptr, kMsgReadFile, path.c_str(), nullptr);
        return false;
    }
    char line[kHeaderLineMax + 1] = {};
    if (fgets(line, sizeof line, f.get()) == nullptr)
        line[0] = '\0';
    header->assign(line);
    return true;
}

// Whether the entry of the search folder is a file of its own: a link (to a file in the folder or
// anywhere else) is passed over like a file of another name.
bool IsPlainFile(int folder, const char* name) {
    struct stat st {};
    return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The candidates of the open search folder, sorted. 0, or the search state that ends the search.
int ListCandidates(DIR* dir, std::vector<std::string>* names) {
    for (;;) {
        if (int stop = CancelOrEnd(); stop != 0)
            return stop;
        struct dirent* e = readdir(dir);
        if (e == nullptr)
            break;
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || CheckFile(name, g_search) != 0 || !IsPlainFile(dirfd(dir), e->d_name))
            continue;
        try {
            names->emplace_back(name);
        } catch (const std::bad_alloc&) {
            AR_lfmt(nullptr, kMsgNoMemory, nullptr);
            return -1;
        }
    }
    std::sort(names->begin(), names->end(), compare);
    return 0;
}

// Runs the search command on one copy. 0 when it ended with status 0 (or was killed by a
// cancel); otherwise the search state is set and -1 returned.
int RunSelcmd(ThreadEntry* entry, const std::string& in_def, const std::string& out_def) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        AR_lfmt(nullptr, kMsgError, "pipe", strerror(errno), nullptr);
        SetState(2);
        return -1;
    }
    std::string program = g_server.bin + "/" + kSelectFolder + "/" + kSelectProgram;
    std::vector<std::string> args = {program, "-s",   g_search.env_path, "-i", in_def, "-q", g_search.query_path,
                                     "-o",    out_def};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // The socket, the lock file and the pipe's read end stay with the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    int rc = 0;
    {
        SectionGuard guard(&entry->lock);
        rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), SelectEnvironment());
        if (rc == 0) {
            entry->child = pid;
            entry->child_killed = false;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        AR_lfmt(nullptr, kMsgError, "posix_spawn", strerror(rc), nullptr);
        SetState(2);
        return -1;
    }
    // Wait without reaping: until the record is cleared under the lock the pid stays this
    // child's, so a cancel cannot hit an unrelated process that got the pid meanwhile.
    siginfo_t info{};
    int waited = 0;
    while ((waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    int wait_error = waited != 0 ? errno : 0;
    int status = 0;
    bool ours = false;
    bool killed = false;
    {
        SectionGuard guard(&entry->lock);
        ours = entry->child == pid;
        killed = entry->child_killed;
        if (ours) {
            if (wait_error != 0)
                kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            entry->child = 0;
            entry->child_killed = false;
        }
    }
    if (wait_error != 0 && wait_error != ECHILD) {
        close(fds[0]);
        AR_lfmt(nullptr, kMsgError, "waitid", strerror(wait_error), nullptr);
        SetState(2);
        return -1;
    }
    // A child the cancel killed counts as ended with 0: its partial result is numbered and the
    // next step sees the cancel.
    int code = killed || !ours ? 0 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == 0) {
        close(fds[0]);
        Trace(2, "morvSelect ended");
        return 0;
    }
    if (g_server.request_state.load() == 1) {
        Trace(3, read_stdo(fds[0]));
        AR_lfmt(nullptr, kMsgInternal, "retrieval", nullptr);
        SetState(-1);
    } else {
        SetState(2);
    }
    close(fds[0]);
    return -1;
}

// The per-file steps for candidate n. 0 to go on with the next, else the search state is set.
int SearchOne(ThreadEntry* entry, const std::string& header, const std::string& name, int n, int* k) {
    if (int stop = CancelOrEnd(); stop != 0) {
        SetState(stop);
        return -1;
    }
    std::string copy;
    int inserted = insert(header, name, n, &copy);
    if (inserted == 1)
        return 0; // no longer a file of the folder's own
    if (inserted != 0) {
        SetState(-1);
        return -1;
    }
    std::string in_def = g_server.dirs.cfg + kInputFileName;
    std::string out_def = g_server.dirs.cfg + kOutputFileName;
    std::string result = g_server.dirs.result + copy + ".result";
    for (const auto& [path, rc] : {std::pair{in_def, WriteInputDef(in_def, g_server.dirs.head + copy)},
                                   std::pair{out_def, WriteOutputDef(out_def, result)}}) {
        if (rc != 0) {
            AR_lfmt(nullptr, kMsgWriteFile, path.c_str(), nullptr);
            SetState(rc == -1 ? 2 : -1);
            return -1;
        }
    }
    int send = CheckSend();
    if (send != 0) {
        SetState(send == 1 ? 2 : -1);
        return -1;
    }
    if (g_search.query_path.empty()) {
        my_remove(result);
        int copied = SCfilecopy((g_server.dirs.head + copy).c_str(), result.c_str());
        if (copied != 0 && copied != 1) {
            AR_lfmt(nullptr, kMsgWriteFile, result.c_str(), nullptr);
            SetState(-1);
            return -1;
        }
    } else if (RunSelcmd(entry, in_def, out_def) != 0) {
        return -1;
    }
    *k = NextSequence(*k);
    std::string numbered = g_server.dirs.result + std::to_string(*k) + "_" + copy + ".result.csv";
    my_remove(numbered);
    if (rename(result.c_str(), numbered.c_str()) != 0) {
        // After a cancel a killed command may have left no result: nothing to report then.
        if (g_server.request_state.load() == 1)
            AR_lfmt(nullptr, kMsgWriteFile, numbered.c_str(), nullptr);
        SetState(2);
        return -1;
    }
    return 0;
}

void Search(ThreadEntry* entry) {
    SetState(1);
    int k = g_worker_limits.first_sequence - 1;
    std::string header;
    std::vector<std::string> names;
    // The folder the request was checked against, not whatever stands at its name now; opened
    // anew below the held descriptor, so that this listing has a position of its own whatever an
    // earlier listing of the same folder left.
    int fd = g_search.search_folder.valid()
                 ? openat(g_search.search_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                 : -1;
    Dir dir(fd >= 0 ? fdopendir(fd) : nullptr);
    if (dir == nullptr) {
        if (fd >= 0)
            close(fd);
        AR_lfmt(nullptr, kMsgOpenDir, g_search.search_dir.c_str(), nullptr);
        SetState(-1);
        return;
    }
    if (!ReadHeader(&header)) {
        SetState(-1);
        return;
    }
    int listed = ListCandidates(dir.get(), &names);
    dir.reset();
    if (listed != 0) {
        SetState(listed);
        if (listed == 2)
            EmptyFolder(g_server.dirs.result);
        return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (SearchOne(entry, header, names[i], static_cast<int>(i + 1), &k) != 0)
            break;
    }
    g_search.query_path.clear();
    if (g_server.search_state.load() == 2) {
        EmptyFolder(g_server.dirs.result);
        EmptyFolder(g_server.dirs.head);
    }
}

// The search command's environment: built when the search thread starts, read by its starts.
struct ChildEnvironment {
    std::vector<std::string> entries;
    std::vector<char*> envp;
};
ChildEnvironment g_child_env;

} // namespace

void Setenv() {
    static constexpr std::string_view kPath = "PATH=";
    ChildEnvironment env;
    std::string path = std::string(kPath) + g_server.bin + "/" + kSelectFolder;
    bool old_path = false; // the first PATH entry counts, as getenv finds it
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry = *e;
        if (entry.substr(0, kPath.size()) != kPath) {
            env.entries.emplace_back(entry);
        } else if (!old_path) {
            old_path = true;
            if (entry.size() > kPath.size())
                path.append(":").append(entry.substr(kPath.size()));
        }
    }
    env.entries.push_back(std::move(path));
    for (std::string& entry : env.entries)
        env.envp.push_back(entry.data());
    env.envp.push_back(nullptr);
    g_child_env = std::move(env);
}

char* const* SelectEnvironment() {
    if (g_child_env.envp.empty())
        Setenv();
    return g_child_env.envp.data();
}

int CheckFile(std::string_view name, const SearchSettings& s) {
    static constexpr std::string_view kSuffix = ".csv";
    if (!IsSafeName(name) || name.size() > kCandidateNameMax || name.size() < kSuffix.size() ||
        !EqualNoCase(name.substr(name.size() - kSuffix.size()), kSuffix)) {
        return 1;
    }
    size_t first = name.find('_');
    if (first == std::string_view::npos || first > kHostValueMax)
        return 1;
    size_t second = name.find('_', first + 1);
    if (second == std::string_view::npos || second - first - 1 > kLogTypeValueMax)
        return 1;
    size_t date_at = second + 1 + kDateOffset;
    if (name.size() < date_at + kDateDigits)
        return 1;
    std::string_view date = name.substr(date_at, kDateDigits);
    if (std::any_of(date.begin(), date.end(), [](char c) { return c < '0' || c > '9'; }))
        return 1;
    if (!HostPasses(name.substr(0, first), s) || !LogTypePasses(name.substr(first + 1, second - first - 1), s))
        return 1;
    int64_t day = DateNumber(date);
    if (!s.start_date.empty() && day < DateNumber(s.start_date))
        return 1;
    if (!s.end_date.empty() && day > DateNumber(s.end_date))
        return 1;
    return 0;
}

std::string_view SortKey(std::string_view name) {
    if (name.size() < kSortKeyFromEnd)
        return {};
    return name.substr(name.size() - kSortKeyFromEnd, kSortKeyLength);
}

bool compare(const std::string& a, const std::string& b) {
    int keys = SortKey(a).compare(SortKey(b));
    return keys != 0 ? keys < 0 : a < b;
}

int insert(const std::string& header, const std::string& name, int n, std::string* copy) {
    std::string source = Join(g_search.search_dir, name);
    *copy = std::to_string(n) + "." + name.substr(name.size() - std::min(name.size(), kSortKeyFromEnd));
    std::string target = g_server.dirs.head + *copy;
    // Below the folder's descriptor and without following a link: a link swapped in after the
    // listing is passed over, as is anything but a plain file (O_NONBLOCK: a FIFO put there must
    // not hold the search).
    int fd = openat(g_search.search_folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOENT || errno == ENOTDIR || errno == ENXIO))
        return 1;
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return 1;
    }
    File in(fd >= 0 ? fdopen(fd, "rb") : nullptr);
    if (in == nullptr) {
        if (fd >= 0)
            close(fd);
        AR_lfmt(nullptr, kMsgReadFile, source.c_str(), nullptr);
        return -1;
    }
    File out(fopen(target.c_str(), "wb"));
    if (out == nullptr) {
        AR_lfmt(nullptr, kMsgWriteFile, target.c_str(), nullptr);
        return -1;
    }
    if (fwrite(header.data(), 1, header.size(), out.get()) != header.size()) {
        AR_lfmt(nullptr, kMsgWriteFile, target.c_str(), nullptr);
        return -1;
    }
    char block[kCopyBlock];
    for (;;) {
        size_t got = fread(block, 1, sizeof block, in.get());
        if (got > 0 && fwrite(block, 1, got, out.get()) != got) {
            AR_lfmt(nullptr, kMsgWriteFile, target.c_str(), nullptr);
            return -1;
        }
        if (got < sizeof block)
            break;
    }
    if (ferror(in.get())) {
        AR_lfmt(nullptr, kMsgReadFile, source.c_str(), nullptr);
        return -1;
    }
    if (fclose(out.release()) != 0) {
        AR_lfmt(nullptr, kMsgWriteFile, target.c_str(), nullptr);
        return -1;
    }
    return 0;
}

int CheckSend() {
    for (;;) {
        if (int stop = CancelOrEnd(); stop != 0)
            return stop == 2 ? 1 : -1;
        Dir dir(opendir(g_server.dirs.send.c_str()));
        if (dir == nullptr) {
            AR_lfmt(nullptr, kMsgOpenDir, g_server.dirs.send.c_str(), nullptr);
            return -1;
        }
        uint64_t sum = 0;
        while (struct dirent* e = readdir(dir.get())) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            // A file the result fetch removed meanwhile counts no more.
            if (stat(Join(g_server.dirs.send, name).c_str(), &st) == 0)
                sum += static_cast<uint64_t>(st.st_size);
        }
        if (sum <= g_worker_limits.send_max)
            return 0;
        for (int slept = 0; slept < g_worker_limits.poll_ms && CancelOrEnd() == 0; slept += kSendPollSliceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSendPollSliceMs));
    }
}

std::string read_stdo(int fd) {
    std::string text;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, kStdoutPollMs) <= 0)
            break;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;
        text.push_back(c);
        if (c == '\n')
            break;
    }
    return text;
}

void retrieval(void* argument) {
    auto* entry = static_cast<ThreadEntry*>(argument);
    Setenv();
    while (WaitForWork(entry, &g_server.search_state)) {
        Search(entry);
        if (g_server.search_state.load() == -1)
            break;
    }
    EndWorker(entry, g_server.search_state.load() == -1);
}

} // namespace qv::ezrsv
