/*
 * Takes paths apart, tidies them and looks them up on disk, working on std::string copies and
 * writing the result back to the caller's buffer at the end. SCbasename, SCdirname, SCtrimdirname
 * and SCsimplename look only at the text, while SCtruename lists folders and SCfileseek asks for
 * files along PATH. No function receives a buffer size, so callers must supply the room the header
 * asks for. Nothing is kept between calls, but relative paths in SCtruename depend on the current
 * folder.
 */
#include "sc_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sc_string.h"

namespace {

constexpr char kSep = '/';

bool IsDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "C:/..." (a drive letter, a colon and a separator).
bool HasDriveRoot(const std::string& path) {
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == kSep;
}

// Changes only a letter followed by ":/": "c:/x" becomes "C:/x", while "c:x" stays as it is.
void UpperDrive(std::string& path) {
    if (HasDriveRoot(path) && path[0] >= 'a' && path[0] <= 'z')
        path[0] = static_cast<char>(path[0] - 'a' + 'A');
}

// Leading runs shrink too, so "//a//b" becomes "/a/b".
void CollapseSeparators(std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == kSep && !out.empty() && out.back() == kSep)
            continue;
        out += c;
    }
    path = out;
}

// Looks `name` up in `folder`: the exact entry, else the first equal without regard to case.
bool FindEntry(const std::string& folder, const std::string& name, std::string* found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return false;
    bool ok = false;
    while (dirent* entry = readdir(dir)) {
        if (name == entry->d_name) {
            *found = name;
            ok = true;
            break;
        }
        // The scan goes on after a match that ignores case, because an exact entry may still
        // follow and must win. `!ok` keeps the first such match when several names differ only in
        // case.
        if (!ok && SCstrStricmp(name.c_str(), entry->d_name) == 0) {
            *found = entry->d_name;
            ok = true;
        }
    }
    closedir(dir);
    return ok;
}

} // namespace

extern "C" {

// The result points into `path` and lives only as long as it does. A final separator gives an
// empty name: "a/" yields "".
char* SCbasename(const char* path) {
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, kSep))
        return const_cast<char*>(slash + 1);
    if (const char* colon = std::strchr(path, ':'))
        return const_cast<char*>(colon + 1);
    return const_cast<char*>(path);
}

