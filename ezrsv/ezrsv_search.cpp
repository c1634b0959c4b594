/*
 * Holds the process-wide search settings and writes the small configuration files the search
 * command reads. The definition writers and selectcfg share one path: QuotePath wraps the path,
 * then WriteTextFile puts it on disk. A path that cannot be quoted stops them before that write.
 * selectcfg also records its finished file in the shared settings.
 */
#include "ezrsv_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ar_fmt.h"
#include "ezrsv_record.h"
#include "ezrsv_server.h"
#include "sc_file.h"

namespace qv::ezrsv {

SearchSettings g_search;

void FreeFilters(SearchSettings* s) {
    // Swapping with an empty temporary gives up the capacity too, which clear() would keep.
    std::vector<std::string>().swap(s->host_values);
    std::vector<int32_t>().swap(s->host_kinds);
    s->host_count = 0;
    s->host_logic = 0;
    std::vector<std::string>().swap(s->logtype_values);
    s->logtype_count = 0;
}

bool QuotePath(std::string_view path, std::string* quoted) {
    if (path.find('"') != std::string_view::npos)
        return false;
    // The path must not view into *quoted, which is overwritten before the path is appended.
    quoted->assign("\"").append(path).append("\"");
    return true;
}

int WriteTextFile(const std::string& path, std::string_view text, bool append) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // close comes first in the test so that the descriptor is released even after a short write.
    bool ok = close(fd) == 0 && done == text.size();
    if (!ok)
        unlink(path.c_str());
    return ok ? 0 : -2;
}

int WriteInputDef(const std::string& def_path, const std::string& data_path) {
    std::string quoted;
    if (!QuotePath(data_path, &quoted))
        return -1;
    return WriteTextFile(def_path, quoted, false);
}

int WriteOutputDef(const std::string& def_path, const std::string& result_path) {
    std::string quoted;
    if (!QuotePath(result_path, &quoted))
        return -1;
    // For /w/a.result the file holds 1 "/w/a.result".
    return WriteTextFile(def_path, "1 " + quoted, false);
}

int selectcfg() {
    std::string source = g_server.var + "/etc/" + kEnvFileName;
    std::string target = g_server.dirs.cfg + kEnvFileName;
    std::string log = g_server.dirs.err + kSelectLogName;
    std::string quoted;
    unlink(target.c_str());
    int copied = SCfilecopy(source.c_str(), target.c_str());
    // 1: the contents were copied, only an attribute of the template was not carried over. The
    // copy takes the template's mode, which may be read-only; the server owns the copy.
    if (copied == 0 || copied == 1)
        chmod(target.c_str(), 0600);
    // The append adds no separator: the quoted path starts right behind the template's last byte.
    if ((copied != 0 && copied != 1) || !QuotePath(log, &quoted) || WriteTextFile(target, quoted, true) != 0) {
        AR_lfmt(nullptr, kMsgWriteFile, target.c_str(), nullptr);
        return -1;
    }
    g_search.env_path = target;
    return 0;
}

} // namespace qv::ezrsv
