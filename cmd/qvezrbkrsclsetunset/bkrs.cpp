/*
 * Backs up the managed folders of the etc and data trees into a given folder or restores them from
 * it; the name the program was started under selects the mode. RunBkrs has CheckOption validate
 * the arguments and then calls backup or restore. Both build complete copies in temporary folders
 * with ResourceCopy first and rename them into place only when both copies are finished, so a
 * failed copy leaves the folders in use untouched. RunBkrs also stores the command info in a
 * global, from which Trace takes its trace.
 */
#include "bkrs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ar_fmt.h"
#include "cmdfile.h"
#include "sc_file.h"
#include "sc_string.h"

namespace {

constexpr uint32_t kError = 0x80000000u;
constexpr uint32_t kMsgOptionCount = 1017;
constexpr uint32_t kMsgBadArgument = 1027;
constexpr uint32_t kMsgNoDirectory = 1035;
constexpr uint32_t kMsgNotDirectory = 1036;
constexpr uint32_t kMsgBackedUp = 3500;
constexpr uint32_t kMsgBackupFailed = 3501;
constexpr uint32_t kMsgRestored = 3600;
constexpr uint32_t kMsgRestoreFailed = 3601;
constexpr uint32_t kMsgBadName = 9999;
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr size_t kCopyBlock = 65536;

struct ModeName {
    const char* name;
    int mode;
    uint32_t usage;
};
// CheckOption compares these names as prefixes and takes the first match, so no entry may begin
// with the name of an earlier one. The last number is the usage message for PrintUsage.
constexpr ModeName kModes[] = {
    {"qvezrbackup", BKRS_MODE_BACKUP, 3599},
    {"qvezrrestore", BKRS_MODE_RESTORE, 3699},
    {"qvezrcsset", BKRS_MODE_CSSET, 4099},
    {"qvezrcsunset", BKRS_MODE_CSUNSET, 4199},
};

// The managed folders: below the etc folder (true) or the data folder (false), in copy order.
struct Managed {
    bool etc;
    const char* name;
};
constexpr Managed kManaged[] = {
    {true, "rule"}, {true, "qeva"}, {false, "etc"}, {false, "rule"}, {false, "retrieval"}, {false, "total"},
};
// Counts kManaged from zero: entries 0 and 1 belong to etc, 2 to 5 to data. It has to be adapted
// when etc entries are added or the order changes.
constexpr int kFirstDataCopy = 2; // from the third copy on the data tree is removed too

// The moves of backup and restore go through this pointer, so a function set with SetBkrsRename
// can make any one of them fail.
BkrsRename g_rename = RenameRetry;
CMDINFO* g_info = nullptr; // for the trace of the operations

void Trace(int32_t level, const char* name, uint32_t checkpoint) {
    if (g_info != nullptr && g_info->trace != nullptr) {
        ALwritetrace(g_info->trace, level, CMD_TRACE_GROUP, name, checkpoint, nullptr, 0);
    }
}

template <typename... Inserts> void Error(uint32_t number, Inserts... inserts) {
    // The number goes out with its top bit set, 1017 as 0x800003F9. The null pointer ends the
    // inserts, so none of them may be null itself.
    AR_pfmt(stderr, kError | number, inserts..., static_cast<const char*>(nullptr));
}

std::string Join(const std::string& folder, const char* name) {
    // Avoids a double slash when the folder is the root: "/" and "etc" give "/etc".
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// Every missing folder of `path`, each created with BKRS_FOLDER_MODE.
bool MakeFolders(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    size_t slash = path.find_last_of('/');
    // Parents come first: for /a/b/c with only /a present, the call for /a/b creates that folder
    // before c is made. The test for slash > 0 ends the recursion below the root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    return mkdir(path.c_str(), BKRS_FOLDER_MODE) == 0 || errno == EEXIST;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// One regular file, opened without following a link; 1 when `source` turned out to be no
// regular file (passed over), 0 copied, -1 failed.
int CopyRegularFile(const std::string& source, const std::string& target) {
    Descriptor in;
    // O_NONBLOCK keeps the open from waiting for a writer if the name is now a FIFO. With
    // O_NOFOLLOW a link fails with ELOOP, which is reported as passed over.
    in.fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0)
        return errno == ELOOP ? 1 : -1;
    struct stat from;
    // The type is asked of the open descriptor and not of the path, so the answer is about the
    // very file that is read, even if the name has changed since the lstat of the caller.
    if (fstat(in.fd, &from) != 0)
        return -1;
    if (!S_ISREG(from.st_mode))
        return 1;
    Descriptor out;
    // The copy stays private to its owner while it is being filled and gets the source's mode
    // after the last block.
    out.fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return -1;
    std::vector<char> block(kCopyBlock);
    for (;;) {
        ssize_t got = read(in.fd, block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (SCwrite(out.fd, block.data(), static_cast<size_t>(got)) != got)
            return -1;
    }
    if (fchmod(out.fd, from.st_mode & 07777) != 0)
        return -1;
    // Only a privileged process can give a file to another owner, so for other users the copy
    // keeps the owner it was created with.
    if (geteuid() == 0 && fchown(out.fd, from.st_uid, from.st_gid) != 0)
        return -1;
    // Set after the last write, which would otherwise move the modification time to now.
    struct timespec times[2] = {from.st_atim, from.st_mtim};
    if (futimens(out.fd, times) != 0)
        return -1;
    int fd = out.fd;
    // The descriptor is taken out of the guard so that it is not closed twice. The close is done
    // by hand because it can still report a failed write, and then the copy counts as failed.
    out.fd = -1;
    return close(fd) == 0 ? 0 : -1;
}

} // namespace

void SetBkrsRename(BkrsRename rename) {
    // A null pointer puts the default RenameRetry back.
    g_rename = rename != nullptr ? rename : RenameRetry;
}

std::string CutCommandName(const char* argv0) {
    std::string_view path(argv0 != nullptr ? argv0 : "");
    size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // A name with a dot loses its last four characters, so qvezrbackup.exe becomes qvezrbackup. A
    // dotted name shorter than four becomes empty and matches no mode.
    if (name.find('.') != std::string::npos)
        name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    SCstrTolower(name.data());
    return name;
}

void PrintUsage(int mode) {
    for (const ModeName& m : kModes) {
        if (m.mode != mode)
            continue;
        char text[AR_FMT_LINE_SIZE];
        if (AR_bfmt_nolabel(text, m.usage, static_cast<const char*>(nullptr)) >= 0)
            AR_puts(stdout, (std::string(text) + " ").c_str());
        std::fflush(stdout);
    }
}

int CheckOption(CMDINFO* info, int argc, char** argv, BKRSOPT* option) {
    (void)info;
    Trace(3, "CheckOption", kEntry);
    // The name is settled before the arguments are counted, because the mode decides how many
    // there must be: two with the program name for backup and restore, one for the others.
    std::string name = CutCommandName(argc > 0 ? argv[0] : nullptr);
    option->mode = -1;
    for (const ModeName& m : kModes) {
        if (name.compare(0, std::strlen(m.name), m.name) == 0) {
            option->mode = m.mode;
            break;
        }
    }
    if (option->mode < 0) {
        Error(kMsgBadName, name.c_str());
        return BKRS_BAD_NAME;
    }
    bool with_dir = option->mode == BKRS_MODE_BACKUP || option->mode == BKRS_MODE_RESTORE;
    if (argc != (with_dir ? 2 : 1)) {
        Error(kMsgOptionCount);
        return BKRS_BAD_COUNT;
    }
    if (!with_dir)
        return BKRS_OK;
    std::string dir(argv[1]);
    if (dir.size() > BKRS_DIR_MAX || IsAbsolutePath(dir.c_str()) == 0) {
        Error(kMsgNoDirectory, argv[1]);
        return BKRS_BAD_DIR;
    }
    if (IsAsciiString(dir.c_str()) == 0) {
        Error(kMsgBadArgument, argv[1]);
        return BKRS_BAD_DIR;
    }
    // One trailing slash is dropped, /save/ becoming /save, but the root keeps its own.
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat status;
    if (stat(dir.c_str(), &status) != 0) {
        Error(kMsgNoDirectory, dir.c_str());
        return BKRS_NO_DIR;
    }
    if (!S_ISDIR(status.st_mode)) {
        Error(kMsgNotDirectory, dir.c_str());
        return BKRS_NOT_DIR;
    }
    // Set only after every check has passed; on the error returns the folder in option stays as it
    // was.
    option->dir = dir;
    Trace(3, "CheckOption", kEnd);
    return BKRS_OK;
}

int CopyPlainFiles(const std::string& source, const std::string& target) {
    // The target folder is made even if the source holds no files, so an empty managed folder is
    // still part of the copy. A source folder that cannot be opened makes the whole copy fail.
    if (!MakeFolders(target))
        return -1;
    DIR* dir = opendir(source.c_str());
    if (dir == nullptr)
        return -1;
    int result = 0;
    for (struct dirent* entry; result == 0 && (entry = readdir(dir)) != nullptr;) {
        // Leaves out the entries . and .. and with them every other name that begins with a dot.
        if (entry->d_name[0] == '.')
            continue;
        std::string from = Join(source, entry->d_name);
        std::string to = Join(target, entry->d_name);
        struct stat status;
        if (lstat(from.c_str(), &status) != 0) {
            result = -1;
        } else if (S_ISREG(status.st_mode) && CopyRegularFile(from, to) < 0) {
            result = -1;
        } else if (S_ISLNK(status.st_mode) && CopySymbolicLink(from.c_str(), to.c_str()) != 0) {
            // A link is saved and restored as the link itself, never as what it points at.
            result = -1;
        }
    }
    closedir(dir);
    return result;
}

void ResourceDelete(const std::string& first, const std::string& second) {
    Trace(3, "ResourceDelete", kEntry);
    // Everything goes, FIFOs and devices too (a tree walk that leaves them could not remove the
    // folder); links are removed as entries, never followed.
    for (const std::string* folder : {&first, &second}) {
        // Errors are dropped because this clears up, often on a path that is already failing, and
        // a folder that does not exist is nothing to report.
        std::error_code ignored;
        if (!folder->empty())
            std::filesystem::remove_all(*folder, ignored);
    }
}

int ResourceCopy(const std::string& etc, const std::string& data, const std::string& target_etc,
                 const std::string& target_data) {
    Trace(3, "ResourceCopy", kEntry);
    int index = 0;
    for (const Managed& m : kManaged) {
        const std::string& from = m.etc ? etc : data;
        const std::string& to = m.etc ? target_etc : target_data;
        if (CopyPlainFiles(Join(from, m.name), Join(to, m.name)) != 0) {
            // A failure at index 0 or 1 comes before anything was written below the data target,
            // so an empty name spares it. From index 2 on the failed copy itself may have created
            // that folder.
            ResourceDelete(target_etc, index >= kFirstDataCopy ? target_data : std::string());
            // The checkpoint tells which folder failed: 10104 is index 4, the retrieval folder of
            // the data tree.
            Trace(1, "ResourceCopy", 10100 + static_cast<uint32_t>(index));
            return -1;
        }
        ++index;
    }
    return 0;
}

// True when `folder` holds what an earlier backup left there and nothing else: only managed folders
// of its side (etc or data), none holding a folder. Only such a folder is the command's own to
// replace; any other folder of that name is left alone and the backup fails.
bool IsEarlierBackup(const std::string& folder, bool etc_side) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        bool managed = false;
        for (const Managed& m : kManaged)
            managed = managed || (m.etc == etc_side && name == m.name);
        // is_directory follows links, so a link to a folder would pass without the second test.
        if (!managed || !entry.is_directory(error) || entry.is_symlink(error))
            return false;
        for (const auto& inner : std::filesystem::directory_iterator(entry.path(), error)) {
            if (inner.is_directory(error) && !inner.is_symlink(error))
                return false;
        }
        if (error)
            return false;
    }
    // An empty folder passes, as the loop finds nothing against it. A folder that cannot be read
    // gives an empty loop with error set and is refused.
    return !error;
}

