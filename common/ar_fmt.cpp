/*
 * Turns a message id and a null-ended list of string inserts into text for a stream, a buffer or
 * the event log. The inserts are first copied into a vector; MessageText then looks the number up
 * in the registered table and prefers the wording of the event source's message files when a
 * source is set. LabelledLine puts label, severity word and number in front and cuts the result to
 * the line size. The label, source name and table are process-wide and unlocked, so they have to
 * be set before threads start printing.
 */
#include "ar_fmt.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ar_console.h"
#include "code_page.h"
#include "event_log.h"
#include "message_file.h"
#include "registry.h"
#include "thread_locale.h"

namespace {

namespace platform = qv::platform;

// Inserts read from a call beyond this many are ignored (a message names at most %99).
constexpr size_t kInsertReadMax = 99;
// Both bits must be present: 0x0411 & 0x11 is 0x11 and selects the Japanese row, while 0x0409 &
// 0x11 is 0x01 and selects the English one.
constexpr uint32_t kJapaneseLocaleMask = 0x11;

char g_label[AR_LABEL_MAX + 1] = "";
char g_category[AR_CATEGORY_MAX + 1] = "";
const AR_MSGDB* g_table = nullptr;

// Severity rows: English, then Japanese in Shift_JIS (jouhou, keikoku, era-).
const char* const kSeverityWords[2][3] = {
    {"Information", "Warning", "Error"},
    {"\x8F\xEE\x95\xF1", "\x8C\x78\x8D\x90", "\x83\x47\x83\x89\x81\x5B"},
};

struct Inserts {
    std::vector<std::string> values;
    bool ended_within_event_limit = false; // the NULL was met among the first 20 entries
};

// Reads through a copy of the list, so the caller's va_list is not advanced, and stores the
// strings by value. Reading stops at the null pointer or after kInsertReadMax entries.
Inserts CollectInserts(va_list args) {
    Inserts inserts;
    va_list copy;
    va_copy(copy, args);
    for (size_t i = 0; i < kInsertReadMax; ++i) {
        const char* value = va_arg(copy, const char*);
        if (value == nullptr) {
            // With 19 inserts the null is met at i = 19 and this is true; with 20 it is met at i =
            // 20 and this is false.
            inserts.ended_within_event_limit = i < AR_EVENT_INSERT_MAX;
            break;
        }
        inserts.values.emplace_back(value);
    }
    va_end(copy);
    return inserts;
}

const char* TableText(uint32_t id) {
    if (g_table == nullptr)
        return nullptr;
    for (const AR_MSGDB* row = g_table; row->msg != nullptr; ++row) {
        // The severity bits are left out of the comparison: 0x80000C8A and 0x00000C8A both find
        // row 3210.
        if (row->no == (id & 0xFFFF))
            return row->msg;
    }
    return nullptr;
}

// The table text with its "%s" filled from the inserts in order (an extra "%s" gives "").
std::string FillTableText(std::string_view text, const std::vector<std::string>& inserts) {
    // The output is built in one pass over the table text, so a "%s" or "%%" inside an insert is
    // copied as it stands and never expanded. Any other use of "%" in the table text is kept
    // unchanged.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (next < inserts.size())
                out += inserts[next];
            ++next;
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Tries the files named in the source's registry value from left to right and returns the first
// text that can be formatted. A missing value, a value of another type, or no file with the id
// gives nullopt, and MessageText falls back to the table.
std::optional<std::string> MessageFileText(uint32_t id, const std::vector<std::string>& inserts) {
    std::string key = std::string(AR_EVENTLOG_KEY) + "\\" + g_category;
    platform::RegValue value;
    if (platform::RegQueryValueBounded(platform::RegHive::LocalMachine, key, AR_EVENTMESSAGEFILE,
                                       AR_EVENTMESSAGEFILE_SIZE, &value) != 0 ||
        (value.type != platform::kRegSz && value.type != platform::kRegExpandSz)) {
        return std::nullopt;
    }
    std::string files = platform::ExpandEnvironmentStrings(value.data);
    uint16_t language = platform::LanguageOfLocale(platform::GetThreadLocale());
    size_t start = 0;
    // For "a;b" the passes start at 0 and 2, and the last one leaves start at 4, past the size of
    // 3. An empty value gives one pass with an empty name, which is skipped.
    while (start <= files.size()) {
        size_t end = files.find(';', start);
        if (end == std::string::npos)
            end = files.size();
        std::string name = files.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name.size() > AR_MESSAGEFILE_NAME_MAX)
            continue;
        std::optional<platform::MessageFile> file = platform::LoadMessageFile(name);
        if (!file)
            continue;
        std::string text;
        int rc = platform::FormatMessageFromFile(*file, id, language, inserts, &text);
        // Just a missing language is tried again as neutral; after another error the loop goes on
        // to the next file.
        if (rc == platform::kErrorResourceLanguageNotFound) {
            rc = platform::FormatMessageFromFile(*file, id, platform::kLanguageNeutral, inserts, &text);
        }
        if (rc == 0)
            return text;
    }
    return std::nullopt;
}

// The message text, or nullopt when the number may not be printed.
std::optional<std::string> MessageText(uint32_t id, const std::vector<std::string>& inserts) {
    // The table decides whether a number may be printed at all, so this lookup comes first even
    // when a message file will supply the wording.
    const char* table_text = TableText(id);
    if (table_text == nullptr)
        return std::nullopt;
    if (g_category[0] != '\0') {
        if (std::optional<std::string> text = MessageFileText(id, inserts))
            return text;
    }
    return FillTableText(table_text, inserts);
}

std::string CutToLine(std::string line) {
    constexpr size_t kMaxBytes = AR_FMT_LINE_SIZE - 1;
    if (line.size() > kMaxBytes) {
        // Cutting at a fixed byte could leave half of a double-byte character at the end, so the
        // prefix is measured in the active code page and may be a byte shorter than the limit.
        line.resize(platform::CharBoundaryPrefix(platform::GetACP(), line, kMaxBytes));
    }
    return line;
}

std::optional<std::string> LabelledLine(uint32_t id, const std::vector<std::string>& inserts) {
    std::optional<std::string> text = MessageText(id, inserts);
    if (!text)
        return std::nullopt;
    std::string line = g_label;
    if (!line.empty())
        line += ": ";
    // The top two bits: 0x80000C8A >> 30 is 2, "Error". Value 3 has no word and must not index the
    // table of three, which leaves ": : " after a label.
    uint32_t severity = id >> 30;
    int row = (platform::GetThreadLocale() & kJapaneseLocaleMask) == kJapaneseLocaleMask ? 1 : 0;
    if (severity < 3)
        line += kSeverityWords[row][severity];
    line += ": " + std::to_string(id & 0xFFFF) + ":" + *text;
    return CutToLine(std::move(line));
}

// The event report part of AR_vlfmt: true when reported or when there is no source.
bool ReportMessageEvent(uint32_t id, const Inserts& inserts) {
    // Having no source counts as success, so AR_vlfmt can still return 0 for a program that logs
    // no events.
    if (g_category[0] == '\0')
        return true;
    std::vector<std::string> event_inserts = inserts.values;
    if (event_inserts.size() > AR_EVENT_INSERT_MAX)
        event_inserts.resize(AR_EVENT_INSERT_MAX);
    // A list that ended early enough gets one empty insert at its end, so "x" is reported as "x"
    // and "". With 20 or more inserts nothing is added, which keeps the record within
    // AR_EVENT_INSERT_MAX.
    if (inserts.ended_within_event_limit)
        event_inserts.emplace_back();
    uint32_t severity = id >> 30;
    uint16_t type = severity == 0   ? platform::kEventTypeInformation
                    : severity == 1 ? platform::kEventTypeWarning
                                    : platform::kEventTypeError;
    platform::EventSourceHandle source = platform::RegisterEventSource(g_category);
    if (!source)
        return false;
    bool reported = platform::ReportEvent(source.get(), type, 0, id, event_inserts);
    // The deregistration stands on the left of && so that it runs even when the report failed.
    return platform::DeregisterEventSource(std::move(source)) && reported;
}

// One write for the line, one for the LF; only the LF when there is no line. A line for the console
// is written in the locale's codeset (ar_console.h).
bool PrintLine(FILE* stream, const std::optional<std::string>& line) {
    bool ok = true;
    if (line && !line->empty()) {
        const std::string bytes = qvezr::ConsoleText(stream, *line);
        ok = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    }
    // The write comes before "&& ok", so the LF goes out even after a failed line.
    ok = std::fwrite("\n", 1, 1, stream) == 1 && ok;
    return ok;
}

int ToBuffer(char* buffer, const std::optional<std::string>& text) {
    if (!text)
        return -1;
    // No size is checked here: the callers pass text already cut by CutToLine, at most 8191 bytes,
    // which with the terminator fills a buffer of AR_FMT_LINE_SIZE exactly.
    std::memcpy(buffer, text->data(), text->size());
    buffer[text->size()] = '\0';
    return 0;
}

} // namespace

