/*
 * Runs one rule command per process: list the registered rules, or register, delete or check rule
 * sources. RunRuleControl has CheckOption turn the arguments into a RULECTLOPT, hands that to the
 * function for the chosen mode, and turns its result into a closing message and an exit code. The
 * mode functions rely on CheckOption having validated the file name, so it must run first. Rule
 * lists are linked RULELIST chains held in a ListHolder, which frees them on every return path.
 */
#include "rulectl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ar_alloc.h"
#include "ar_fmt.h"
#include "cmdfile.h"
#include "rule_report.h"
#include "sc_string.h"

namespace {

constexpr uint32_t kMsgNoMemory = 1010;
constexpr uint32_t kMsgBadOption = 1015;
constexpr uint32_t kMsgOptionCount = 1017;
constexpr uint32_t kMsgBadArgument = 1027;
constexpr uint32_t kMsgTooLong = 1031;
constexpr uint32_t kMsgNoRuleFile = 1049;
constexpr uint32_t kMsgSaved = 3100;
constexpr uint32_t kMsgDeleted = 3101;
constexpr uint32_t kMsgVerified = 3102;
constexpr uint32_t kMsgNotDeleted = 3108;
constexpr uint32_t kMsgTooMany = 3110;
constexpr uint32_t kMsgNotSaved = 3111;
constexpr uint32_t kMsgNotDeletedAll = 3112;
constexpr uint32_t kMsgNotVerified = 3113;
constexpr uint32_t kMsgNotListed = 3114;
constexpr uint32_t kUsage[] = {3195, 3196, 3199};
constexpr uint32_t kAskUpdate = 3197;
constexpr uint32_t kAskDeleteAll = 3198;
// Checkpoints for entering and leaving a function. An entry without a matching end means an early
// return, which is not always a failure: CheckOption also skips the end checkpoint when it selects
// list mode.
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kEnd = 99999;

// Without an open trace this does nothing. Only level 1 carries data, namely the bytes of result;
// at other levels the result argument is ignored.
void Trace(const CMDINFO* info, int32_t level, const char* name, uint32_t checkpoint, int result = 0) {
    if (info->trace != nullptr) {
        ALwritetrace(info->trace, level, CMD_TRACE_GROUP, name, checkpoint, level == 1 ? &result : nullptr,
                     level == 1 ? sizeof result : 0);
    }
}

template <typename... Inserts> void Error(uint32_t number, Inserts... inserts) {
    qv::rule::RuleMessage(number, inserts...);
}
const char* CommandLine(const CMDINFO* info) {
    return qv::rule::CommandLineOf(info);
}
void Information(uint32_t number) {
    AR_pfmt(stdout, number, static_cast<const char*>(nullptr));
}

// A message text alone, without label and line end.
std::string Text(uint32_t number) {
    char buffer[AR_FMT_LINE_SIZE];
    return AR_bfmt_nolabel(buffer, number, static_cast<const char*>(nullptr)) < 0 ? std::string() : buffer;
}

// Asks the question and reads one character: true only for "y" or "Y" (Enter, end of input and
// anything else decline).
bool Confirm(uint32_t question) {
    AR_fputs(stdout, Text(question).c_str());
    // The question is written without a line end, so it could stay in the stdout buffer while
    // getchar already waits; the flush makes it visible first.
    std::fflush(stdout);
    int answer = std::getchar();
    return answer == 'y' || answer == 'Y';
}

bool Contains(std::string_view text, char c) {
    return text.find(c) != std::string_view::npos;
}

// The rule source name rules: 7-bit, "qvezrrule_" + 1..80 bytes + ".ini", prefix and suffix in any case.
bool ValidSourceName(std::string_view name) {
    size_t prefix = std::strlen(RULE_PREFIX);
    // The length test has to come first: the suffix comparison below subtracts the extension
    // length from the size, which would wrap around for a shorter name.
    if (name.size() < RULECTL_NAME_MIN || name.size() > RULECTL_ARG_MAX)
        return false;
    // A string_view need not end in a null byte, so the C string functions below work on a copy.
    std::string text(name);
    return IsAsciiString(text.c_str()) == 1 && SCstrStrnicmp(text.c_str(), RULE_PREFIX, prefix) == 0 &&
           SCstrStrnicmp(text.c_str() + text.size() - RULE_EXTENSION_LENGTH, RULE_SOURCE_EXTENSION,
                         RULE_EXTENSION_LENGTH) == 0;
}

std::string RuleFolder(const char* base) {
    return std::string(base) + "/" + RULE_FOLDER;
}

// Tests by really opening the file, so a file that exists but may not be read by this user counts
// as absent.
bool Readable(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

// A one-node list of `name`; NULL after message 1010.
RULELIST* OneNode(const CMDINFO* info, const char* name) {
    RULELIST* node = static_cast<RULELIST*>(AR_opcalloc(1, sizeof(RULELIST)));
    if (node == nullptr) {
        Error(kMsgNoMemory, CommandLine(info));
        return nullptr;
    }
    // The next pointer is not set here, so the end of the list depends on AR_opcalloc delivering
    // zeroed memory. The caller owns the node.
    std::snprintf(node->name, sizeof node->name, "%s", name);
    return node;
}

// Owns a list and frees it at scope exit, also when head is still null. Copying a holder would
// free the same nodes twice.
struct ListHolder {
    RULELIST* head = nullptr;
    ~ListHolder() { free_rulelist(&head); }
};

void Usage() {
    for (uint32_t number : kUsage)
        AR_puts(stderr, Text(number).c_str());
}

} // namespace

// Computes how many rules would exist after registering sources: all the sources, plus each
// registered rule that no source replaces. With sources A.ini and c.ini and registered rules whose
// stems are a and b, the count is 2 + 1 = 3, because a is replaced by A.ini.
int count_rulelist(const RULELIST* sources, const RULELIST* registered) {
    int count = 0;
    for (const RULELIST* s = sources; s != nullptr; s = s->next)
        ++count;
    for (const RULELIST* r = registered; r != nullptr; r = r->next) {
        size_t length = std::strlen(r->name);
        bool replaced = false;
        for (const RULELIST* s = sources; s != nullptr && !replaced; s = s->next) {
            // Names match when their lengths are equal and they agree, ignoring case, in all but
            // the extension. The length check also keeps the subtraction from wrapping around.
            replaced = std::strlen(s->name) == length && length >= RULE_EXTENSION_LENGTH &&
                       SCstrStrnicmp(s->name, r->name, length - RULE_EXTENSION_LENGTH) == 0;
        }
        if (!replaced)
            ++count;
    }
    return count;
}

// Accepts either no arguments, which selects list mode, or exactly one flag and one value, hence
// argc 1 or 3. On failure the specific message has already been issued, and option may be partly
// filled.
int CheckOption(CMDINFO* info, int argc, char** argv, RULECTLOPT* option) {
    constexpr const char* kName = "CheckOption";
    Trace(info, 3, kName, kEntry);
    std::memset(option, 0, sizeof *option);
    if (argc == 1) {
        option->mode = RULECTL_MODE_LIST;
        return 0;
    }
    if (argc != 3) {
        Error(kMsgOptionCount);
        return RULECTL_FAILED;
    }
    std::string_view flag(argv[1]);
    if (flag == "-A") {
        option->mode = RULECTL_MODE_REGISTER;
    } else if (flag == "-D") {
        option->mode = RULECTL_MODE_DELETE;
    } else if (flag == "-C") {
        option->mode = RULECTL_MODE_CHECK;
    } else {
        Error(kMsgBadOption, argv[1]);
        return RULECTL_FAILED;
    }
    std::string_view argument(argv[2]);
    bool check = option->mode == RULECTL_MODE_CHECK;
    // Check mode has its own limit because its argument may be a whole path; the file name inside
    // it must still meet the limit in ValidSourceName.
    size_t limit = check ? RULECTL_CHECK_ARG_MAX : RULECTL_ARG_MAX;
    if (argument.size() > limit) {
        std::string max = std::to_string(limit);
        std::string length = std::to_string(argument.size());
        Error(kMsgTooLong, argv[2], max.c_str(), length.c_str());
        return RULECTL_FAILED;
    }
    if (argument == RULECTL_ALL) {
        // Checking works on a single source, so the value for all rules is refused in this mode.
        if (check) {
            Error(kMsgBadArgument, argv[2]);
            return RULECTL_FAILED;
        }
        option->all = 1;
        std::snprintf(option->file, sizeof option->file, "%s", argv[2]);
        return 0;
    }
    std::string_view name = argument;
    // Register and delete take a bare file name, since they build the folder part themselves; a
    // separator could lead outside that folder.
    if (!check && (Contains(argument, '/') || Contains(argument, '\\'))) {
        Error(kMsgBadArgument, argv[2]);
        return RULECTL_FAILED;
    }
    if (check && Contains(argument, '/')) {
        if (IsAbsolutePath(argv[2]) == 0) {
            Error(kMsgBadArgument, argv[2]);
            return RULECTL_FAILED;
        }
        // Only the part after the last slash has to follow the naming rules:
        // /tmp/x/qvezrrule_a.ini is tested as qvezrrule_a.ini. The full path is what gets stored
        // in option.
        name = argument.substr(argument.rfind('/') + 1);
    }
    if (!ValidSourceName(name)) {
        Error(kMsgBadArgument, argv[2]);
        return RULECTL_FAILED;
    }
    std::snprintf(option->file, sizeof option->file, "%s", argv[2]);
    Trace(info, 3, kName, kEnd);
    return 0;
}

// Collects the sources, checks the resulting rule count and only then compiles, so exceeding the
// limit leaves the registered rules untouched. Listing and compile errors are passed on unchanged.
int AddNormalizationRule(CMDINFO* info, const RULECTLOPT* option) {
    constexpr const char* kName = "AddNormalizationRule";
    Trace(info, 3, kName, kEntry);
    ListHolder registered, sources;
    int listed = get_rulelist(info, 2, 0, &registered.head);
    if (listed != 0)
        return listed;
    // Registering all sources replaces existing rules without asking; the update question belongs
    // to the single-file branch.
    if (option->all) {
        listed = get_rulelist(info, RULE_LIST_SOURCES, 0, &sources.head);
        if (listed != 0)
            return listed;
    } else {
        std::string source = RuleFolder(info->etcpath) + "/" + option->file;
        if (!Readable(source)) {
            Error(kMsgNoRuleFile, source.c_str(), CommandLine(info));
            return RULECTL_FAILED;
        }
        // The file the compiler would replace: its name is lower-cased there.
        if (Readable(CompiledRulePath(info, option->file, RULE_MODE_REGISTER)) && !Confirm(kAskUpdate)) {
            // A declined update counts as a failure, so RunRuleControl reports that nothing was
            // saved.
            return RULECTL_FAILED;
        }
        sources.head = OneNode(info, option->file);
        if (sources.head == nullptr)
            return RULE_NO_MEMORY;
    }
    // Replaced rules are not counted twice, so an existing rule can still be updated when the
    // limit is already reached.
    if (count_rulelist(sources.head, registered.head) > RULECTL_RULE_LIMIT) {
        Error(kMsgTooMany);
        return RULECTL_FAILED;
    }
    int compiled = conv_txtrule(info, sources.head, RULE_MODE_REGISTER);
    Trace(info, 3, kName, kEnd);
    return compiled;
}

// Deletes compiled rules under datapath and leaves the sources under etcpath alone. Only deleting
// all asks for confirmation.
int DelNormalizationRule(CMDINFO* info, const RULECTLOPT* option) {
    constexpr const char* kName = "DelNormalizationRule";
    Trace(info, 3, kName, kEntry);
    std::string folder = RuleFolder(info->datapath);
    if (option->all) {
        if (!Confirm(kAskDeleteAll))
            return RULECTL_FAILED;
        ListHolder registered;
        int listed = get_rulelist(info, 2, 0, &registered.head);
        if (listed != 0)
            return listed;
        int result = 0;
        // One failed removal does not stop the loop: the remaining rules are still tried, and the
        // failure is kept in result. With no registered rules the result is 0, which counts as
        // success.
        for (const RULELIST* node = registered.head; node != nullptr; node = node->next) {
            std::string path = folder + "/" + node->name;
            if (RemoveRetry(path.c_str()) != 0) {
                Error(kMsgNotDeleted, path.c_str());
                result = RULE_WRITE_FAILED;
            }
        }
        return result;
    }
    // The user gives the source name, while the file to remove is the compiled one, so the name is
    // mapped first.
    std::string path = CompiledRulePath(info, option->file, RULE_MODE_REGISTER);
    if (!Readable(path)) {
        Error(kMsgNoRuleFile, path.c_str(), CommandLine(info));
        return RULECTL_FAILED;
    }
    if (RemoveRetry(path.c_str()) != 0) {
        Error(kMsgNotDeleted, path.c_str());
        return RULE_WRITE_FAILED;
    }
    Trace(info, 3, kName, kEnd);
    return 0;
}

int CheckNormalizationRule(CMDINFO* info, const RULECTLOPT* option) {
    constexpr const char* kName = "CheckNormalizationRule";
    Trace(info, 3, kName, kEntry);
    std::string source =
        Contains(option->file, '/') ? std::string(option->file) : RuleFolder(info->etcpath) + "/" + option->file;
    if (!Readable(source)) {
        Error(kMsgNoRuleFile, source.c_str(), CommandLine(info));
        return RULECTL_FAILED;
    }
    ListHolder list;
    list.head = OneNode(info, option->file);
    if (list.head == nullptr)
        return RULE_NO_MEMORY;
    int checked = conv_txtrule(info, list.head, RULE_MODE_CHECK);
    Trace(info, 3, kName, kEnd);
    return checked;
}

int ListNormalizationRule(CMDINFO* info) {
    constexpr const char* kName = "ListNormalizationRule";
    Trace(info, 3, kName, kEntry);
    ListHolder registered;
    int listed = get_rulelist(info, 2, 1, &registered.head);
    if (listed != 0)
        return listed;
    for (const RULELIST* node = registered.head; node != nullptr; node = node->next)
        std::printf("%s\n", node->name);
    std::fflush(stdout);
    Trace(info, 3, kName, kEnd);
    return 0;
}

// Returns 0 or RULECTL_FAILED only; the detailed code of a failed mode function survives just in
// the level 1 trace written at the end.
int RunRuleControl(CMDINFO* info) {
    RULECTLOPT option;
    if (CheckOption(info, info->argc, info->argv, &option) != 0) {
        Usage();
        return RULECTL_FAILED;
    }
    int result = 0;
    switch (option.mode) {
    case RULECTL_MODE_REGISTER:
        result = AddNormalizationRule(info, &option);
        if (result == 0)
            Information(kMsgSaved);
        else
            Error(kMsgNotSaved);
        break;
    case RULECTL_MODE_DELETE:
        result = DelNormalizationRule(info, &option);
        if (result == 0)
            Information(kMsgDeleted);
        else
            Error(kMsgNotDeletedAll);
        break;
    case RULECTL_MODE_CHECK:
        result = CheckNormalizationRule(info, &option);
        // Format errors were found and listed: the check itself has completed.
        if (result == RULE_FORMAT_ERROR)
            result = 0;
        if (result == 0)
            Information(kMsgVerified);
        else
            Error(kMsgNotVerified);
        break;
    // CheckOption lets no other mode through, so this is the list mode. The list itself is the
    // output, and success adds no message.
    default:
        result = ListNormalizationRule(info);
        if (result != 0)
            Error(kMsgNotListed);
        break;
    }
    if (result != 0)
        Trace(info, 1, "main", 10100, result);
    return result == 0 ? 0 : RULECTL_FAILED;
}
