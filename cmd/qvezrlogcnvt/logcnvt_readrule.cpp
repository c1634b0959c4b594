// Loading, checking and caching the compiled rules; see logcnvt_readrule.h.
#include "logcnvt_readrule.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <new>
#include <string_view>

#include "binrule_format.h"
#include "logcnvt_paths.h"
#include "logcnvt_report.h"

namespace {

namespace rule = qv::rule;

// The smallest block: its header and one aligned pattern area (a one-byte pattern and its NUL).
constexpr size_t kMinBlockLength = rule::kFilterHeaderSize + rule::kBinRuleAlignment;
// The smallest entry: its head and three empty texts, aligned.
constexpr size_t kMinEntryLength = rule::kFilterEntryHeadSize + rule::kBinRuleAlignment;

// Owns the rules for the run. Each rule and filter has its own heap block, so filter pointers
// handed out stay valid when the vector grows, and end with FreeRuleCache.
std::vector<std::unique_ptr<RULEINFO>> g_rules;

// Gives the messages an empty text where there is no command line, so that no null pointer is
// passed in its place.
const char* CommandLine(const CMDINFO* info) {
    return info != nullptr && info->cmdline != nullptr ? info->cmdline : "";
}

// Changes only A to Z and leaves other bytes alone, so the file name built from a log ID does not
// depend on the locale.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ReadWholeFile(const char* path, std::string* bytes) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    bool ok = true;
    char chunk[8192];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, n);
    // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart. An
    // empty file is a success here and fails later for want of a header.
    if (ferror(file))
        ok = false;
    fclose(file);
    return ok;
}

// The filters of one rule file's bytes, or false when the layout does not hold together.
bool ParseRule(const std::string& bytes, RULEINFO* rule_info) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* limit = p + bytes.size();
    rule::BINRULEHDR header;
    if (!rule::DecodeBinRuleHeader(p, limit, &header))
        return false;
    size_t rest = bytes.size() - rule::kBinRuleHeaderSize;
    // Dividing the remaining bytes avoids a product that could overflow, and an absurd count is
    // refused before any block is walked.
    if (header.block_count > rest / kMinBlockLength)
        return false;
    p += rule::kBinRuleHeaderSize;
    FILTERINFO* previous = nullptr;
    for (uint32_t b = 0; b < header.block_count; ++b) {
        rule::FILTERHDR block;
        if (!rule::DecodeFilterHeader(p, limit, &block))
            return false;
        // The minimum also guarantees that p moves forward with each block, as a length of 0 would
        // leave it in place. Since no length may exceed what is left, p never passes limit.
        if (block.block_length < kMinBlockLength || block.block_length % rule::kBinRuleAlignment != 0 ||
            block.block_length > static_cast<size_t>(limit - p))
            return false;
        std::string pattern;
        std::vector<rule::FILTERENT> entries;
        if (!rule::DecodeFilterBody(block, p + rule::kFilterHeaderSize, limit, &pattern, &entries))
            return false;
        auto filter = std::make_unique<FILTERINFO>();
        filter->pattern = std::move(pattern);
        filter->line = block.line_number;
        filter->entries.reserve(entries.size());
        for (rule::FILTERENT& e : entries) {
            // Leaving here can abandon a rule with some filters already added; the caller discards
            // the whole RULEINFO.
            if (e.entry_length < kMinEntryLength || e.entry_length % rule::kBinRuleAlignment != 0)
                return false;
            PARAMINFO param;
            param.kind = e.key_kind;
            param.order = e.order;
            param.startcol = e.start_column;
            param.collen = e.length;
            param.target = e.target_item;
            param.source = e.source_item;
            param.toend = e.to_end;
            param.separator = static_cast<char>(e.separator);
            param.title = std::move(e.title1);
            param.endtext = std::move(e.title2);
            param.settext = std::move(e.set_text);
            filter->entries.push_back(std::move(param));
        }
        // The vector owns the filters and next only borrows them, in file order. That order
        // decides which filter wins when several match.
        if (previous != nullptr)
            previous->next = filter.get();
        previous = filter.get();
        rule_info->filters.push_back(std::move(filter));
        p += block.block_length;
    }
    return true;
}

// The sizes are compared first because strncasecmp over the length of logid alone would let "app"
// hit a cached "application".
RULEINFO* CachedRule(std::string_view logid) {
    for (auto& r : g_rules)
        if (r->logid.size() == logid.size() && strncasecmp(r->logid.c_str(), logid.data(), logid.size()) == 0)
            return r.get();
    return nullptr;
}

} // namespace