extern "C" {

int AR_setlabel(const char* label) {
    // Zeroing all bytes first supplies the terminator that strncpy leaves out when the label is
    // cut.
    std::memset(g_label, 0, sizeof g_label);
    if (label != nullptr)
        std::strncpy(g_label, label, AR_LABEL_MAX);
    return 0;
}

char* AR_setcat(const char* name) {
    if (name == nullptr)
        return g_category[0] != '\0' ? g_category : nullptr;
    std::memset(g_category, 0, sizeof g_category);
    std::strncpy(g_category, name, AR_CATEGORY_MAX);
    return g_category[0] != '\0' ? g_category : nullptr;
}

const AR_MSGDB* AR_setdb(const AR_MSGDB* table) {
    // A null table is a query, so a registered table can be replaced but not removed.
    if (table != nullptr)
        g_table = table;
    return g_table;
}

int AR_vlfmt(FILE* stream, uint32_t id, va_list args) {
    Inserts inserts = CollectInserts(args);
    // The report comes before the text lookup and does not depend on it: a number missing from the
    // table still reaches the event log, while the stream gets an empty line and the result is -1.
    bool reported = ReportMessageEvent(id, inserts);
    std::optional<std::string> line = LabelledLine(id, inserts.values);
    if (stream != nullptr)
        PrintLine(stream, line);
    return reported && line ? 0 : -1;
}

int AR_lfmt(FILE* stream, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    int rc = AR_vlfmt(stream, id, args);
    va_end(args);
    return rc;
}

int AR_vpfmt(FILE* stream, uint32_t id, va_list args) {
    if (stream == nullptr)
        return 0;
    std::optional<std::string> line = LabelledLine(id, CollectInserts(args).values);
    PrintLine(stream, line);
    return line ? 0 : -1;
}

int AR_pfmt(FILE* stream, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    int rc = AR_vpfmt(stream, id, args);
    va_end(args);
    return rc;
}

int AR_vbfmt(char* buffer, uint32_t id, va_list args) {
    if (buffer == nullptr)
        return 0;
    return ToBuffer(buffer, LabelledLine(id, CollectInserts(args).values));
}

int AR_bfmt(char* buffer, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    int rc = AR_vbfmt(buffer, id, args);
    va_end(args);
    return rc;
}

int AR_vbfmt_nolabel(char* buffer, uint32_t id, va_list args) {
    if (buffer == nullptr)
        return 0;
    std::optional<std::string> text = MessageText(id, CollectInserts(args).values);
    // LabelledLine does its own cutting; the bare text has to be cut here before ToBuffer copies
    // it.
    if (text)
        text = CutToLine(std::move(*text));
    return ToBuffer(buffer, text);
}

int AR_bfmt_nolabel(char* buffer, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    int rc = AR_vbfmt_nolabel(buffer, id, args);
    va_end(args);
    return rc;
}

int AR_puts(FILE* stream, const char* text) {
    if (stream == nullptr || text == nullptr)
        return 0;
    // An empty text writes just the LF.
    return PrintLine(stream, std::string(text)) ? 0 : -1;
}

int AR_fputs(FILE* stream, const char* text) {
    if (stream == nullptr || text == nullptr)
        return 0;
    const std::string bytes = qvezr::ConsoleText(stream, text);
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : -1;
}

} // extern "C"