char* SCdirname(const char* path, char* out) {
    if (out == nullptr)
        return nullptr;
    // Working on a copy lets `out` be the same buffer as `path`.
    std::string p = path == nullptr ? "" : path;
    std::string result;
    while (p.size() > 1 && p.back() == kSep)
        p.pop_back();
    size_t slash = p.rfind(kSep);
    if (p.empty()) {
        result = ".";
    } else if (p == "/") {
        result = "/";
    } else if (slash == std::string::npos) {
        result = ".";
    } else if (HasDriveRoot(p) && slash == 2) {
        result = p.substr(0, 2);
    } else if (slash == 0) {
        result = "/";
    } else {
        result = p.substr(0, slash);
        // Drops what is left of a doubled separator: "a//b" is cut at its last "/" to "a/", then
        // to "a". A single "/" is kept as the root.
        while (result.size() > 1 && result.back() == kSep)
            result.pop_back();
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

char* SCtrimdirname(char* path, int separator) {
    if (path == nullptr)
        return nullptr;
    size_t length = std::strlen(path);
    // Two equal bytes are required at the end, so one separator always remains, even when the text
    // consists of nothing else.
    while (length >= 2 && path[length - 1] == static_cast<char>(separator) &&
           path[length - 2] == static_cast<char>(separator)) {
        path[--length] = '\0';
    }
    return path;
}

int SCtruename(char* path) {
    if (path == nullptr || std::strlen(path) > SC_PATH_MAX)
        return -1;
    std::string p = path;
    // Without doubled separators the loop below never meets an empty component, which no folder
    // entry could match.
    CollapseSeparators(p);
    if (p.size() > 1 && p.back() == kSep)
        p.pop_back();
    UpperDrive(p);
    // The fixed start: "/" or "C:/" (resolved as "/" here), else the current folder.
    std::string result;
    // `at` walks the input, `result` collects the text to return and `folder` is the place to list
    // next. The last two differ for "C:/a", where the result keeps "C:/" but the search starts in
    // "/".
    size_t at = 0;
    std::string folder;
    if (HasDriveRoot(p)) {
        result = p.substr(0, 3);
        folder = "/";
        at = 3;
    } else if (!p.empty() && p[0] == kSep) {
        result = "/";
        folder = "/";
        at = 1;
    }
    while (at < p.size()) {
        size_t end = p.find(kSep, at);
        if (end == std::string::npos)
            end = p.size();
        std::string component = p.substr(at, end - at);
        std::string found;
        // Nothing has been written to `path` yet, so a failure here leaves the caller's text
        // whole.
        if (!FindEntry(folder, component, &found))
            return -1;
        result += found;
        // The next lookup uses the spelling just found, since the typed one may not open. For
        // "/logs/DAY1" the first round finds "Logs", and the second lists "/Logs" and finds
        // "Day1".
        folder = folder.empty() ? found : (folder.back() == kSep ? folder + found : folder + kSep + found);
        at = end + 1;
        if (end < p.size())
            result += kSep;
    }
    if (result.size() > SC_PATH_MAX)
        return -1;
    // A match without regard to case still has the same byte length, so the result fits where the
    // input was.
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 0;
}

char* SCsimplename(char* path) {
    if (path == nullptr)
        return nullptr;
    std::string whole = path;
    std::string drive;
    if (HasDriveRoot(whole)) {
        UpperDrive(whole);
        drive = whole.substr(0, 2);
        whole = whole.substr(2);
    }
    std::string& p = whole;
    CollapseSeparators(p);
    // Goes round again after each cut because one lead can uncover another: "/./../x" becomes
    // "/../x", then "/x".
    for (bool again = true; again;) {
        again = false;
        for (const char* lead : {"/./", "/../"}) {
            if (p.compare(0, std::strlen(lead), lead) == 0) {
                p.replace(0, std::strlen(lead), "/");
                again = true;
            }
        }
    }
    if (p != "/" && p.find(kSep) != std::string::npos) {
        while (p.size() > 1 && p.back() == kSep)
            p.pop_back();
        while (p.compare(0, 2, "./") == 0)
            p.erase(0, 2);
        while (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0)
            p.erase(p.size() - 2);
        // Each removal restarts the search from the beginning, since it moves later text and can
        // bring a new pair together. The loop ends when a full pass changes nothing.
        for (bool again = true; again;) {
            again = false;
            size_t dot = p.find("/./");
            if (dot != std::string::npos) {
                // Two of the three bytes go, so one separator still joins the neighbours.
                p.erase(dot, 2);
                again = true;
                continue;
            }
            // A ".." component (inside or at the end) takes the component before it along when that
            // one is not ".." and is itself preceded by a separator.
            for (size_t i = p.find("/.."); i != std::string::npos; i = p.find("/..", i + 1)) {
                // A name that merely begins with two dots, such as "/..x", is not a parent step.
                if (i + 3 != p.size() && p[i + 3] != kSep)
                    continue;
                if (i == 0)
                    continue;
                size_t j = p.rfind(kSep, i - 1);
                if (j == std::string::npos)
                    continue;
                std::string previous = p.substr(j + 1, i - j - 1);
                if (previous.empty() || previous == "..")
                    continue;
                // Takes out the separator, the component and "/..": in "/a/b/../c" i is 4 and j is
                // 2, so five bytes go and "/a/c" remains.
                p.erase(j, i + 3 - j);
                if (p.empty())
                    p = "/";
                again = true;
                break;
            }
        }
    }
    std::string result = drive + p;
    // The steps above only shorten the text, so it fits back into the caller's buffer.
    std::memcpy(path, result.c_str(), result.size() + 1);
    return path;
}

char* SCfileseek(const char* file, char* out) {
    const char* value = std::getenv("PATH");
    if (file == nullptr || out == nullptr || value == nullptr)
        return nullptr;
    std::string list = value;
    size_t start = 0;
    // `<=` admits the empty part after a final ":". The last part moves `start` past the size,
    // which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(':', start); // PATH is split at ":" on Linux
        if (end == std::string::npos)
            end = list.size();
        std::string part = list.substr(start, end - start);
        start = end + 1;
        // Empty parts are skipped, not read as the current folder. The length is tested before a
        // final "/" is removed, and it keeps the copy within the size promised for `out`.
        if (part.empty() || part.size() > SC_PATHPART_MAX)
            continue;
        if (part.size() > 1 && part.back() == kSep)
            part.pop_back();
        struct stat st {};
        // Success means only that the name exists; its type and execute permission are not looked
        // at.
        if (stat((part + kSep + file).c_str(), &st) == 0) {
            std::memcpy(out, part.c_str(), part.size() + 1);
            return out;
        }
    }
    return nullptr;
}

} // extern "C"
