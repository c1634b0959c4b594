#include "cnvtdef_settings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::cnvtdef {

namespace {

constexpr const char* kTemporarySuffix = ".tmpXXXXXX";

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the folder entry of a rename to disk; a folder that cannot be opened is left as it is.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

std::string SettingsFolder(const char* datapath) {
    return std::string(datapath) + "/etc";
}

std::string SettingsPath(const char* datapath) {
    return SettingsFolder(datapath) + "/" + kSettingsFile;
}

void CreateSettingsFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kSettingsMode);
    if (fd >= 0)
        close(fd);
}

CurrentSettings ReadCurrent(const ALINIFILE* list) {
    CurrentSettings current;
    for (const ALINISECTION* s = list != nullptr ? list->sections : nullptr; s != nullptr; s = s->next) {
        bool directory = strcmp(s->name, kDirectorySection) == 0;
        bool user = strcmp(s->name, kUserSection) == 0;
        for (const ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
            if (k->value == nullptr || k->value[0] == '\0')
                continue;
            if (directory && strcmp(k->name, kNormalizeDirKey) == 0)
                current.dir = k->value;
            if (user && strcmp(k->name, kUserNameKey) == 0)
                current.user = k->value;
        }
    }
    return current;
}

int SetKey(ALINIFILE* list, const char* section, uint32_t id, const char* value) {
    ALdelkeystring(list, section, 0, id);
    return ALaddkeystring(list, section, id, value) == 0 ? 0 : -1;
}

int WriteSettings(const ALINIFILE* list, const std::string& path) {
    std::string temporary = path + kTemporarySuffix;
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return -1;
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Another user's file: the new one belongs to the one who ran the command.
    }
    bool ok = fchmod(fd, kSettingsMode) == 0;
    // The common writer gives the file its format ("; Date:" line, sections in order, CR LF).
    ok = ok && ALwriteinifile(list, temporary.c_str()) == 0;
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return -1;
    }
    SyncFolder(FolderOf(path));
    return 0;
}

} // namespace qv::cnvtdef
