/*
 * Decides by file names alone whether a folder holds a counterpart of the file named in a path.
 * The path is cut into folder and file name, KeyOf reduces that name to a Key, and the folder is
 * listed until Matches meets an entry with an equal Key. No file is opened, and the named file
 * itself need not exist.
 */
#include "logcnvt_zmvcheck.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ar_dirent.h"
#include "ar_lasterror.h"
#include "cmdfile.h"
#include "logcnvt_option.h"
#include "logcnvt_report.h"
#include "sc_string.h"

namespace {

constexpr const char* kName = "CheckZmvNormalizeFile";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kNoPath = 10100;
constexpr uint32_t kListFailed = 10200;
constexpr uint32_t kMsgReadTemp = 1046;
constexpr const char* kCsv = ".csv";
constexpr size_t kDateLength = 8;
constexpr int kFailure = 255;

struct Key {
    std::string host, logid, letter, date;
    bool valid = false;
};

// Empty parts are kept, so n bars give n + 1 parts: "a__b" becomes "a", "" and "b".
std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> parts;
    for (size_t bar; (bar = text.find('_')) != std::string_view::npos; text.remove_prefix(bar + 1)) {
        parts.emplace_back(text.substr(0, bar));
    }
    parts.emplace_back(text);
    return parts;
}

Key KeyOf(std::string_view name) {
    Key key;
    std::vector<std::string> parts = Split(name.substr(0, name.find('.')));
    if (parts.size() < 4) return key;
    size_t plus = parts[0].find('+');
    // A host of exactly ZMV_HOST_MAX bytes still passes; the third part must be a single byte.
    if (plus == std::string::npos || plus > ZMV_HOST_MAX || parts[1].size() > OPT_LOGID_MAX || parts[2].size() != 1) {
        return key;
    }
    key.host = parts[0].substr(0, plus);
    key.logid = parts[1];
    key.letter = parts[2];
    key.date = parts[3].substr(0, kDateLength);
    key.valid = true;
    return key;
}

bool Same(const std::string& a, const std::string& b) { return SCstrStricmp(a.c_str(), b.c_str()) == 0; }

bool Matches(std::string_view name, const Key& want) {
    size_t ext = std::strlen(kCsv);
    if (name.size() <= ext || name.substr(name.size() - ext) != kCsv) return false;
    if (IsAsciiString(std::string(name).c_str()) == 0) return false;
    Key key = KeyOf(name);
    return key.valid && Same(key.host, want.host) && Same(key.logid, want.logid) && Same(key.letter, want.letter) &&
           Same(key.date, want.date);
}

}  // namespace

extern "C" {

int CheckZmvNormalizeFile(CMDINFO* info, const char* path) {
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    if (path == nullptr || path[0] == '\0') {
        LogcnvtTrace(1, kName, kNoPath, nullptr, 0);
        return kFailure;
    }
    std::string_view whole(path);
    size_t slash = whole.rfind('/');
    // "x/a.csv" gives "x" and "a.csv" gives "."; for "/a.csv" the slash is kept, since cutting
    // before it would leave an empty folder name.
    std::string dir = slash == std::string_view::npos ? "." : std::string(whole.substr(0, slash == 0 ? 1 : slash));
    Key want = KeyOf(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
    AR_DIR* listing = AR_opendir(dir.c_str());
    if (listing == nullptr) return 0;
    int result = 0;
    bool first = true;
    for (const char* name; (name = AR_readdir(listing)) != nullptr; first = false) {
        // An invalid Key still walks the listing, so a failure before the first entry is reported
        // for such names too.
        if (want.valid && Matches(name, want)) {
            result = 1;
            break;
        }
    }
    // A match on the first entry breaks out with first still true, hence the test of result. An
    // empty folder also leaves first true; only the call name from arerr_libname_func marks a
    // failed listing.
    if (first && result == 0 && std::strcmp(arerr_libname_func(), "FindFirstFile") == 0) {
        AR_closedir(listing);
        PrintMessage(stderr, kMsgReadTemp, dir.c_str(), info != nullptr && info->cmdline ? info->cmdline : "", nullptr);
        LogcnvtTrace(1, kName, kListFailed, nullptr, 0);
        return kFailure;
    }
    AR_closedir(listing);
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return result;
}

}  // extern "C"
