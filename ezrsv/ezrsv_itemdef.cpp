// ANFILREQ: the search item definitions of qvezritem.csv, then one entry per registered rule.
//
// Entries go 20 to a record, each record carrying 0x6101 and 0x6201 (the total) behind them; a
// record that could not take the next entry within its 24576 bytes is sent early the same way,
// so no entry is lost (one entry always fits an empty record).
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "al_csv.h"
#include "al_path.h"
#include "ar_fmt.h"
#include "ezrsv_handlers.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"

namespace qv::ezrsv {
namespace {

constexpr const char* kBuiltInLogTypes[] = {
    "EventLogApplication",
    "EventLogSecurity",
    "EventLogSystem",
    "EventLogDNSServer",
    "EventLogDirectoryService",
    "EventLogFileRepService",
    "EventLogDFSReplication",
    "EventLogHardwareEvents",
    "EventLogForwardedEvents",
    "SolarisSyslog",
    "SolarisSuLog",
    "SolarisLoginLog",
    "LinuxSyslog",
    "IISNCSALog",
    "IISLog",
    "IISW3Clog",
    "ApacheAccessLog",
    "ApacheErrorLog",
    "VXMGCmdRevLog",
    "ZMV",
    "VXMGOpLog",
    "VXMGSVOpLog",
    "QKEventLog",
    "RKMGLog",
};
constexpr int32_t kBuiltInCount = 24;
constexpr std::string_view kRulePrefix = "qvezrrule_";
constexpr size_t kRuleExtension = 4;
constexpr size_t kLineRead = 1000;   // characters read of the file at a time
constexpr size_t kFieldMax = 500;    // bytes of one field
constexpr size_t kTemplateMax = 500; // characters kept of the rule entries' template line
constexpr int kFields = 21;
constexpr int kRequiredFields = 20;
constexpr std::string_view kLogTypeMark = "LogType";
constexpr uint32_t kTrailerRoom = 2 * 16; // 0x6101 and 0x6201 behind the entries

using Fields = std::vector<std::string>;

// The rule names kept: qvezrrule_<name>.<ext>, unless the name begins a built-in log type.
// False (with message 1005 when `report`) when the rule folder cannot be read.
bool RuleNames(std::vector<std::string>* names, bool report = true) {
    char data[AL_PATH_BUFFER_SIZE] = {};
    std::string folder;
    if (ALgetpath(nullptr, nullptr, nullptr, nullptr, nullptr, data) == 0)
        folder = std::string(data) + "/rule";
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (dir == nullptr) {
        if (report)
            AR_lfmt(nullptr, kMsgOpenDir, folder.c_str(), nullptr);
        return false;
    }
    while (struct dirent* e = readdir(dir)) {
        std::string_view file = e->d_name;
        if (file.substr(0, kRulePrefix.size()) != kRulePrefix || file.size() < kRulePrefix.size() + kRuleExtension)
            continue;
        std::string name(file.substr(kRulePrefix.size(), file.size() - kRulePrefix.size() - kRuleExtension));
        bool built_in = std::any_of(std::begin(kBuiltInLogTypes), std::end(kBuiltInLogTypes), [&](const char* type) {
            return name.size() <= strlen(type) && strncasecmp(name.c_str(), type, name.size()) == 0;
        });
        if (!built_in)
            names->push_back(name);
    }
    closedir(dir);
    return true;
}

// The 21 fields of a line; false when one of fields 1 to 20 is empty, too long or missing.
bool SplitFields(const std::string& line, Fields* fields) {
    fields->assign(kFields, std::string());
    std::string copy = line;
    char* p = copy.data();
    std::vector<char> out(kFieldMax + 1);
    bool more = true;
    for (int i = 0; i < kFields && more; ++i) {
        int n = ALGetCSVItem(&p, out.data(), static_cast<int>(out.size()));
        if (n < 0)
            return false;
        (*fields)[i].assign(out.data(), static_cast<size_t>(n));
        more = p > copy.data() && p[-1] == ',';
        if (i < kRequiredFields && n == 0)
            return false;
        if (!more && i + 1 < kRequiredFields)
            return false;
    }
    return true;
}

// One ANFILRSP answer being filled.
class ItemAnswer {
public:
    explicit ItemAnswer(int32_t total) : total_(total) { Begin(); }

