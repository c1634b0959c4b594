// qvshrsvd: the shared-server listener stand-in. It accepts console connections and starts one
// retrieval server per connection, handing the connection over as descriptor 3.
//
//   qvshrsvd --bin FOLDER [--bind ADDRESS] [--port N] [--log FILE]
//
// Binds 127.0.0.1 unless told otherwise; port 0 picks a free port, printed as one line on
// standard output once listening. Only the programs of kAllowed can be started, by absolute path
// from the --bin folder, never through a shell or PATH, so a peer cannot start anything else.
// With --log every start and every reaped child is one line ("start PID PROGRAM",
// "exit PID STATUS"; a child killed by signal N has status -N). Ends on SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "qvshrsv.h"

extern char** environ;

namespace {

constexpr const char* kAllowed[] = {"qvezrretrieval", "qvezrtotal"};
constexpr int kStartLineTimeoutMs = 10000;
constexpr int kReapIntervalMs = 100;
constexpr int kBacklog = 16;

volatile sig_atomic_t g_stop = 0;
FILE* g_log = nullptr;

void OnStop(int) {
    g_stop = 1;
}

void Log(const std::string& line) {
    if (g_log == nullptr)
        return;
    fprintf(g_log, "%s\n", line.c_str());
    fflush(g_log);
}

void Reap() {
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
        Log("exit " + std::to_string(pid) + " " + std::to_string(code));
    }
}

// The start line without its LF, or "" when none came complete within the time limit.
std::string ReadStartLine(int fd) {
    std::string line;
    struct timespec begin {};
    clock_gettime(CLOCK_MONOTONIC, &begin);
    while (line.size() < QVSHRSV_START_LINE_MAX) {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = (now.tv_sec - begin.tv_sec) * 1000 + (now.tv_nsec - begin.tv_nsec) / 1000000;
        if (spent >= kStartLineTimeoutMs)
            return "";
        struct pollfd p {
            fd, POLLIN, 0
        };
        int ready = poll(&p, 1, static_cast<int>(kStartLineTimeoutMs - spent));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return "";
        char c = 0;
        // One byte at a time: nothing behind the line may be taken from the server's stream.
        ssize_t got = recv(fd, &c, 1, 0);
        if (got <= 0)
            return "";
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return "";
}

void Answer(int fd, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    (void)send(fd, bytes, sizeof bytes, MSG_NOSIGNAL);
}

// 0, or a negative errno.
int Start(int fd, const std::string& bin, const std::string& line) {
    std::string_view text = line;
    std::string_view prefix = QVSHRSV_START_PREFIX;
    if (text.substr(0, prefix.size()) != prefix)
        return -EPROTO;
    std::string program(text.substr(prefix.size()));
    bool allowed = false;
    for (const char* name : kAllowed)
        allowed = allowed || program == name;
    if (!allowed)
        return -EPERM;
    std::string path = bin + "/" + program;
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        if (strncmp(*e, QVSHRSV_FD_VARIABLE "=", sizeof QVSHRSV_FD_VARIABLE) != 0)
            env_text.emplace_back(*e);
    }
    env_text.push_back(std::string(QVSHRSV_FD_VARIABLE) + "=" + std::to_string(QVSHRSV_CHILD_FD));
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the new descriptor, also when fd already is 3.
    posix_spawn_file_actions_adddup2(&actions, fd, QVSHRSV_CHILD_FD);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -rc;
    Log("start " + std::to_string(pid) + " " + program);
    return 0;
}

int Usage() {
    fprintf(stderr, "usage: qvshrsvd --bin FOLDER [--bind ADDRESS] [--port N] [--log FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string bin, bind_address = "127.0.0.1", log_path;
    long port = -1;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (a == "--bin")
            bin = argv[++i];
        else if (a == "--bind")
            bind_address = argv[++i];
        else if (a == "--port")
            port = strtol(argv[++i], nullptr, 10);
        else if (a == "--log")
            log_path = argv[++i];
        else
            return Usage();
    }
    if (bin.empty() || bin[0] != '/' || port < 0 || port > 65535)
        return Usage();
    if (!log_path.empty()) {
        g_log = fopen(log_path.c_str(), "ae");
        if (g_log == nullptr)
            return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return 1;
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, bind_address.c_str(), &address.sin_addr) != 1)
        return Usage();
    if (bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0)
        return 1;
    if (listen(listener, kBacklog) != 0)
        return 1;
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<struct sockaddr*>(&address), &length);
    printf("%u\n", ntohs(address.sin_port));
    fflush(stdout);

    while (g_stop == 0) {
        Reap();
        struct pollfd p {
            listener, POLLIN, 0
        };
        if (poll(&p, 1, kReapIntervalMs) <= 0)
            continue;
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string line = ReadStartLine(connection);
        int result = line.empty() ? -EPROTO : Start(connection, bin, line);
        Answer(connection, result);
        close(connection);
    }
    close(listener);
    Reap();
    if (g_log != nullptr)
        fclose(g_log);
    return 0;
}
