// The folders a console may reach: NormalizeDir and the folders an administrator names in
// [Retrieval] SearchDirs of qvezrconf.ini. A folder that a request names (the folder of a directory
// list, the search folder) is served only when its resolved form ("..", and links resolved as
// realpath does; a relative form is outside) is one of those folders or lies below one; it is then
// opened one component at a time without following a link, so a link put in its place after the
// check leads nowhere. The files of a search folder are opened below that descriptor, never through a link.
//
// A requested path is walked one component at a time, and the walk looks only at places within a
// root or on the way to one: a path that leaves them (by "..", or through a link to a place
// outside) is answered as outside at once, so that whether anything exists out there never shows
// in an answer.
//
// SearchDirs holds absolute folders separated by ";" (blanks around each are dropped); it is empty
// by default. Each folder is resolved when a request is checked against it, so a folder made after
// the server started counts; one that does not resolve is left out. A relative entry, and one that
// is the machine's root or holds NormalizeDir, is left out with message 1000 in the event log: it
// would make reachable what NormalizeDir keeps apart. A relative NormalizeDir counts as missing.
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
// left out (it would depend on the server's working folder) and, with `relative`, put there.
std::vector<std::string> ReadReachableFolders(const char* settings_path, std::vector<std::string>* relative = nullptr);

// One folder a console may reach: as configured, and resolved ("" when it does not resolve).
struct ReachRoot {
    std::string configured;
    std::string resolved;
};
// NormalizeDir first, then the configured folders, each resolved now; empty names and a relative
// NormalizeDir are left out, and so is a configured folder that is the machine's root or holds
// NormalizeDir (as configured or resolved), which with `refused` is put there.
std::vector<ReachRoot> ReachRoots(const std::string& normalize_dir, const std::vector<std::string>& configured,
                                  std::vector<std::string>* refused = nullptr);
// The resolved roots of the list, each once, in its order: what an empty folder lists.
std::vector<std::string> ResolvedRoots(const std::vector<ReachRoot>& roots);

// Whether `path` is `root` or lies below it; both absolute and free of "." and ".." components.
bool LiesWithin(std::string_view path, std::string_view root);

// OpenReachable results.
inline constexpr int kReachOpened = 0;
inline constexpr int kReachOutside = 1;    // not within a root: refused
inline constexpr int kReachCannotOpen = 2; // within a root (or would be), but not there or not a folder

// Resolves `path` and opens it when it lies within a root: kReachOpened with the resolved path and
// the open folder. A path that does not resolve is judged by the deepest folder of it that does,
// resolved, with the rest taken as written from there: within a root (as configured or resolved)
// it cannot be opened, elsewhere it is outside. A path whose walk leaves the roots is outside
// whatever lies beyond, so that the answer tells nothing of what exists outside the roots.
int OpenReachable(const std::string& path, const std::vector<ReachRoot>& roots, std::string* resolved,
                  FolderHandle* folder);
// For tests: when set, called by OpenReachable with the resolved folder between its check and its
// open, where a test puts a link in the folder's place. Null in the server.
extern void (*g_after_reach_check)(const std::string& resolved);

// OpenReachable against the folders of this session (NormalizeDir of the connect and the configured
// ones), for a request handler: a folder outside them is traced under the handler's name with the
// folder as the request gave it, one that cannot be opened gets message 1009 naming it.
int OpenRequestFolder(const char* handler, const std::string& path, std::string* resolved, FolderHandle* folder);
// The resolved folders of this session, each once: what a listing of "" answers.
std::vector<std::string> SessionRoots();
// The folders of [Retrieval] SearchDirs for the server's start: message 1000 for each relative one.
std::vector<std::string> ReadSessionFolders(const char* settings_path);
// Message 1000 for each configured folder that ReachRoots leaves out beside `normalize_dir`: for
// the connect, once NormalizeDir is known.
void ReportRefusedFolders(const std::string& normalize_dir);

// Opens an absolute path one component at a time, following no link; an invalid handle when any
// component is a link, is missing or is not a folder.
FolderHandle OpenFolderNoLinks(const std::string& path);

} // namespace qv::ezrsv