extern "C" {

int RuleFilePath(const OPTINFO* options, const char* logid, char* path) {
    std::string id = Lower(logid);
    const LOGCNVTPATHS* paths = LogcnvtPaths();
    if (options != nullptr && options->rflag && paths->testrule[0] != '\0') {
        std::string_view test(paths->testrule);
        size_t underscore = test.rfind('_');
        // For "/tmp/qvezrrule_app.bin" the text after the last "_" is "app.bin"; less 4 characters
        // it is "app", which serves log ID "APP". Any other log ID falls through to the rule
        // folder.
        if (underscore != std::string_view::npos) {
            std::string_view name = test.substr(underscore + 1);
            if (name.size() >= 4 && name.substr(0, name.size() - 4) == id)
                return snprintf(path, CMD_PATH_SIZE, "%s", paths->testrule) < CMD_PATH_SIZE ? 0 : -1;
        }
    }
    int n = snprintf(path, CMD_PATH_SIZE, "%s%s%s%s%s", paths->ruledir, LOGCNVT_SEPARATOR, RULE_FILE_PREFIX, id.c_str(),
                     RULE_FILE_SUFFIX);
    // snprintf returns the length it needed without the NUL, so a result equal to CMD_PATH_SIZE
    // already means a cut path.
    return n >= 0 && n < CMD_PATH_SIZE ? 0 : -1;
}

int ReadRuleFile(CMDINFO* info, const OPTINFO* options, const char* logid, FILTERINFO** first) {
    static const char kName[] = "ReadRuleFile";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (first == nullptr || logid == nullptr) {
        LogcnvtTrace(1, kName, 10029, nullptr, 0);
        return 255;
    }
    *first = nullptr;
    char path[CMD_PATH_SIZE];
    if (RuleFilePath(options, logid, path) != 0) {
        LogcnvtTrace(1, kName, 10100, logid, static_cast<uint32_t>(strlen(logid)));
        PrintMessage(stderr, MSG_RULE_UNREADABLE, logid, CommandLine(info), nullptr);
        // Ends every filter handed out earlier in the run, so a caller must not use one after a
        // 255 from here.
        FreeRuleCache();
        return 255;
    }
    struct stat st;
    // Looked at on every call, so a rule whose file is removed during the run stops applying
    // although its compiled form is still cached. A file that is merely replaced is not read
    // again.
    if (stat(path, &st) != 0) { // no rule: built-in items only, and nothing cached
        LogcnvtTrace(3, kName, 99999, nullptr, 0);
        return 0;
    }
    if (RULEINFO* cached = CachedRule(logid)) {
        *first = cached->first();
        LogcnvtTrace(3, kName, 99999, nullptr, 0);
        return 0;
    }
    try {
        // Built outside the cache and moved in only after every filter has compiled, so the cache
        // never holds half a rule. On failure the local pointer releases it and *first stays NULL.
        auto loaded = std::make_unique<RULEINFO>();
        loaded->logid = Lower(logid).substr(0, RULE_LOGID_MAX);
        std::string bytes;
        if (!ReadWholeFile(path, &bytes) || !ParseRule(bytes, loaded.get())) {
            LogcnvtTrace(1, kName, 10200, path, static_cast<uint32_t>(strlen(path)));
            PrintMessage(stderr, MSG_RULE_UNREADABLE, path, CommandLine(info), nullptr);
            FreeRuleCache();
            return 255;
        }
        for (auto& filter : loaded->filters) {
            // Prints nothing itself, because chgreg has already given message 3208.
            if (chgreg(info, filter.get()) != 0) {
                LogcnvtTrace(1, kName, 10300, path, static_cast<uint32_t>(strlen(path)));
                FreeRuleCache();
                return 255;
            }
        }
        g_rules.push_back(std::move(loaded));
        *first = g_rules.back()->first();
    } catch (const std::bad_alloc&) {
        LogcnvtTrace(1, kName, 10400, nullptr, 0);
        PrintMessage(stderr, MSG_NO_MEMORY, CommandLine(info), nullptr);
        FreeRuleCache();
        return 255;
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

int chgreg(CMDINFO* info, FILTERINFO* filter) {
    static const char kName[] = "chgreg";
    LogcnvtTrace(3, kName, 10000, nullptr, 0);
    if (filter == nullptr) {
        LogcnvtTrace(1, kName, 10029, nullptr, 0);
        return 255;
    }
    // Drops an earlier program so that compiling again does not leak it; on the first compile the
    // pointer is NULL. After a failure the program is NULL, which FindFilter skips.
    rule::reg_free(filter->program);
    // A stored ".*error" is compiled as "error". The search finds a match anywhere in the record,
    // so the prefix adds nothing to whether it matches.
    filter->program = rule::reg_compile(rule::esv_reg_deltopdotast(filter->pattern.c_str()));
    if (filter->program == nullptr) {
        LogcnvtTrace(1, kName, 10100, filter->pattern.data(), static_cast<uint32_t>(filter->pattern.size()));
        PrintMessage(stderr, MSG_NORMALIZE_FAILED, CommandLine(info), nullptr);
        return 255;
    }
    LogcnvtTrace(3, kName, 99999, nullptr, 0);
    return 0;
}

FILTERINFO* FindFilter(FILTERINFO* first, const char* record) {
    if (record == nullptr)
        return nullptr;
    // Walks the next links, so an empty rule (first NULL) simply gives NULL. Only a search result
    // of exactly 1 counts as a match.
    for (FILTERINFO* f = first; f != nullptr; f = f->next)
        if (f->program != nullptr && rule::reg_search(f->program, record) == 1)
            return f;
    return nullptr;
}

// Destroying the rules frees the compiled programs as well, through the destructor of FILTERINFO.
// The next ReadRuleFile loads from the file again.
void FreeRuleCache(void) {
    g_rules.clear();
}

} // extern "C"
