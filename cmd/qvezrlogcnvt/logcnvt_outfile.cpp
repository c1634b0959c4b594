// Naming, finishing and cutting normalized files; see logcnvt_outfile.h.
#include "logcnvt_outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cmdfile.h"
#include "logcnvt_commit.h"
#include "logcnvt_paths.h"
#include "logcnvt_report.h"
#include "user_account.h"

namespace {

const char* CommandLine(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

void LowerAscii(char* text) {
    for (; *text != '\0'; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
}

bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

bool Fits(int n) {
    return n >= 0 && n < CMD_PATH_SIZE;
}

// The temporary paths of number `seq` (the text one only in a test run).
bool NameTemporary(const OPTINFO* options, OUTFILES* out) {
    const char* tmpdir = LogcnvtPaths()->tmpdir;
    if (!Fits(snprintf(out->tmpcsv, CMD_PATH_SIZE, "%s%s%s%03d%s%s", tmpdir, LOGCNVT_SEPARATOR, out->base, out->seq,
                       OUT_CSV, OUT_TMP)))
        return false;
    out->tmptxt[0] = '\0';
    if (options->pflag && !Fits(snprintf(out->tmptxt, CMD_PATH_SIZE, "%s%s%s%03d%s%s", tmpdir, LOGCNVT_SEPARATOR,
                                         out->base, out->seq, OUT_TXT, OUT_TMP)))
        return false;
    return true;
}

// The final path of a temporary one: the output folder and its file name without ".tmp".
bool FinalOf(const char* tmp, char* final_path) {
    std::string_view name(tmp);
    size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name.size() > sizeof OUT_TMP - 1)
        name.remove_suffix(sizeof OUT_TMP - 1);
    std::string file(name);
    LowerAscii(file.data());
    return Fits(snprintf(final_path, CMD_PATH_SIZE, "%s%s%s", LogcnvtPaths()->outdir, LOGCNVT_SEPARATOR, file.c_str()));
}

bool NameFinal(OUTFILES* out) {
    out->finaltxt[0] = '\0';
    return FinalOf(out->tmpcsv, out->finalcsv) && (out->tmptxt[0] == '\0' || FinalOf(out->tmptxt, out->finaltxt));
}

// Test results of earlier runs with this base: 001, 002, ... up to the first missing, ".csv"
// then ".txt".
int DeleteOlderTestResults(CMDINFO* info, const char* base) {
    for (const char* ext : {OUT_CSV, OUT_TXT}) {
        for (int n = 1; n <= OUT_SERIAL_MAX; ++n) {
            char path[CMD_PATH_SIZE];
            if (!Fits(snprintf(path, sizeof path, "%s%s%s%03d%s", LogcnvtPaths()->outdir, LOGCNVT_SEPARATOR, base, n,
                               ext)) ||
                !Exists(path))
                break;
            if (RemoveRetry(path) != 0) {
                LogcnvtTrace(1, "CreateNormalizePath", 10100, path, static_cast<uint32_t>(strlen(path)));
                PrintMessage(stderr, MSG_TEMP_UNWRITABLE, path, CommandLine(info), nullptr);
                return 255;
            }
            NoteNormalizedFile(path, 0);
        }
    }
    return 0;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    LowerAscii(lower.data());
    return lower;
}

// The numbers that the output folder's normalized files use, per name base (lower case), read
// from the folder once per run: listing it for every new output would cost a run over many raw
// logs the square of their count. The run is the only one that makes or removes these files while
// it holds its folders (StartNormalizeRun), and it notes each one here (NoteNormalizedFile).
// A name counts when it is the base, three digits above 000 and ".csv" (exact case), the base
// compared without regard to case.
struct SerialCache {
    bool loaded = false;
    std::string dir;
    std::unordered_map<std::string, std::bitset<OUT_SERIAL_MAX + 1>> used;
    void Note(std::string_view name, bool present) {
        constexpr size_t kExt = sizeof OUT_CSV - 1;
        if (name.size() <= OUT_SERIAL_DIGITS + kExt || name.substr(name.size() - kExt) != OUT_CSV)
            return;
        size_t base_length = name.size() - kExt - OUT_SERIAL_DIGITS;
        int number = 0;
        for (char c : name.substr(base_length, OUT_SERIAL_DIGITS)) {
            if (c < '0' || c > '9')
                return;
            number = number * 10 + (c - '0');
        }
        if (number == 0)
            return;
        std::string base = LowerCase(name.substr(0, base_length));
        if (present)
            used[base].set(static_cast<size_t>(number));
        else if (auto found = used.find(base); found != used.end())
            found->second.reset(static_cast<size_t>(number));
    }
};
SerialCache g_serials;

} // namespace

extern "C" {

int MakeNormalizeBase(const char* server, const char* logid, const char* codeletter, const char* date, char* base) {
    if (!Fits(snprintf(base, CMD_PATH_SIZE, "%s_%s_%s_%s", server, logid, codeletter, date)))
        return -1;
    LowerAscii(base);
    return 0;
}

void MakeSafeHostName(const char* host, char* out, size_t size) {
    if (size == 0)
        return;
    size_t i = 0;
    for (; host[i] != '\0' && i + 1 < size; ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        out[i] = c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '_' ? '-' : host[i];
    }
    out[i] = '\0';
}

int GetSerialNumber(CMDINFO* info, const char* dir, const char* base) {
    static const char kName[] = "GetSerialNumber";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (!g_serials.loaded || g_serials.dir != dir) {
        DIR* listing = dir[0] != '\0' ? opendir(dir) : nullptr;
        if (listing == nullptr) {
            LogcnvtTrace(1, kName, 10100, dir, static_cast<uint32_t>(strlen(dir)));
            PrintMessage(stderr, MSG_TEMP_UNREADABLE, dir, CommandLine(info), nullptr);
            return OUT_SERIAL_FAILED;
        }
        g_serials = SerialCache{};
        g_serials.dir = dir;
        while (struct dirent* entry = readdir(listing))
            g_serials.Note(entry->d_name, true);
        closedir(listing);
        g_serials.loaded = true;
    }
    auto found = g_serials.used.find(LowerCase(base));
    for (int n = 1; n <= OUT_SERIAL_MAX; ++n) {
        if (found == g_serials.used.end() || !found->second.test(static_cast<size_t>(n))) {
            LogcnvtTrace(3, kName, 99999, nullptr, 0);
            return n;
        }
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return OUT_SERIAL_NONE;
}

void NoteNormalizedFile(const char* path, int present) {
    if (path == nullptr || !g_serials.loaded)
        return;
    std::string_view whole(path);
    size_t slash = whole.rfind('/');
    if (slash == std::string_view::npos || whole.substr(0, slash) != g_serials.dir)
        return;
    g_serials.Note(whole.substr(slash + 1), present != 0);
}

int CreateNormalizePath(CMDINFO* info, const OPTINFO* options, OUTFILES* out) {
    static const char kName[] = "CreateNormalizePath";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (out->seq == 0) {
        if (options->pflag) {
            if (DeleteOlderTestResults(info, out->base) != 0)
                return 255;
            out->seq = 1;
        } else {
            int n = GetSerialNumber(info, LogcnvtPaths()->outdir, out->base);
            if (n == OUT_SERIAL_FAILED)
                return 255;
            if (n == OUT_SERIAL_NONE) {
                LogcnvtTrace(1, kName, 10200, out->base, static_cast<uint32_t>(strlen(out->base)));
                PrintMessage(stderr, MSG_NO_SERIAL, CommandLine(info), nullptr);
                return 255;
            }
            out->seq = n;
        }
    } else {
        if (RenameNormalizeFile(info, options, out) != 0)
            return 255;
        // The next number whose final file does not exist: a file of a full number never replaces
        // a normalized file that is already there.
        do {
            ++out->seq;
            if (out->seq > OUT_SERIAL_MAX) {
                LogcnvtTrace(1, kName, 10300, out->base, static_cast<uint32_t>(strlen(out->base)));
                PrintMessage(stderr, MSG_NO_SERIAL, CommandLine(info), nullptr);
                return 255;
            }
            if (!NameTemporary(options, out) || !NameFinal(out))
                break;
        } while (Exists(out->finalcsv));
    }
    out->tmpwritten = 0;
    if (!NameTemporary(options, out) || !NameFinal(out)) {
        LogcnvtTrace(1, kName, 10400, out->base, static_cast<uint32_t>(strlen(out->base)));
        PrintMessage(stderr, MSG_TEMP_UNWRITABLE, out->base, CommandLine(info), nullptr);
        return 255;
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

int RenameNormalizeFile(CMDINFO* info, const OPTINFO* options, OUTFILES* out) {
    static const char kName[] = "RenameNormalizeFile";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (!NameFinal(out)) {
        LogcnvtTrace(1, kName, 10100, out->tmpcsv, static_cast<uint32_t>(strlen(out->tmpcsv)));
        PrintMessage(stderr, MSG_NORMALIZED_UNWRITABLE, out->tmpcsv, CommandLine(info), nullptr);
        return 255;
    }
    struct Pair {
        const char* tmp;
        const char* final_path;
    } pairs[] = {{out->tmpcsv, out->finalcsv}, {out->tmptxt, out->finaltxt}};
    for (const Pair& p : pairs) {
        if (p.tmp == out->tmptxt && (!options->pflag || p.tmp[0] == '\0'))
            break;
        // The rights first, so that the final name appears with them; then one rename over the
        // final file (it is never missing in between), in normal mode made with the progress line.
        SetAdminAccessRight(p.tmp);
        if (MoveNormalizeFile(p.tmp, p.final_path) != 0) {
            LogcnvtTrace(1, kName, 10200, p.final_path, static_cast<uint32_t>(strlen(p.final_path)));
            PrintMessage(stderr, MSG_NORMALIZED_UNWRITABLE, p.final_path, CommandLine(info), nullptr);
            return 255;
        }
    }
    out->tmpwritten = 0;
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

void SetAdminAccessRight(const char* path) {
    static const char kName[] = "SetAdminAccessRight";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (chown(path, static_cast<uid_t>(-1), qv::platform::AdministratorsGroupId()) != 0 ||
        chmod(path, OUT_FINAL_MODE) != 0) {
        LogcnvtTrace(2, kName, 10100, path, static_cast<uint32_t>(strlen(path)));
        return;
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
}

int DeleteNormalizeLastline(CMDINFO* info, const char* path, int64_t position) {
    static const char kName[] = "DeleteNormalizeLastline";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    int fd = open(path, O_RDWR | O_CLOEXEC);
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && position >= 0 && position <= st.st_size &&
              ftruncate(fd, static_cast<off_t>(position)) == 0;
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    if (!ok) {
        LogcnvtTrace(1, kName, 10100, path, static_cast<uint32_t>(strlen(path)));
        PrintMessage(stderr, MSG_NORMALIZED_UNWRITABLE, path, CommandLine(info), nullptr);
        return 255;
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

} // extern "C"
