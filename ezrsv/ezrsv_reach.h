// The folders a console may reach: NormalizeDir and the folders an administrator names in
// [Retrieval] SearchDirs of qvezrconf.ini. A folder that a request names (the folder of a directory
// list, the search folder) is served only when its resolved form (realpath: "..", links and a
// relative form resolved) is one of those folders or lies below one; it is then opened one
// component at a time without following a link, so a link put in its place after the check leads
// nowhere. The files of a search folder are opened below that descriptor, never through a link.
//
// SearchDirs holds absolute folders separated by ";" (blanks around each are dropped); it is empty
// by default. Each folder is resolved when a request is checked against it, so a folder made after
// the server started counts; one that does not resolve is left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::ezrsv {

inline constexpr const char* kReachSection = "Retrieval";
inline constexpr const char* kReachKey = "SearchDirs";
inline constexpr char kReachSeparator = ';';

// An open folder descriptor, closed when it goes.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle() { reset(); }
    FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The folders of [Retrieval] SearchDirs in the settings file, in their order; a relative entry is
// left out (it would depend on the server's working folder).
std::vector<std::string> ReadReachableFolders(const char* settings_path);

// One folder a console may reach: as configured, and resolved ("" when it does not resolve).
struct ReachRoot {
    std::string configured;
    std::string resolved;
};
// NormalizeDir first, then the configured folders, each resolved now; empty names are left out.
std::vector<ReachRoot> ReachRoots(const std::string& normalize_dir, const std::vector<std::string>& configured);
// The resolved roots of the list, each once, in its order: what an empty folder lists.
std::vector<std::string> ResolvedRoots(const std::vector<ReachRoot>& roots);

// Whether `path` is `root` or lies below it; both absolute and free of "." and ".." components.
bool LiesWithin(std::string_view path, std::string_view root);

// OpenReachable results.
inline constexpr int kReachOpened = 0;
inline constexpr int kReachOutside = 1;    // not within a root: refused
inline constexpr int kReachCannotOpen = 2; // within a root (or would be), but not there or not a folder

// Resolves `path` and opens it when it lies within a root: kReachOpened with the resolved path and
// the open folder. A path that does not resolve counts as within a root when its written form,
// with "." and ".." taken as written, lies within one (as configured or resolved), so that the
// answer tells nothing of what exists outside the roots.
int OpenReachable(const std::string& path, const std::vector<ReachRoot>& roots, std::string* resolved,
                  FolderHandle* folder);

// OpenReachable against the folders of this session (NormalizeDir of the connect and the configured
// ones), for a request handler: a folder outside them is traced under the handler's name with the
// folder as the request gave it, one that cannot be opened gets message 1009 naming it.
int OpenRequestFolder(const char* handler, const std::string& path, std::string* resolved, FolderHandle* folder);
// The resolved folders of this session, each once: what a listing of "" answers.
std::vector<std::string> SessionRoots();

// Opens an absolute path one component at a time, following no link; an invalid handle when any
// component is a link, is missing or is not a folder.
FolderHandle OpenFolderNoLinks(const std::string& path);

} // namespace qv::ezrsv
