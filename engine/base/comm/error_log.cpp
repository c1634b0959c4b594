/*
 * Writes formatted records to one text file, and gives the other logs entry points that do
 * nothing. LumcErrorLog_Dump0 packs its five arguments into slots and calls ErrorLogDump, which
 * takes the lock, reads the switches on the first call, opens the file, and writes header, source
 * tag and text. The switches, the path and the last component live in one LogState that is touched
 * only under LogLock. A failure to open turns dumping off in that state, so later records return
 * early.
 */
#include "error_log.h"

#include <mutex>
#include <string>

#include "lumcsysc.h"
#include "lumcsysc_testing.h"
#include "owner_file.h"
#include "slot_format.h"
#include "utilities.h"

namespace lumc {
namespace {

inline constexpr const char* kDumpLogName = "LumcD_.log";

struct LogState {
    bool setUp = false;
    bool dump = false;
    bool warning = false;
    bool query = false;
    bool performance = false;
    bool created = false;
    int32_t lastComponent = -1;
    std::string path;
};

// A function-local static is built on first use, so a record written during another file's static
// initialisation still finds a working lock. State() relies on the same rule.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

LogState& State() {
    static LogState state;
    return state;
}

const char* SectionHeader(int32_t component) {
    static constexpr const char* kHeaders[] = {
        "\n<< Dictionary >>\n", "\n<< REZE >>\n",      "\n<< AGG >>\n",  "\n<< MART >>\n",
        "\n<< Kest Vendlar >>\n", "\n<< Kest Tool >>\n", "\n<< VIRAD >>\n", "\n<< Flow Inspector >>\n",
    };
    // Components count from 1, so 7 picks kHeaders[6]. Any other number yields null and the record
    // gets no header.
    return (component >= 1 && component <= 8) ? kHeaders[component - 1] : nullptr;
}

// REQUIRES: the log lock is held.
void SetUp(LogState& s) {
    s.setUp = true;
    s.warning = EnvironmentValue("QD_LOG_WORNING") != nullptr;
    s.query = EnvironmentValue("QD_LOG_QUERY") != nullptr;
    s.performance = EnvironmentValue("QD_LOG_PERFORMANCE") != nullptr;
    s.dump = EnvironmentValue("QD_LOG_DUMP") != nullptr;
    // Tested last, because it must override the four switches read above.
    if (EnvironmentValue("QD_LOG_INVALID") != nullptr) {
        s.warning = s.query = s.performance = s.dump = false;
    }
}

// REQUIRES: the log lock is held. Opens the dump log, creating it for the first record.
OwnerFile OpenDumpLog(LogState& s) {
    // The directory is looked up only until the first successful open; after that s.path is
    // reused.
    if (!s.created) {
        const char* directory = EnvironmentValue("QD_LOG_DIRECTORY");
        if (directory == nullptr) {
            s.dump = false;
            return {};
        }
        s.path = JoinDirectory(directory, kDumpLogName);
        // The limit includes the terminating NUL, so the longest accepted path has 511 characters.
        if (s.path.size() >= kErrorLogPathSize) {
            s.dump = false;
            return {};
        }
    }
    OwnerFile file(s.path.c_str(), s.created ? OpenMode::kAppend : OpenMode::kTruncate);
    if (!file.ok()) {
        s.dump = false;
        return {};
    }
    // Set only after a successful open, since it switches the next open from truncating to
    // appending.
    s.created = true;
    return file;
}

}  // namespace

void ErrorLogDump(int32_t component, const char* source, int32_t line, const char* format,
                  std::span<const intptr_t> slots) {
    std::lock_guard<std::mutex> guard(LogLock());
    LogState& s = State();
    if (!s.setUp) {
        SetUp(s);
    }
    if (!s.dump) {
        return;
    }
    OwnerFile file = OpenDumpLog(s);
    if (!file.ok()) {
        return;
    }
    if (component != s.lastComponent) {
        if (const char* header = SectionHeader(component); header != nullptr) {
            file.Write(header);
        }
        // Updated even when the component has no header. After records of 7, 99 and 7, the header
        // of 7 is written twice.
        s.lastComponent = component;
    }
    if (source != nullptr) {
        file.Write("[ " + std::string(source) + " : line=" + std::to_string(line) + " ]  ");
    }
    file.Write(FormatSlots(format, slots, kErrorLogRecordMax));
}

void ResetErrorLogForTest() {
    std::lock_guard<std::mutex> guard(LogLock());
    // Also clears created, so the next record looks up the directory again and truncates the file.
    State() = LogState{};
}

}  // namespace lumc

extern "C" void LumcErrorLog_Dump0(int32_t component, const char* source, int32_t line, const char* format,
                                   intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5) {
    const intptr_t slots[] = {a1, a2, a3, a4, a5};
    lumc::ErrorLogDump(component, source, line, format, slots);
}

// The other logs accept their records and write nothing: they have no writer.
#define LUMC_SILENT_LOG(name)                                                                              \
    extern "C" void name(int32_t, const char*, int32_t, const char*, intptr_t, intptr_t, intptr_t, intptr_t, \
                         intptr_t) {}
LUMC_SILENT_LOG(LumcErrorLog_Bug0)
LUMC_SILENT_LOG(LumcErrorLog_KestResource0)
LUMC_SILENT_LOG(LumcErrorLog_Note0)
LUMC_SILENT_LOG(LumcErrorLog_Operation0)
LUMC_SILENT_LOG(LumcErrorLog_System0)
#undef LUMC_SILENT_LOG

extern "C" void LumcErrorLog_Common(int32_t) {}

extern "C" void LumcErrorLog_ResetForTesting(void) {
    lumc::ResetErrorLogForTest();
}
