#include "ezrsv_reach.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "al_trace.h"
#include "ar_fmt.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"

namespace qv::ezrsv {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view kBlanks = " \t";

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

std::vector<std::string> ReadReachableFolders(const char* settings_path) {
    std::vector<std::string> folders;
    ForEachSetting(settings_path, kReachSection, kReachKey, [&](const char* value) {
        folders.clear(); // the last key of the name counts, as for every other setting
        std::string_view rest = value;
        while (!rest.empty()) {
            size_t at = rest.find(kReachSeparator);
            std::string_view entry = Trim(rest.substr(0, at));
            rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
            if (!entry.empty() && entry[0] == '/')
                folders.emplace_back(entry);
        }
    });
    return folders;
}

std::vector<ReachRoot> ReachRoots(const std::string& normalize_dir, const std::vector<std::string>& configured) {
    std::vector<ReachRoot> roots;
    if (!normalize_dir.empty())
        roots.push_back({normalize_dir, Resolve(normalize_dir)});
    for (const std::string& folder : configured) {
        if (!folder.empty())
            roots.push_back({folder, Resolve(folder)});
    }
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

int OpenReachable(const std::string& path, const std::vector<ReachRoot>& roots, std::string* resolved,
                  FolderHandle* folder) {
    resolved->clear();
    folder->reset();
    std::string real = Resolve(path);
    if (real.empty())
        return WithinAny(WrittenForm(path), roots, true) ? kReachCannotOpen : kReachOutside;
    if (!WithinAny(real, roots, false))
        return kReachOutside;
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
