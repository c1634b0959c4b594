// The commit of normalized files with their progress line; see logcnvt_commit.h.
#include "logcnvt_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdfile.h"
#include "logcnvt_outfile.h"
#include "logcnvt_paths.h"
#include "logcnvt_progress.h"
#include "logcnvt_report.h"
#include "sc_file.h"

namespace {

constexpr const char* kCommitName = "CommitNormalizeFiles";
constexpr const char* kStartName = "StartNormalizeRun";
constexpr const char* kListTemp = ".tmp";
constexpr int kFailure = 255;

using Move = std::pair<std::string, std::string>;

struct State {
    bool deferred = false;
    bool unfinished = false; // a commit list stays after a failed move
    std::vector<Move> moves;
    int lock = -1; // the temporary folder, held for the run
};
State g;

const char* CommandLine(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

void Trace(const char* name, uint32_t checkpoint, const std::string& path) {
    LogcnvtTrace(1, name, checkpoint, path.data(), static_cast<uint32_t>(path.size()));
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Flushes a finished file to disk, so that a commit never names a file whose bytes are not there.
bool FlushFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// Copies `from` next to `to`, flushes the copy and renames it over `to`; the source stays.
bool CopyAcross(const std::string& from, const std::string& to) {
    std::string part = to + OUT_TMP;
    if (SCfilecopy(from.c_str(), part.c_str()) < 0 || !FlushFile(part) || rename(part.c_str(), to.c_str()) != 0) {
        unlink(part.c_str());
        return false;
    }
    return true;
}

// One move of a commit list; a source that is gone was moved before.
bool RedoMove(const Move& move) {
    if (!Exists(move.first))
        return true;
    return MoveFinishedFile(move.first.c_str(), move.second.c_str()) == 0;
}

bool WriteList(const std::string& path, const std::vector<Move>& moves) {
    std::string temp = path + kListTemp;
    std::string bytes = COMMIT_MAGIC;
    for (const Move& m : moves) {
        bytes.append(m.first).push_back('\0');
        bytes.append(m.second).push_back('\0');
    }
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, OUT_TEMP_MODE);
    if (fd < 0)
        return false;
    bool ok = SCwrite(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// A whole small file ("" when it cannot be read).
std::string ReadWhole(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;)
        bytes.append(block, n);
    fclose(f);
    return bytes;
}

// The moves of a commit list; false for a list that is not one (it is then left alone).
bool ReadList(const std::string& path, std::vector<Move>* moves) {
    std::string bytes = ReadWhole(path);
    std::string_view rest(bytes);
    std::string_view magic(COMMIT_MAGIC);
    if (rest.substr(0, magic.size()) != magic)
        return false;
    rest.remove_prefix(magic.size());
    while (!rest.empty()) {
        size_t a = rest.find('\0');
        if (a == std::string_view::npos)
            return false;
        size_t b = rest.find('\0', a + 1);
        if (b == std::string_view::npos || a == 0 || b == a + 1)
            return false;
        moves->emplace_back(std::string(rest.substr(0, a)), std::string(rest.substr(a + 1, b - a - 1)));
        rest.remove_prefix(b + 1);
    }
    return true;
}

// The names of temporary normalized files: "<base>NNN.csv.tmp" or "<base>NNN.txt.tmp".
bool IsTemporaryOutput(std::string_view name) {
    for (std::string_view ext : {OUT_CSV OUT_TMP, OUT_TXT OUT_TMP}) {
        if (name.size() <= ext.size() + OUT_SERIAL_DIGITS || name.substr(name.size() - ext.size()) != ext)
            continue;
        std::string_view digits = name.substr(name.size() - ext.size() - OUT_SERIAL_DIGITS, OUT_SERIAL_DIGITS);
        bool all = true;
        for (char c : digits)
            all = all && c >= '0' && c <= '9';
        if (all)
            return true;
    }
    return false;
}

void RemoveTemporaryOutputs(CMDINFO* info, const char* folder) {
    if (folder == nullptr || folder[0] == '\0')
        return;
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir))
        if (IsTemporaryOutput(e->d_name))
            names.emplace_back(e->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        std::string path = std::string(folder) + LOGCNVT_SEPARATOR + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlink(path.c_str()) != 0) {
            Trace(kStartName, 10300, path);
            PrintMessage(stderr, MSG_TEMP_UNREADABLE, path.c_str(), CommandLine(info), nullptr);
        }
    }
}

} // namespace

