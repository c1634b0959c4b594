#include "logcnvt_header.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ar_alloc.h"
#include "cmdfile.h"
#include "logcnvt_readlog.h"
#include "logcnvt_report.h"
#include "sc_file.h"

namespace {

constexpr const char* kName = "PutCsvHeader";
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;
constexpr uint32_t kMissing = 10100;
constexpr uint32_t kConvert = 10200;
constexpr uint32_t kCreate = 10300;
constexpr uint32_t kWrite = 10400;
constexpr uint32_t kRemove = 10500;
constexpr uint32_t kNoMemory = 10600;
constexpr uint32_t kMsgNoMemory = 1010;
constexpr uint32_t kMsgItemFile = 1046;
constexpr uint32_t kMsgWrite = 3215;
constexpr uint32_t kMsgConvert = 3216;
constexpr int kFailure = 255;

const char* CommandLine(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

// Whether the header file has to be written: no entry of that name, or a file that is empty or
// does not end with its line end (cut while being written). Any other entry is left alone.
bool HeaderMissing(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return true;
    if (!S_ISREG(status.st_mode))
        return false;
    if (status.st_size < 2)
        return true;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char end[2] = {};
    bool whole = std::fseek(file, -2, SEEK_END) == 0 && std::fread(end, 1, 2, file) == 2 && end[0] == '\r' &&
                 end[1] == '\n';
    std::fclose(file);
    return !whole;
}

} // namespace

extern "C" {

int MakeCsvHeaderLine(const SAVEVAR* vars, char** line) {
    if (line == nullptr)
        return CSVHEAD_MISSING_ITEM;
    *line = nullptr;
    std::string text;
    const SAVEVAR* node = vars;
    for (uint32_t item = 1; item <= CSVHEAD_ITEM_COUNT; ++item) {
        while (node != nullptr && node->item != item)
            node = node->next;
        if (node == nullptr)
            return CSVHEAD_MISSING_ITEM;
        text += '"';
        // A quote inside a name is doubled, as in the records, so the line stays one CSV record.
        for (const char* c = node->name; *c != '\0'; ++c)
            text += *c == '"' ? "\"\"" : std::string(1, *c);
        text += item < CSVHEAD_ITEM_COUNT ? "\"," : "\"\n";
    }
    *line = static_cast<char*>(AR_opmalloc(text.size() + 1));
    if (*line == nullptr)
        return ITEMDEF_NO_MEMORY;
    std::memcpy(*line, text.c_str(), text.size() + 1);
    return 0;
}

int PutCsvHeader(CMDINFO* info, const SAVEVAR* vars, const char* outdir, const char* itemfile) {
    LogcnvtTrace(3, kName, kEntry, nullptr, 0);
    if (info == nullptr || outdir == nullptr)
        return kFailure;
    std::string path = std::string(outdir) + "/" + CSVHEAD_FILE_NAME;
    char* line = nullptr;
    int made = MakeCsvHeaderLine(vars, &line);
    if (made != 0) {
        if (made == ITEMDEF_NO_MEMORY) {
            PrintMessage(stderr, kMsgNoMemory, CommandLine(info), nullptr);
            LogcnvtTrace(1, kName, kNoMemory, nullptr, 0);
        } else {
            PrintMessage(stderr, kMsgItemFile, itemfile != nullptr ? itemfile : "", CommandLine(info), nullptr);
            LogcnvtTrace(1, kName, kMissing, nullptr, 0);
        }
        return kFailure;
    }
    // The item names head every search result: names in Shift-JIS that do not convert whole are
    // refused, not written with replacements; an installation without a code (4) takes them as they
    // stand, made UTF-8.
    char* utf8 = nullptr;
    size_t replaced = 0;
    const uint32_t code = static_cast<uint32_t>(info->codetype);
    char* converted = ChangeCharCode(&info->jcode, code, READLOG_CODE_UTF8, line, &utf8, 0, &replaced);
    AR_opfree(line);
    if (converted == nullptr || (replaced > 0 && (code == READLOG_CODE_SJIS || code == READLOG_CODE_EUC))) {
        if (utf8 != nullptr)
            AR_opfree(utf8);
        PrintMessage(stderr, kMsgConvert, path.c_str(), CommandLine(info), nullptr);
        LogcnvtTrace(1, kName, kConvert, nullptr, 0);
        return kFailure;
    }
    std::string temp = path + CSVHEAD_TEMP_SUFFIX;
    if (!HeaderMissing(path)) { // a whole header file stays as it is
        AR_opfree(utf8);
        std::remove(temp.c_str()); // what a run that died while writing left
        LogcnvtTrace(3, kName, kEnd, nullptr, 0);
        return 0;
    }
    // Written under a temporary name and renamed: a run that dies meanwhile leaves no cut header.
    FILE* file = SCfopen(temp.c_str(), "w");
    if (file == nullptr) {
        AR_opfree(utf8);
        PrintMessage(stderr, kMsgWrite, path.c_str(), CommandLine(info), nullptr);
        LogcnvtTrace(1, kName, kCreate, nullptr, 0);
        return kFailure;
    }
    size_t length = std::strlen(utf8);
    bool written = SCfwrite(utf8, 1, length, file) == length;
    AR_opfree(utf8);
    written = std::fclose(file) == 0 && written;
    written = written && RenameRetry(temp.c_str(), path.c_str()) == 0;
    if (!written) {
        if (RemoveRetry(temp.c_str()) != 0)
            LogcnvtTrace(1, kName, kRemove, temp.c_str(), temp.size());
        PrintMessage(stderr, kMsgWrite, path.c_str(), CommandLine(info), nullptr);
        LogcnvtTrace(1, kName, kWrite, nullptr, 0);
        return kFailure;
    }
    LogcnvtTrace(3, kName, kEnd, nullptr, 0);
    return 0;
}

} // extern "C"