    // Adds one entry, sending the current record first when it holds 20 or cannot take it.
    // 0 or -1 (a failed send).
    int Add(const Fields& f) {
        if (entries_ == AP_ENTRIES_PER_RECORD && Flush(AP_CONT_CONT, AP_RESULT_OK) != 0)
            return -1;
        auto candidate = std::make_unique<APRDATA>(*record_);
        if (!Put(candidate.get(), f)) {
            if (Flush(AP_CONT_CONT, AP_RESULT_OK) != 0)
                return -1;
            candidate = std::make_unique<APRDATA>(*record_);
            if (!Put(candidate.get(), f))
                return -1;
        }
        record_ = std::move(candidate);
        ++entries_;
        return 0;
    }
    // The last record, with the result code.
    int Finish(int32_t result) { return Flush(AP_CONT_SINGLE, result); }

private:
    void Begin() {
        record_ = std::make_unique<APRDATA>();
        SetCom(g_server.io, record_.get(), AP_KIND_ANFILRSP);
        entries_ = 0;
    }
    static bool Put(APRDATA* record, const Fields& f) {
        for (const auto& field : qv::ezr::apkind::kItemFields) {
            const std::string& text = f[static_cast<size_t>(field.column - 1)];
            std::string value = text;
            value.push_back('\0');
            // Texts under int-class tags are swapped as numbers on the wire: at least 4 bytes.
            if ((field.tag & 0xF000) == 0x6000 && value.size() < qv::ezr::apkind::kIntTextMin)
                value.resize(qv::ezr::apkind::kIntTextMin, '\0');
            if (ALsetextdata(record, field.tag, value.data(), static_cast<uint32_t>(value.size())) == nullptr)
                return false;
        }
        return RecordLength(record) + kTrailerRoom <= AP_RECORD_MAX;
    }
    int Flush(uint8_t contflg, int32_t result) {
        if (ALsetextdata(record_.get(), AP_TAG_RESULT, &result, sizeof result) == nullptr ||
            ALsetextdata(record_.get(), AP_TAG_ITEMCOUNT, &total_, sizeof total_) == nullptr) {
            return -1;
        }
        SetRecordContflg(record_.get(), contflg);
        int rc = sendgui(g_server.io, record_.get());
        Begin();
        return rc == 0 ? 0 : -1;
    }

    std::unique_ptr<APRDATA> record_;
    int entries_ = 0;
    int32_t total_;
};

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// One line of the file as read at most 1000 characters at a time, without its line end (LF, or
// CR LF); false at the end.
bool ReadPiece(FILE* f, std::string* line) {
    char buffer[kLineRead + 1];
    if (fgets(buffer, sizeof buffer, f) == nullptr)
        return false;
    line->assign(buffer);
    if (!line->empty() && line->back() == '\n') {
        line->pop_back();
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
    }
    return true;
}

bool IsLogTypeLine(const std::string& line) {
    return line.size() >= kLogTypeMark.size() &&
           line.compare(line.size() - kLogTypeMark.size(), kLogTypeMark.size(), kLogTypeMark) == 0;
}

} // namespace

std::string ItemFilePath() {
    return g_server.var + "/etc/qvezritem.csv";
}

bool ItemNames(std::vector<std::string>* names) {
    names->clear();
    std::unique_ptr<FILE, FileCloser> file(fopen(ItemFilePath().c_str(), "rb"));
    if (file == nullptr)
        return false;
    std::string line;
    Fields fields;
    while (ReadPiece(file.get(), &line)) {
        if (!SplitFields(line, &fields))
            return false;
        names->push_back(fields[1]);
    }
    RuleNames(names, false); // no rule folder: no rule entries, as the item definitions send
    return true;
}

int asitemreq(APRDATA*) {
    std::vector<std::string> rules;
    std::string path = ItemFilePath();
    std::unique_ptr<FILE, FileCloser> file;
    int32_t lines = 0;
    bool ok = RuleNames(&rules);
    if (ok) {
        file.reset(fopen(path.c_str(), "rb"));
        std::string line;
        while (file != nullptr && ReadPiece(file.get(), &line))
            ++lines;
        ok = file != nullptr && fseek(file.get(), 0, SEEK_SET) == 0;
        if (!ok)
            AR_lfmt(nullptr, kMsgReadFile, path.c_str(), nullptr);
    }
    int32_t rules_kept = static_cast<int32_t>(rules.size());
    ItemAnswer answer(lines + rules_kept);
    if (!ok)
        return answer.Finish(AP_RESULT_READERROR);

    std::string line, pattern;
    bool have_pattern = false;
    bool after_logtype = false;
    Fields fields;
    while (ReadPiece(file.get(), &line)) {
        if (after_logtype) {
            pattern = line.substr(0, kTemplateMax);
            have_pattern = true;
            after_logtype = false;
        }
        if (!SplitFields(line, &fields)) {
            AR_lfmt(nullptr, kMsgReadFile, path.c_str(), nullptr);
            return answer.Finish(AP_RESULT_READERROR);
        }
        if (IsLogTypeLine(line)) {
            g_search.logtype_item = atoi(fields[0].c_str());
            fields[5] = std::to_string(kBuiltInCount + rules_kept);
            after_logtype = true;
        }
        if (answer.Add(fields) != 0)
            return -1;
    }
    for (int32_t i = 0; i < rules_kept; ++i) {
        if (!have_pattern || !SplitFields(pattern, &fields)) {
            AR_lfmt(nullptr, kMsgReadFile, path.c_str(), nullptr);
            return answer.Finish(AP_RESULT_READERROR);
        }
        fields[0] = std::to_string(lines + i + 1);
        fields[1] = fields[7] = fields[12] = rules[static_cast<size_t>(i)];
        if (answer.Add(fields) != 0)
            return -1;
    }
    return answer.Finish(AP_RESULT_OK);
}

} // namespace qv::ezrsv