// Moves a finished copy to its place in the backup folder, replacing an earlier backup's folder.
int MoveIntoBackup(const std::string& copy, const std::string& target, bool etc_side) {
    struct stat status;
    // lstat sees a link as a link. A file or link under the target name is not removed here, and
    // the rename then fails because a folder cannot replace it.
    if (lstat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (!IsEarlierBackup(target, etc_side))
            return -1;
        std::error_code error;
        // A rename onto a folder that still has entries fails, so the earlier backup has to go
        // first.
        std::filesystem::remove_all(target, error);
        if (error)
            return -1;
    }
    return g_rename(copy.c_str(), target.c_str());
}

int backup(CMDINFO* info, const std::string& dir) {
    Trace(3, "backup", kEntry);
    std::string etctmp = Join(dir, "etctmp"), datatmp = Join(dir, "datatmp");
    // A copy left by an interrupted run would be moved in with the new one.
    ResourceDelete(etctmp, datatmp);
    if (ResourceCopy(info->etcpath, info->datapath, etctmp, datatmp) != 0)
        return -1;
    if (MoveIntoBackup(etctmp, Join(dir, "etc"), true) != 0) {
        ResourceDelete(etctmp, datatmp);
        Trace(1, "backup", 10200);
        return -1;
    }
    if (MoveIntoBackup(datatmp, Join(dir, "data"), false) != 0) {
        ResourceDelete(etctmp, datatmp);
        Trace(1, "backup", 10300);
        return -1;
    }
    Trace(3, "backup", kEnd);
    return 0;
}

