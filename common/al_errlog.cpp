/*
 * Builds one error line from the clock, the process id, the caller's values and the trace ring's
 * text, then writes it to one of two files in the log folder. The line is complete and cut to
 * length before the files are looked at. Examine reads the state of both files and CompareTimes
 * tells which is newer; that decides which file is written and whether it is emptied first.
 */
#include "al_errlog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "al_path.h"
#include "ar_time.h"
#include "code_page.h"
#include "sc_string.h"
#include "text_stream.h"

namespace {

struct LogFile {
    std::string path;
    bool exists = false;
    off_t size = 0;
    struct timespec mtime {};
};

// A file whose state cannot be read is deleted and counts as empty and old.
LogFile Examine(const std::string& path) {
    LogFile file{path};
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        file.exists = true;
        file.size = st.st_size;
        file.mtime = st.st_mtim;
    } else if (errno != ENOENT) {
        unlink(path.c_str());
    }
    return file;
}

int CompareTimes(const struct timespec& a, const struct timespec& b) {
    if (a.tv_sec != b.tv_sec)
        return a.tv_sec < b.tv_sec ? -1 : 1;
    if (a.tv_nsec != b.tv_nsec)
        return a.tv_nsec < b.tv_nsec ? -1 : 1;
    return 0;
}

} // namespace

extern "C" {

int ALwriteerrlog(const ALLTRACE* trace, const char* name, int32_t code, const char* text) {
    char ring[AL_ERRLOG_LINE_SIZE];
    ALltraceringtext(trace, ring, sizeof ring);
    char date[64] = "";
    AR_time_t now = AR_optime(nullptr);
    if (const struct tm* local = AR_oplocaltime(&now))
        AR_opstrftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", local);
    std::string head = std::string("\"") + date + "\",\"" + std::to_string(SCgetpid()) + "\",\"" + (name ? name : "") +
                       "\",\"" + std::to_string(code) + "\"";
    std::string tail = std::string(",\"") + ring + "\"\n";
    std::string body = text ? text : "";
    // Below 4096 bytes with its terminator; the caller's text gives way first, on a character boundary.
    size_t room = AL_ERRLOG_LINE_SIZE - 1;
    size_t fixed = head.size() + tail.size();
    // The ring text is cut here too, with two bytes kept for the closing quote and the LF: a head
    // of 100 bytes leaves 4095 - 100 - 2 = 3993 bytes of tail.
    if (fixed >= room) {
        body.clear();
        tail = tail.substr(0, room > head.size() + 2 ? room - head.size() - 2 : 0) + "\"\n";
    } else if (fixed + body.size() > room) {
        body.resize(qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), body, room - fixed));
    }
    std::string line = head + body + tail;
    // Reached when the head alone passes 4093 bytes, as with a very long name.
    if (line.size() > room)
        line = line.substr(0, room - 1) + "\n";

    char log[AL_PATH_BUFFER_SIZE] = ".";
    if (ALgetpath(nullptr, nullptr, nullptr, log, nullptr, nullptr) != 0)
        std::snprintf(log, sizeof log, ".");
    LogFile one = Examine(std::string(log) + "/" + AL_ERRLOG_FILE1);
    LogFile two = Examine(std::string(log) + "/" + AL_ERRLOG_FILE2);
    const LogFile* chosen = &one;
    bool empty_it = false;
    if (!one.exists && !two.exists) {
        empty_it = true;
    } else {
        // A missing file counts as the older one, so a single existing file is filled up first.
        int order = !one.exists ? -1 : !two.exists ? 1 : CompareTimes(one.mtime, two.mtime);
        // With equal times the smaller file is taken, the first one on a tie: sizes 51200 and 300
        // append to the second.
        if (order == 0) {
            chosen = two.size < one.size ? &two : &one;
            empty_it = chosen->size >= AL_ERRLOG_SWITCH_SIZE;
        } else {
            const LogFile* newer = order > 0 ? &one : &two;
            const LogFile* other = order > 0 ? &two : &one;
            // The size is tested before the write, so a file of 51199 bytes still takes a whole
            // line.
            chosen = newer->size < AL_ERRLOG_SWITCH_SIZE ? newer : other;
            empty_it = chosen == other;
        }
    }
    FILE* file = qv::platform::OpenStream(chosen->path.c_str(), empty_it ? "w" : "a");
    if (file == nullptr)
        return -1;
    bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // fclose stands first so that it runs after a short write too; buffered data may fail only
    // here.
    ok = std::fclose(file) == 0 && ok;
    return ok ? 0 : -1;
}

} // extern "C"
