/*
 * Appends events as tab-separated lines to one log file per source. RegisterEventSource checks the
 * name, makes the folder and opens the file; the handle it returns owns the descriptor until it is
 * destroyed. ReportEvent builds the whole line in memory and hands it over in one write, with no
 * state kept between events.
 */
#include "event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "machine_root.h"

namespace qv::platform {

// Owns the descriptor. Copying is disabled because two copies would close the same descriptor
// twice.
class EventSource {
public:
    EventSource(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~EventSource() { close(fd_); }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    const std::string& name() const { return name_; }
    int fd() const { return fd_; }

private:
    std::string name_;
    int fd_;
};

// Defined here because the header only declares EventSource, and delete needs the complete type to
// run the destructor that closes the file.
void EventSourceCloser::operator()(EventSource* source) const {
    delete source;
}

namespace {

constexpr const char* kEventLogFolder = "eventlog";

void AppendEscaped(std::string& line, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\t':
            line += "\\t";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\n':
            line += "\\n";
            break;
        // Doubling the backslash keeps a literal backslash followed by t distinct from an escaped
        // TAB.
        case '\\':
            line += "\\\\";
            break;
        default:
            line += c;
        }
    }
}

} // namespace

std::string EventLogPath(std::string_view source) {
    return MachinePath(std::string(kEventLogFolder) + "/" + std::string(source) + ".log");
}

EventSourceHandle RegisterEventSource(std::string_view source) {
    // The name becomes part of a file name, so a slash would lead into another folder.
    if (source.empty() || source.find('/') != std::string_view::npos || source == "." || source == "..") {
        return nullptr;
    }
    std::string folder = MachinePath(kEventLogFolder);
    // A folder that already exists is fine. Only the last level is created, so the machine root
    // must exist.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return nullptr;
    }
    // O_APPEND puts each write at the current end of the file, even with several writers.
    int fd = open(EventLogPath(source).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    return EventSourceHandle(new EventSource(std::string(source), fd));
}

bool ReportEvent(EventSource* source, uint16_t type, uint16_t category, uint32_t event_id,
                 const std::vector<std::string>& inserts) {
    if (source == nullptr) {
        return false;
    }
    char head[96];
    time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    size_t used = strftime(head, sizeof head, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line(head, used);
    line += '\t';
    AppendEscaped(line, source->name());
    // Reuses head, whose timestamp is already copied into line. The id is padded to eight digits:
    // 5 becomes 0x00000005.
    std::snprintf(head, sizeof head, "\t%u\t%u\t0x%08X", static_cast<unsigned>(type), static_cast<unsigned>(category),
                  static_cast<unsigned>(event_id));
    line += head;
    for (const std::string& insert : inserts) {
        line += '\t';
        AppendEscaped(line, insert);
    }
    line += '\n';
    // A partial write also counts as failure.
    return write(source->fd(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Taking the handle by value closes the file when the parameter is destroyed.
bool DeregisterEventSource(EventSourceHandle source) {
    return source != nullptr;
}

} // namespace qv::platform