int restore(CMDINFO* info, const std::string& dir) {
    Trace(3, "restore", kEntry);
    const std::string etc = info->etcpath, data = info->datapath;
    // The copies and the set-aside folders lie beside the live ones, /x/etc giving /x/etctmp and
    // /x/etcback, so the switch consists of renames and copies no data.
    const std::string etctmp = etc + "tmp", datatmp = data + "tmp";
    const std::string etcback = etc + "back", databack = data + "back";
    ResourceDelete(etctmp, datatmp);
    // The live folders have not been touched at this point, and ResourceCopy removes its own
    // partial copies, so there is nothing to undo.
    if (ResourceCopy(Join(dir, "etc"), Join(dir, "data"), etctmp, datatmp) != 0)
        return -1;
    // The folders are put back as they were; an etc folder already moved in from the copy is the
    // command's own and goes first, so that the earlier one can take its place.
    auto fail = [&](uint32_t checkpoint, bool etc_moved, bool data_moved, bool etc_replaced = false) {
        if (etc_replaced)
            ResourceDelete(etc, std::string());
        if (etc_moved)
            g_rename(etcback.c_str(), etc.c_str());
        if (data_moved)
            g_rename(databack.c_str(), data.c_str());
        ResourceDelete(etctmp, datatmp);
        Trace(1, "restore", checkpoint);
        return -1;
    };
    // Both live folders are set aside before either copy moves in. The flags given to fail say how
    // far this got: after the first rename only etc has to go back, after the second both.
    if (g_rename(etc.c_str(), etcback.c_str()) != 0)
        return fail(10200, false, false);
    if (g_rename(data.c_str(), databack.c_str()) != 0)
        return fail(10300, true, false);
    if (g_rename(etctmp.c_str(), etc.c_str()) != 0)
        return fail(10400, true, true);
    // If this last move fails, the new etc is already in place and must be deleted before etcback
    // can return to its name.
    if (g_rename(datatmp.c_str(), data.c_str()) != 0)
        return fail(10500, true, true, true);
    // The earlier folders are given up only now that both new ones are in place; until here they
    // are what fail puts back.
    ResourceDelete(etcback, databack);
    Trace(3, "restore", kEnd);
    return 0;
}

int RunBkrs(CMDINFO* info) {
    g_info = info;
    BKRSOPT option;
    int checked = CheckOption(info, info->argc, info->argv, &option);
    if (checked != BKRS_OK) {
        // CheckOption has set the mode before it counts the arguments, so the matching usage can
        // be printed. For an unknown name there is no mode and hence no usage.
        if (checked == BKRS_BAD_COUNT)
            PrintUsage(option.mode);
        return BKRS_FAILED;
    }
    const char* cmdline = info->cmdline != nullptr ? info->cmdline : "";
    if (option.mode == BKRS_MODE_BACKUP) {
        if (backup(info, option.dir) != 0) {
            Error(kMsgBackupFailed, cmdline);
            return BKRS_FAILED;
        }
        AR_pfmt(stdout, kMsgBackedUp, static_cast<const char*>(nullptr));
    } else if (option.mode == BKRS_MODE_RESTORE) {
        if (restore(info, option.dir) != 0) {
            Error(kMsgRestoreFailed, cmdline);
            return BKRS_FAILED;
        }
        AR_pfmt(stdout, kMsgRestored, static_cast<const char*>(nullptr));
    }
    return 0;
}