extern "C" {

int MoveFinishedFile(const char* from, const char* to) {
    if (rename(from, to) != 0) {
        if (errno == EXDEV) {
            if (!CopyAcross(from, to))
                return -1;
            unlink(from);
        } else if (RenameRetry(from, to) != 0) {
            return -1;
        }
    }
    NoteNormalizedFile(to, 1);
    return 0;
}

int StartNormalizeRun(CMDINFO* info, const char* progress) {
    LogcnvtTrace(3, kStartName, 10000, nullptr, 0);
    const LOGCNVTPATHS* paths = LogcnvtPaths();
    if (g.lock < 0) {
        int fd = open(paths->tmpdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another run is at work: its files and its commit are its own.
            close(fd);
            LogcnvtTrace(2, kStartName, 10100, nullptr, 0);
            return 0;
        }
        g.lock = fd;
    }
    std::string list = std::string(progress) + COMMIT_SUFFIX;
    std::vector<Move> moves;
    if (Exists(list) && ReadList(list, &moves)) {
        for (const Move& m : moves) {
            if (!RedoMove(m)) {
                Trace(kStartName, 10200, m.second);
                PrintMessage(stderr, MSG_NORMALIZED_UNWRITABLE, m.second.c_str(), CommandLine(info), nullptr);
                return kFailure;
            }
        }
        unlink(list.c_str());
    }
    unlink((list + kListTemp).c_str());
    unlink((std::string(progress) + NORMINFO_TEMP_SUFFIX).c_str());
    RemoveTemporaryOutputs(info, paths->tmpdir);
    if (!LogcnvtTestMode()) // a test run's output folder may be any folder of the user's
        RemoveTemporaryOutputs(info, paths->outdir);
    LogcnvtTrace(3, kStartName, 99999, nullptr, 0);
    return 0;
}

void DeferNormalizeMoves(int on) {
    g.deferred = on != 0;
}

int MoveNormalizeFile(const char* tmp, const char* final_path) {
    if (!g.deferred)
        return MoveFinishedFile(tmp, final_path);
    for (Move& m : g.moves) {
        if (m.first == tmp) { // the same temporary file finished again: one move
            m.second = final_path;
            return 0;
        }
    }
    g.moves.emplace_back(tmp, final_path);
    return 0;
}

int NormalizeMovesPending(void) {
    return g.moves.empty() ? 0 : 1;
}

int NormalizeCommitUnfinished(void) {
    return g.unfinished ? 1 : 0;
}

int CommitNormalizeFiles(CMDINFO* info, const char* progress) {
    LogcnvtTrace(3, kCommitName, 10000, nullptr, 0);
    std::vector<Move> moves = std::move(g.moves);
    g.moves.clear();
    if (progress != nullptr)
        moves.emplace_back(std::string(progress) + NORMINFO_TEMP_SUFFIX, progress);
    if (moves.empty())
        return 0;
    for (const Move& m : moves) {
        if (progress != nullptr && &m == &moves.back())
            break; // the progress file's copy was flushed when it was written
        if (!FlushFile(m.first)) {
            Trace(kCommitName, 10100, m.first);
            PrintMessage(stderr, MSG_TEMP_UNWRITABLE, m.first.c_str(), CommandLine(info), nullptr);
            g.moves = std::move(moves);
            return kFailure;
        }
    }
    // One move needs no list: it happens whole or not at all.
    std::string list = progress != nullptr ? std::string(progress) + COMMIT_SUFFIX : std::string();
    bool listed = moves.size() > 1 && !list.empty();
    if (listed && !WriteList(list, moves)) {
        Trace(kCommitName, 10200, list);
        PrintMessage(stderr, MSG_TEMP_UNWRITABLE, list.c_str(), CommandLine(info), nullptr);
        g.moves = std::move(moves);
        return kFailure;
    }
    for (const Move& m : moves) {
        if (MoveFinishedFile(m.first.c_str(), m.second.c_str()) != 0) {
            Trace(kCommitName, 10300, m.second);
            PrintMessage(stderr, MSG_NORMALIZED_UNWRITABLE, m.second.c_str(), CommandLine(info), nullptr);
            g.unfinished = listed;
            return kFailure; // the list stays: the next start makes the rest
        }
    }
    if (listed)
        unlink(list.c_str());
    LogcnvtTrace(3, kCommitName, 99999, nullptr, 0);
    return 0;
}

void DiscardNormalizeFiles(void) {
    for (const Move& m : g.moves)
        unlink(m.first.c_str());
    g.moves.clear();
}

} // extern "C"
