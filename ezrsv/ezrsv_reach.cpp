#include "ezrsv_reach.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "al_trace.h"
#include "ar_fmt.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"
#include "ezrsv_settings.h"

namespace qv::ezrsv {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view kBlanks = " \t";
constexpr int kLinksFollowedMax = 40; // as the system follows them in one path

std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

// The resolved form of a path, "" when it does not resolve.
std::string Resolve(const std::string& path) {
    if (path.empty())
        return {};
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

// An absolute path with "." and ".." taken as written and repeated "/" as one; "" for a relative
// path. Used only to choose the answer for a path that does not resolve, never to open anything.
std::string WrittenForm(std::string_view path) {
    if (path.empty() || path[0] != '/')
        return {};
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string form;
    for (std::string_view part : parts)
        form.append("/").append(part);
    return form.empty() ? "/" : form;
}

bool WithinAny(std::string_view path, const std::vector<ReachRoot>& roots, bool configured_too) {
    for (const ReachRoot& root : roots) {
        if (!root.resolved.empty() && LiesWithin(path, root.resolved))
            return true;
        if (configured_too && LiesWithin(path, WrittenForm(root.configured)))
            return true;
    }
    return false;
}

// Whether `path` is a root (as configured or resolved), lies below one or lies above one on the
// way to it: the only places a walk looks at.
bool TowardRoots(std::string_view path, const std::vector<ReachRoot>& roots) {
    for (const ReachRoot& root : roots) {
        for (const std::string& form : {root.resolved, WrittenForm(root.configured)}) {
            if (!form.empty() && (LiesWithin(path, form) || LiesWithin(form, path)))
                return true;
        }
    }
    return false;
}

// The folder that holds a resolved path ("/" holds itself).
std::string Parent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The target of a link, "" when it cannot be read.
std::string LinkTarget(const std::string& link) {
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return {};
    target.resize(static_cast<size_t>(n));
    return target;
}

// Walks `path` from "/" one component at a time, following links as the system does, and stops
// before it would look at a place that is neither within a root nor on the way to one (a link's
// target is walked the same way): what exists out there never changes the answer. A component
// that is not there ends the walk at the deepest folder that is; the rest of the path, taken as
// written from there, then tells whether the path would lie within a root (kReachCannotOpen) or
// not. kReachOpened with the resolved path in *real when the whole path resolved within a root.
int Walk(const std::string& path, const std::vector<ReachRoot>& roots, std::string* real) {
    if (path.empty() || path[0] != '/')
        return kReachOutside; // a relative form would depend on the server's working folder
    std::string at = "/";
    std::string rest = path;
    int links = 0;
    for (;;) {
        size_t begin = rest.find_first_not_of('/');
        if (begin == std::string::npos)
            break;
        size_t end = rest.find('/', begin);
        std::string part = rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        rest.erase(0, end == std::string::npos ? rest.size() : end);
        if (part == ".")
            continue;
        if (part == "..") {
            at = Parent(at); // `at` holds no link: its parent is the folder above it
            continue;
        }
        std::string next = at == "/" ? "/" + part : at + "/" + part;
        if (!TowardRoots(next, roots))
            return kReachOutside;
        auto unresolved = [&] {
            return WithinAny(WrittenForm(next + rest), roots, true) ? kReachCannotOpen : kReachOutside;
        };
        struct stat st {};
        if (lstat(next.c_str(), &st) != 0)
            return unresolved(); // not there, below a file, or not to be searched
        if (S_ISLNK(st.st_mode)) {
            std::string target = LinkTarget(next);
            if (target.empty() || ++links > kLinksFollowedMax)
                return unresolved();
            if (target[0] == '/')
                at = "/";
            rest = target + rest;
            continue;
        }
        at = std::move(next);
    }
    if (!WithinAny(at, roots, false))
        return kReachOutside;
    *real = std::move(at);
    return kReachOpened;
}

// Whether a configured folder would open more than the roots are for: the machine's root, or a
// folder that holds NormalizeDir (so also what lies beside it).
bool RefusedRoot(const ReachRoot& root, const ReachRoot* normalize) {
    for (const std::string& form : {root.resolved, WrittenForm(root.configured)}) {
        if (form == "/")
            return true;
        if (normalize == nullptr || form.empty())
            continue;
        for (const std::string& held : {normalize->resolved, WrittenForm(normalize->configured)}) {
            if (!held.empty() && held != form && LiesWithin(held, form))
                return true;
        }
    }
    return false;
}

} // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void FolderHandle::reset(int fd) {
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

std::vector<std::string> ReadReachableFolders(const char* settings_path, std::vector<std::string>* relative) {
    std::vector<std::string> folders;
    ForEachSetting(settings_path, kReachSection, kReachKey, [&](const char* value) {
        folders.clear(); // the last key of the name counts, as for every other setting
        if (relative != nullptr)
            relative->clear();
        std::string_view rest = value;
        while (!rest.empty()) {
            size_t at = rest.find(kReachSeparator);
            std::string_view entry = Trim(rest.substr(0, at));
            rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
            if (!entry.empty() && entry[0] == '/')
                folders.emplace_back(entry);
            else if (!entry.empty() && relative != nullptr)
                relative->emplace_back(entry);
        }
    });
    return folders;
}

std::vector<ReachRoot> ReachRoots(const std::string& normalize_dir, const std::vector<std::string>& configured,
                                  std::vector<std::string>* refused) {
    std::vector<ReachRoot> roots;
    if (!normalize_dir.empty() && normalize_dir[0] == '/')
        roots.push_back({normalize_dir, Resolve(normalize_dir)});
    const ReachRoot* normalize = roots.empty() ? nullptr : &roots.front();
    std::vector<ReachRoot> kept;
    for (const std::string& folder : configured) {
        if (folder.empty())
            continue;
        ReachRoot root{folder, Resolve(folder)};
        if (!RefusedRoot(root, normalize))
            kept.push_back(std::move(root));
        else if (refused != nullptr)
            refused->push_back(folder);
    }
    roots.insert(roots.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    return roots;
}

std::vector<std::string> ResolvedRoots(const std::vector<ReachRoot>& roots) {
    std::vector<std::string> names;
    for (const ReachRoot& root : roots) {
        if (!root.resolved.empty() && std::find(names.begin(), names.end(), root.resolved) == names.end())
            names.push_back(root.resolved);
    }
    return names;
}

bool LiesWithin(std::string_view path, std::string_view root) {
    if (root.empty() || path.substr(0, root.size()) != root)
        return false;
    // "/" holds every absolute path; any other root only itself and what lies below it.
    return root == "/" || path.size() == root.size() || path[root.size()] == '/';
}

void (*g_after_reach_check)(const std::string& resolved) = nullptr;

int OpenReachable(const std::string& path, const std::vector<ReachRoot>& roots, std::string* resolved,
                  FolderHandle* folder) {
    resolved->clear();
    folder->reset();
    std::string real;
    int rc = Walk(path, roots, &real);
    if (rc != kReachOpened)
        return rc;
    if (g_after_reach_check != nullptr)
        g_after_reach_check(real);
    FolderHandle opened = OpenFolderNoLinks(real);
    if (!opened.valid())
        return kReachCannotOpen;
    *resolved = std::move(real);
    *folder = std::move(opened);
    return kReachOpened;
}

int OpenRequestFolder(const char* handler, const std::string& path, std::string* resolved, FolderHandle* folder) {
    int rc = OpenReachable(path, ReachRoots(g_search.normalize_dir, g_server.reach_dirs), resolved, folder);
    if (rc == kReachOutside) {
        std::string text = "folder outside the reachable folders: " + path;
        ALwritetrace(g_server.trace, 1, 0, handler, 1, text.data(), static_cast<uint32_t>(text.size()));
    } else if (rc == kReachCannotOpen) {
        AR_lfmt(nullptr, kMsgOpenDir, path.c_str(), nullptr);
    }
    return rc;
}

std::vector<std::string> ReadSessionFolders(const char* settings_path) {
    std::vector<std::string> relative;
    std::vector<std::string> folders = ReadReachableFolders(settings_path, &relative);
    for (const std::string& folder : relative) {
        std::string text = folder + ": not an absolute folder, left out";
        AR_lfmt(nullptr, kMsgError, kReachKey, text.c_str(), nullptr);
    }
    return folders;
}

void ReportRefusedFolders(const std::string& normalize_dir) {
    std::vector<std::string> refused;
    ReachRoots(normalize_dir, g_server.reach_dirs, &refused);
    for (const std::string& folder : refused) {
        std::string text = folder + ": the machine's root or a folder above NormalizeDir, left out";
        AR_lfmt(nullptr, kMsgError, kReachKey, text.c_str(), nullptr);
    }
}

std::vector<std::string> SessionRoots() {
    return ResolvedRoots(ReachRoots(g_search.normalize_dir, g_server.reach_dirs));
}

FolderHandle OpenFolderNoLinks(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return FolderHandle();
    FolderHandle at(open("/", kFolderOpenFlags));
    std::string_view rest = std::string_view(path).substr(1);
    while (at.valid() && !rest.empty()) {
        size_t slash = rest.find('/');
        std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        // The path is a resolved one: a ".." in it can only have been put there to climb out.
        if (part == "..")
            return FolderHandle();
        at = FolderHandle(openat(at.get(), part.c_str(), kFolderOpenFlags));
    }
    return at;
}

} // namespace qv::ezrsv
