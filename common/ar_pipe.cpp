/*
 * Provides Windows-style named pipes over Unix sockets, each pipe name mapped to a socket file in
 * the machine's pipe folder. Server instances of one name share one counted listening socket in
 * this process. A server handle is created, set listening and then accepted, which turns it into
 * the data connection and yields a fresh listening instance. A read is started by AR_ReadPipe and
 * collected by AR_GetPipe, while writes either block or leave the unsent rest to a writer pool.
 * Failures go to the last-error record with a checkpoint number that tells which step failed.
 */
#include "ar_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "ar_handle_impl.h"
#include "ar_io.h"
#include "ar_lasterror.h"
#include "ar_writerpool.h"
#include "machine_root.h"

namespace qv::ezr {

// The listening socket behind all server instances of one name in this process.
struct PipeListener {
    int fd;
    std::string path;
    // One for each server instance on this path; DropListener closes the socket and removes its
    // file when the count reaches 0.
    int references;
};

namespace {

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr int kListenBacklog = 255; // the number of instances a name may have
// Others may pass through the folder to a socket they can name, but cannot list what is in it.
constexpr mode_t kPipeFolderMode = 0711;
constexpr mode_t kPipeSocketMode = 0660;        // owner and group: the administrators-only form
constexpr mode_t kAnyUserPipeSocketMode = 0666; // open flag 1: any local user may open the pipe
constexpr int kOpenFlagAnyUser = 1;
constexpr int kClientRetryMs = 10;

std::mutex g_pipes_lock; // guards the two tables below
// Allocated once and not deleted, so the table can still be used while static objects are
// destroyed at exit.
std::map<std::string, PipeListener*>& Listeners() {
    static auto* listeners = new std::map<std::string, PipeListener*>;
    return *listeners;
}
std::set<std::string>& OneWayNames() {
    static auto* names = new std::set<std::string>;
    return *names;
}

// Each non-blocking writer has its own pool, and the first name in it is the wrapper name that
// WriteNonBlocking records on failure.
WriterPool& PoolNB() {
    static auto* pool =
        new WriterPool(WriterNames{"AR_WritePipeNB", "wpipe_thread", "GetOverlappedResult", "WriteFile", true});
    return *pool;
}
WriterPool& PoolNB2() {
    static auto* pool =
        new WriterPool(WriterNames{"AR_WritePipeNB2", "wpipe_thread", "GetOverlappedResult", "WriteFile", true});
    return *pool;
}

// Returns -1 so that a wrapper can record the failure and return in one statement; wrappers that
// return a handle ignore the value and return null.
int Fail(uint32_t type, const char* call, int code, const char* function, uint32_t checkpoint) {
    AR_SetLastError(type, call, code, function, checkpoint);
    return -1;
}

// The socket path of a pipe name; empty when the name is not "\\.\pipe\<something>".
std::string SocketPathOf(std::string_view name) {
    // The prefix matches in either case, and the size test refuses a name that is the bare prefix
    // with nothing after it.
    if (name.size() <= kPipePrefix.size() || strncasecmp(name.data(), kPipePrefix.data(), kPipePrefix.size()) != 0) {
        return {};
    }
    std::string folder = qv::platform::MachinePath("pipe");
    // The results are ignored because the folders usually exist already; one that could not be
    // made shows up later as a failing bind or connect.
    mkdir(qv::platform::MachineRoot().c_str(), 0755);
    mkdir(folder.c_str(), kPipeFolderMode);
    std::string encoded;
    // Characters outside the plain set become a percent sign and two hex digits: "a/b" turns into
    // "a%2Fb", so a slash in the name does not make a subfolder. The percent sign is itself
    // encoded as "%25", which keeps a literal "%2F" distinct from an encoded slash.
    for (unsigned char c : name.substr(kPipePrefix.size())) {
        if (isalnum(c) || c == '_' || c == '-' || c == '.') {
            encoded += static_cast<char>(c);
        } else {
            // Exactly enough for the percent sign, two digits and the terminating zero.
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    std::string path = folder + "/" + encoded;
    // A path exactly as long as sun_path is already too long, since the terminating zero needs a
    // byte too. Servers and clients both come through here, so they arrive at the same shortened
    // path for the same name.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        // Too long for a socket address: a hash of the name stands for it.
        uint64_t hash = 1469598103934665603ULL;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ULL;
        char text[24];
        snprintf(text, sizeof text, "h%016llx", static_cast<unsigned long long>(hash));
        path = folder + "/" + text;
    }
    return path;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path holds, so the zeroed last byte still ends the
    // path.
    memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

mode_t SocketModeOf(int open_flag) {
    return open_flag == kOpenFlagAnyUser ? kAnyUserPipeSocketMode : kPipeSocketMode;
}

// Binds and listens on path with the socket mode `mode`; a leftover socket nobody serves any more is
// replaced.
int OpenListener(const std::string& path, mode_t mode) {
    // Non-blocking, so that accepting with no client waiting returns at once and
    // AR_AcceptNamedPipe can report it as incomplete.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address = AddressOf(path);
    // bind creates the socket file under the umask, so the file has its final rights from the
    // start: mode 0660 gives a mask of 0117. The umask belongs to the whole process and is put
    // back once binding is over.
    mode_t previous = umask(0777 & ~mode);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A socket file outlives the process that made it, so this error alone does not prove that a
    // server is running; a trial connect that succeeds does.
    if (bound != 0 && errno == EADDRINUSE) {
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            close(probe);
        if (!alive) {
            unlink(path.c_str());
            bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            // The probe's calls may have changed errno, and NewInstance relies on this value to
            // report a busy pipe.
            errno = EADDRINUSE;
        }
    }
    umask(previous);
    if (bound != 0 || chmod(path.c_str(), mode) != 0 || listen(fd, kListenBacklog) != 0) {
        // close may overwrite errno, which the caller turns into the recorded error code.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// A listener reference for path (made when this process has none yet); NULL with errno. All instances
// of a name share the one socket, so an "any user" instance opens it to any user for all of them.
PipeListener* AcquireListener(const std::string& path, int open_flag) {
    // Held from the lookup to the insertion, so two threads creating the same name cannot both try
    // to bind it; the second finds the first one's entry.
    std::lock_guard<std::mutex> hold(g_pipes_lock);
    auto found = Listeners().find(path);
    if (found != Listeners().end()) {
        // Rights are only widened here: a later instance without the flag leaves an open socket
        // open.
        if (open_flag == kOpenFlagAnyUser && chmod(path.c_str(), kAnyUserPipeSocketMode) != 0)
            return nullptr;
        ++found->second->references;
        return found->second;
    }
    int fd = OpenListener(path, SocketModeOf(open_flag));
    if (fd < 0)
        return nullptr;
    // The count starts at 1 for the caller, who gives it back through DropListener.
    auto* listener = new PipeListener{fd, path, 1};
    Listeners()[path] = listener;
    return listener;
}

void DropListener(PipeListener* listener) {
    // The count and the table change under one lock, so AcquireListener cannot hand out a listener
    // that is about to be deleted.
    std::lock_guard<std::mutex> hold(g_pipes_lock);
    if (--listener->references > 0)
        return;
    Listeners().erase(listener->path);
    close(listener->fd);
    unlink(listener->path.c_str());
    delete listener;
}

// A new server instance of the name on its listener, state 0x101.
ARHANDLE* NewInstance(const char* name, const std::string& path, int open_flag, const char* function,
                      uint32_t create_checkpoint, uint32_t event_checkpoint) {
    // This takes a reference, so each failure below has to drop it before returning.
    PipeListener* listener = AcquireListener(path, open_flag);
    if (listener == nullptr) {
        // The address stays in use when a live server answered the trial connect, which callers
        // see as a busy pipe.
        int code = errno == EADDRINUSE ? kWin32PipeBusy : Win32ErrorOf(errno);
        Fail(AR_LIBTYPE_WIN32, "CreateNamedPipe", code, function, create_checkpoint);
        return nullptr;
    }
    ARHANDLE* handle = TakeHandle();
    if (handle == nullptr) {
        DropListener(listener);
        return nullptr;
    }
    handle->read_event = NewEvent(true, false);
    if (handle->read_event == nullptr) {
        Fail(AR_LIBTYPE_WIN32, "CreateEvent", errno, function, event_checkpoint);
        // handle->listener is not set yet, so the reference has to be dropped here by hand.
        DropListener(listener);
        ReturnHandle(handle);
        return nullptr;
    }
    handle->listener = listener;
    // A copy for quick use; the listener owns the descriptor and DropListener closes it.
    handle->listen_fd = listener->fd;
    snprintf(handle->pipe_name, sizeof handle->pipe_name, "%s", name);
    handle->state = kStatePipeCreated;
    return handle;
}

// Listening: 0x107 with the read event set when a client already waits, else 0x102.
void StartListening(ARHANDLE* handle) {
    // A waiting connection makes a listening socket readable. The check is a snapshot: a client
    // that arrives later is still picked up, because AR_AcceptNamedPipe takes both states.
    if (ReadableNow(handle->listen_fd)) {
        handle->state = kStatePipeConnected;
        SetEventObject(handle->read_event);
    } else {
        handle->state = kStatePipeListening;
    }
}

// A pending read is not in this list, so a pipe handle takes no second read until AR_GetPipe has
// collected the first. A wrapped handle keeps its state during a read and is not held back this
// way.
bool Readable(uint16_t state) {
    return state == kStatePipeData || state == kStatePipeClient || state == kStateReadCollected ||
           state == kStateWrapped;
}

// The range relies on the numeric order of the state constants: a state inserted between these two
// becomes writable without any change here.
bool Writable(uint16_t state) {
    return (state >= kStatePipeData && state <= kStateReadCollected) || state == kStateWrapped;
}

ssize_t ReadOnce(int fd, char* buffer, size_t count) {
    ssize_t got;
    // A signal that interrupts the read before any data arrives is no failure, so the read is
    // tried again.
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Checks shared by the three writers (checkpoints 100 to 400).
bool WriteArgumentsValid(ARHANDLE* handle, const char* data, int count, const char* function) {
    // The first failing test decides the checkpoint, so null data with a negative count reports
    // 300. The null test on the handle must stay first, because the next one reads its state.
    uint32_t checkpoint = 0;
    if (handle == nullptr) {
        checkpoint = 100;
    } else if (!Writable(handle->state)) {
        checkpoint = 200;
    } else if (data == nullptr) {
        checkpoint = 300;
    } else if (count < 0) {
        checkpoint = 400;
    }
    if (checkpoint == 0)
        return true;
    Fail(AR_LIBTYPE_SELF, "write", AR_ERR_INVALID, function, checkpoint);
    return false;
}

bool EnsureWriteEvent(ARHANDLE* handle, const char* function, uint32_t checkpoint) {
    // Made at the first write that needs it and then kept for the handle's later writes.
    if (handle->write_event != nullptr)
        return true;
    handle->write_event = NewEvent(true, false);
    if (handle->write_event != nullptr)
        return true;
    Fail(AR_LIBTYPE_WIN32, "CreateEvent", errno, function, checkpoint);
    return false;
}

// A failed write: 109 for a vanished reader, else the Win32 number.
int WriteFailure(const char* call, int error, const char* function, uint32_t gone, uint32_t other) {
    // gone and other are the checkpoints of the two outcomes: AR_WritePipeB passes 800 and 810, so
    // a reader that has gone away is recorded as 109 at 800.
    int code = Win32ErrorOf(error);
    if (IsClosedWin32(code))
        return Fail(AR_LIBTYPE_SELF, call, AR_ERR_PEER_GONE, function, gone);
    return Fail(AR_LIBTYPE_WIN32, call, code, function, other);
}

// Writes what the descriptor takes now and leaves the rest to the pool's writer. With 1000 bytes
// of which 300 go out, the other 700 become a node for the writer and the result is 300. A result
// of 0 for a non-empty write means nothing was written directly.
int WriteNonBlocking(ARHANDLE* handle, const char* data, int count, WriterPool& pool, bool refuse_when_queued) {
    const char* function = pool.names.function;
    if (!WriteArgumentsValid(handle, data, count, function))
        return -1;
    if (count == 0)
        return 0;
    // The handle's address identifies its queue in the pool; ReleasePipeResources detaches under
    // the same key.
    intptr_t key = reinterpret_cast<intptr_t>(handle);
    if (refuse_when_queued) {
        if (IsQueued(pool, key))
            return AR_PIPE_QUEUED;
    } else {
        // Data still queued must go out first, so new data joins it instead of being written
        // directly. A positive result means it was appended, a negative one a failure, and 0 that
        // nothing is queued and the direct write may go ahead.
        int queued = AppendIfQueued(pool, key, data, static_cast<size_t>(count), {500, 510});
        if (queued != 0)
            return queued > 0 ? 0 : -1;
    }
    if (!EnsureWriteEvent(handle, function, 600))
        return -1;
    ssize_t written = WriteSome(handle->fd, data, static_cast<size_t>(count));
    if (written < 0)
        return WriteFailure("WriteFile", errno, function, 700, 710);
    // Everything went out, so no writer is needed.
    if (written == count)
        return count;
    WriterNode* node = MakeNode(pool, data + written, static_cast<size_t>(count - written), {900, 910});
    if (node == nullptr)
        return -1;
    if (StartWriter(pool, key, handle->fd, node, 1000, 1100, 1200) != 0)
        return -1;
    return static_cast<int>(written);
}

} // namespace

// Gives back what a handle holds beyond its own descriptor. AR_AcceptNamedPipe also calls it while
// the handle stays in use, so handle->fd and the events are left alone, and the cleared fields
// keep a second call from dropping the same reference twice.
void ReleasePipeResources(ARHANDLE* handle) {
    // Both pools are told, since the handle does not record which writer was used on it.
    DetachKey(PoolNB(), reinterpret_cast<intptr_t>(handle));
    DetachKey(PoolNB2(), reinterpret_cast<intptr_t>(handle));
    if (handle->listener != nullptr) {
        DropListener(handle->listener);
        handle->listener = nullptr;
        handle->listen_fd = -1;
    }
    if (handle->oneway_owner) {
        // Taken only after DropListener has returned, because that function locks the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> hold(g_pipes_lock);
        OneWayNames().erase(handle->pipe_name);
        handle->oneway_owner = false;
    }
}

} // namespace qv::ezr

using namespace qv::ezr;

extern "C" {

ARHANDLE* AR_CreateNamedPipe(const char* name, int open_flag) {
    if (name == nullptr) {
        Fail(AR_LIBTYPE_SELF, "bind", AR_ERR_INVALID, "AR_CreateNamedPipe", 100);
        return nullptr;
    }
    if (strlen(name) > AR_PIPE_NAME_MAX) {
        Fail(AR_LIBTYPE_SELF, "bind", AR_ERR_INVALID, "AR_CreateNamedPipe", 200);
        return nullptr;
    }
    std::string path = SocketPathOf(name);
    if (path.empty()) {
        Fail(AR_LIBTYPE_WIN32, "CreateNamedPipe", kWin32InvalidName, "AR_CreateNamedPipe", 300);
        return nullptr;
    }
    // The socket listens from here on, so clients can already connect and wait in the backlog
    // before AR_ConnectNamedPipe is called.
    return NewInstance(name, path, open_flag, "AR_CreateNamedPipe", 300, 400);
}

int AR_ConnectNamedPipe(ARHANDLE* handle) {
    if (handle == nullptr)
        return Fail(AR_LIBTYPE_SELF, "listen", AR_ERR_INVALID, "AR_ConnectNamedPipe", 100);
    // StartListening moves the handle out of this state, so a second call on the same handle fails
    // at 300.
    if (handle->state != kStatePipeCreated) {
        return Fail(AR_LIBTYPE_SELF, "listen", AR_ERR_INVALID, "AR_ConnectNamedPipe", 300);
    }
    // The result is 0 whether or not a client is waiting; the state and the read event tell the
    // difference.
    StartListening(handle);
    return 0;
}

// Turns the listening handle itself into the data connection and returns it, while *listening
// receives a new instance that goes on waiting for clients.
ARHANDLE* AR_AcceptNamedPipe(ARHANDLE* handle, int open_flag, ARHANDLE** listening) {
    const char* function = "AR_AcceptNamedPipe";
    uint32_t checkpoint = 0;
    if (handle == nullptr) {
        checkpoint = 100;
    } else if (handle->state != kStatePipeListening && handle->state != kStatePipeConnected) {
        checkpoint = 300;
    } else if (listening == nullptr) {
        checkpoint = 400;
    }
    if (checkpoint != 0) {
        Fail(AR_LIBTYPE_SELF, "accept", AR_ERR_INVALID, function, checkpoint);
        return nullptr;
    }
    int data;
    do {
        // The non-blocking mode of the listening socket does not carry over on Linux, so the data
        // socket blocks. That is why reads check ReadableNow first.
        data = accept4(handle->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (data < 0 && errno == EINTR);
    if (data < 0) {
        // No client is waiting: this is reported as incomplete and the handle stays as it was, so
        // the call can be repeated.
        int code = errno == EAGAIN || errno == EWOULDBLOCK ? kWin32IoIncomplete : Win32ErrorOf(errno);
        Fail(AR_LIBTYPE_WIN32, "GetOverlappedResult", code, function, 510);
        return nullptr;
    }
    std::string path = handle->listener->path;
    // The new instance must take its reference before the old handle gives up its own. The count
    // then goes 1, 2, 1; the other way round it would reach 0 and close the socket along with the
    // clients waiting on it.
    ARHANDLE* next = NewInstance(handle->pipe_name, path, open_flag, function, 600, 700);
    if (next == nullptr) {
        // The accepted client is dropped, but the handle still listens and can accept the next
        // one.
        close(data);
        return nullptr;
    }
    StartListening(next);
    ReleasePipeResources(handle);
    // The event stood for a waiting client until now; from here on it announces completed reads.
    ResetEventObject(handle->read_event);
    handle->fd = data;
    handle->state = kStatePipeData;
    *listening = next;
    return handle;
}

ARHANDLE* AR_ClientNamedPipe(const char* name, int wait_flag) {
    const char* function = "AR_ClientNamedPipe";
    if (name == nullptr || name[0] == '\0') {
        Fail(AR_LIBTYPE_SELF, "connect", AR_ERR_INVALID, function, name == nullptr ? 100 : 200);
        return nullptr;
    }
    std::string path = SocketPathOf(name);
    if (path.empty()) {
        Fail(AR_LIBTYPE_WIN32, "WaitNamedPipe", kWin32InvalidName, function, 300);
        return nullptr;
    }
    using Clock = std::chrono::steady_clock;
    // Measured on the steady clock, so setting the system time neither shortens nor stretches the
    // wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(AR_PIPE_DEFAULT_TIMEOUT_MS);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail(AR_LIBTYPE_WIN32, "CreateFile", errno, function, 400);
        return nullptr;
    }
    sockaddr_un address = AddressOf(path);
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        int error = errno;
        // A missing socket file fails at once, even with AR_PIPE_WAIT_FOREVER: waiting is for a
        // pipe that exists, not for one to be created.
        if (error == ENOENT) {
            close(fd);
            Fail(AR_LIBTYPE_WIN32, "WaitNamedPipe", kWin32FileNotFound, function, 300);
            return nullptr;
        }
        if (error != ECONNREFUSED && error != EAGAIN && error != EINTR) {
            close(fd);
            Fail(AR_LIBTYPE_WIN32, "CreateFile", Win32ErrorOf(error), function, 400);
            return nullptr;
        }
        // All instances busy: wait for one.
        if (wait_flag != AR_PIPE_WAIT_FOREVER && Clock::now() >= deadline) {
            close(fd);
            Fail(AR_LIBTYPE_WIN32, "WaitNamedPipe", kWin32SemTimeout, function, 300);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kClientRetryMs));
    }
    ARHANDLE* handle = TakeHandle();
    if (handle == nullptr) {
        close(fd);
        return nullptr;
    }
    handle->read_event = NewEvent(true, false);
    if (handle->read_event == nullptr) {
        Fail(AR_LIBTYPE_WIN32, "CreateEvent", errno, function, 410);
        // The handle does not hold the descriptor yet, so it has to be closed separately.
        close(fd);
        ReturnHandle(handle);
        return nullptr;
    }
    handle->fd = fd;
    snprintf(handle->pipe_name, sizeof handle->pipe_name, "%s", name);
    handle->state = kStatePipeClient;
    return handle;
}

int AR_CreateOneWayPipe(ARHANDLE** read_end, ARHANDLE** write_end) {
    const char* function = "AR_CreateOneWayPipe";
    if (read_end == nullptr || write_end == nullptr) {
        return Fail(AR_LIBTYPE_SELF, "CreatePipe", AR_ERR_INVALID, function, 100);
    }
    char name[AR_PIPE_NAME_MAX + 1];
    // Process 120 and thread 125 give "SC_OneWay120_125". The name is the same for each call from
    // one thread, so a second pipe is refused as busy until the first one's read end has been
    // released.
    snprintf(name, sizeof name, "\\\\.\\pipe\\SC_OneWay%d_%d", static_cast<int>(getpid()), static_cast<int>(gettid()));
    {
        std::lock_guard<std::mutex> hold(g_pipes_lock);
        if (!OneWayNames().insert(name).second) {
            return Fail(AR_LIBTYPE_WIN32, "CreateNamedPipe", kWin32PipeBusy, function, 300);
        }
    }
    // Used on the failure paths only; after success the read end carries the duty to free the
    // name.
    auto release_name = [&name] {
        std::lock_guard<std::mutex> hold(g_pipes_lock);
        OneWayNames().erase(name);
    };
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        release_name();
        return Fail(AR_LIBTYPE_WIN32, "CreateNamedPipe", errno, function, 300);
    }
    ARHANDLE* reader = AR_HandleCtl(ends[0], AR_HANDLECTL_WITH_EVENT, nullptr);
    ARHANDLE* writer = reader != nullptr ? AR_HandleCtl(ends[1], AR_HANDLECTL_WITH_EVENT, nullptr) : nullptr;
    if (writer == nullptr) {
        // Undoes what was built so far: the reader's wrapper if there is one, both descriptors and
        // the name.
        if (reader != nullptr)
            AR_CloseHandleCtl(reader);
        close(ends[0]);
        close(ends[1]);
        release_name();
        return Fail(AR_LIBTYPE_SELF, "CreatePipe", 0, function, 130);
    }
    reader->state = kStatePipeData;
    // Makes ReleasePipeResources free the name, which it looks up through pipe_name, so both
    // fields must be set together.
    reader->oneway_owner = true;
    snprintf(reader->pipe_name, sizeof reader->pipe_name, "%s", name);
    writer->state = kStatePipeClient;
    *read_end = reader;
    *write_end = writer;
    return 0;
}

// Starts a read and returns 0 whether it completed or is still pending; AR_GetPipe delivers the
// count. The buffer is kept by pointer and must stay valid until then.
int AR_ReadPipe(ARHANDLE* handle, char* buffer, uint32_t count) {
    const char* function = "AR_ReadPipe";
    if (handle == nullptr)
        return Fail(AR_LIBTYPE_SELF, "read", AR_ERR_INVALID, function, 100);
    if (!Readable(handle->state))
        return Fail(AR_LIBTYPE_SELF, "read", AR_ERR_INVALID, function, 300);
    if (buffer == nullptr)
        return Fail(AR_LIBTYPE_SELF, "read", AR_ERR_INVALID, function, 400);
    if (handle->read_event != nullptr)
        ResetEventObject(handle->read_event);
    handle->read = PipeRead{true, false, buffer, count, 0};
    // A read of 0 bytes completes at once without touching the descriptor. Otherwise the check
    // keeps a blocking descriptor from holding up the caller.
    if (count == 0 || ReadableNow(handle->fd)) {
        ssize_t got = count == 0 ? 0 : ReadOnce(handle->fd, buffer, count);
        // No bytes although some were asked for means end of file: the other end has closed.
        if (got == 0 && count != 0) {
            handle->read.active = false;
            return Fail(AR_LIBTYPE_SELF, "ReadFile", AR_ERR_PEER_GONE, function, 500);
        }
        // EAGAIN is left out, so the read stays active and AR_GetPipe tries it again.
        if (got < 0 && errno != EAGAIN) {
            handle->read.active = false;
            int code = Win32ErrorOf(errno);
            if (IsClosedWin32(code))
                return Fail(AR_LIBTYPE_SELF, "ReadFile", AR_ERR_PEER_GONE, function, 500);
            return Fail(AR_LIBTYPE_WIN32, "ReadFile", code, function, 510);
        }
        if (got >= 0) {
            // Completed at once: the read event says so, as for a read that completes later.
            handle->read.done = true;
            // With 100 bytes wanted and 40 there, the read is complete with 40, and AR_GetPipe
            // returns 40 without reading again.
            handle->read.got = static_cast<size_t>(got);
            if (handle->read_event != nullptr)
                SetEventObject(handle->read_event);
        }
    }
    // A wrapped handle keeps its state, so for it the flags in handle->read alone tell whether a
    // read is pending.
    if (handle->state != kStateWrapped)
        handle->state = kStateReadPending;
    return 0;
}

int AR_GetPipe(ARHANDLE* handle, int wait) {
    const char* function = "AR_GetPipe";
    if (handle == nullptr)
        return Fail(AR_LIBTYPE_SELF, "read", AR_ERR_INVALID, function, 100);
    if (handle->state != kStateReadPending && handle->state != kStateWrapped) {
        return Fail(AR_LIBTYPE_SELF, "read", AR_ERR_INVALID, function, 300);
    }
    PipeRead& read = handle->read;
    // Catches a wrapped handle on which no read was started, which its state cannot show.
    if (!read.active)
        return Fail(AR_LIBTYPE_WIN32, "GetOverlappedResult", kWin32IoIncomplete, function, 410);
    if (!read.done) {
        if (wait != 0) {
            // Waits without a time limit and starts over after a signal. Another failure ends the
            // loop, and the read below then reports the error.
            while (WaitFd(handle->fd, POLLIN, -1) < 0 && errno == EINTR) {
            }
        } else if (!ReadableNow(handle->fd)) {
            // The read stays active, so the caller can ask again later.
            return Fail(AR_LIBTYPE_WIN32, "GetOverlappedResult", kWin32IoIncomplete, function, 410);
        }
        // Fills the buffer given to AR_ReadPipe with what is there now, which may be less than was
        // wanted.
        ssize_t got = ReadOnce(handle->fd, read.buffer, read.wanted);
        if (got == 0) {
            read.active = false;
            return Fail(AR_LIBTYPE_SELF, "GetOverlappedResult", AR_ERR_PEER_GONE, function, 400);
        }
        if (got < 0) {
            int code = Win32ErrorOf(errno);
            read.active = false;
            if (IsClosedWin32(code)) {
                return Fail(AR_LIBTYPE_SELF, "GetOverlappedResult", AR_ERR_PEER_GONE, function, 400);
            }
            return Fail(AR_LIBTYPE_WIN32, "GetOverlappedResult", code, function, 410);
        }
        read.got = static_cast<size_t>(got);
    }
    // A result can be collected once: asking again fails at 300 by state on a pipe handle and at
    // 410 by the active flag on a wrapped one.
    read.active = false;
    read.done = false;
    if (handle->read_event != nullptr)
        ResetEventObject(handle->read_event);
    if (handle->state != kStateWrapped)
        handle->state = kStateReadCollected;
    return static_cast<int>(read.got);
}

// Returns when all bytes are handed over: if 600 of 1000 go out first, it waits for room and sends
// the other 400. A failure part way returns -1, not the count already sent.
int AR_WritePipeB(ARHANDLE* handle, const char* data, int count) {
    const char* function = "AR_WritePipeB";
    if (!WriteArgumentsValid(handle, data, count, function))
        return -1;
    if (count == 0)
        return 0;
    if (!EnsureWriteEvent(handle, function, 500))
        return -1;
    int written = 0;
    while (written < count) {
        ssize_t piece = WriteSome(handle->fd, data + written, static_cast<size_t>(count - written));
        if (piece < 0)
            return WriteFailure("WriteFile", errno, function, 800, 810);
        written += static_cast<int>(piece);
        if (written == count)
            break;
        // An interrupted wait simply goes round again, since the next WriteSome finds out whether
        // there is room.
        if (WaitFd(handle->fd, POLLOUT, -1) < 0 && errno != EINTR) {
            return WriteFailure("GetOverlappedResult", errno, function, 600, 610);
        }
    }
    return count;
}

// Data for a handle that still has a queue is appended to it, and the call returns 0.
int AR_WritePipeNB(ARHANDLE* handle, const char* data, int count) {
    return WriteNonBlocking(handle, data, count, PoolNB(), false);
}

// Unlike AR_WritePipeNB, refuses new data with AR_PIPE_QUEUED while earlier data is waiting, so
// the caller keeps it and tries again.
int AR_WritePipeNB2(ARHANDLE* handle, const char* data, int count) {
    return WriteNonBlocking(handle, data, count, PoolNB2(), true);
}

// The argument must point to a WriterEntry, as the cast cannot check it.
void wpipe_thread(void* entry) {
    RunWriter(static_cast<WriterEntry*>(entry));
}

} // extern "C"
