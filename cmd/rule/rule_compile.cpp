/*
 * Turns text rule sources into binary rule files and lists the rule files of a folder.
 * conv_txtrule loads the item definitions once and gives each source its own FileCompiler, which
 * reads a line, has it parsed into a token, checks the token against the section state and builds
 * entries from it. Finished sections go into a temporary file behind a provisional header; at the
 * end of the source the header is rewritten with the totals and the file renamed into place. The
 * SAVEVAR is shared by the run, so it is reset at each file and section start.
 */
#include "rule_compile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ar_alloc.h"
#include "ar_dirent.h"
#include "ar_fmt.h"
#include "ar_jcode.h"
#include "ar_lasterror.h"
#include "binrule_format.h"
#include "cmdfile.h"
#include "rule_report.h"
#include "rule_source.h"
#include "sc_string.h"

using namespace qv::rule;

namespace {

constexpr const char* kName = "conv_txtrule";
constexpr const char* kInline = "conv_txtrule-inline err";
constexpr const char* kInterline = "conv_txtrule-interline err";
constexpr const char* kListName = "get_rulelist";
constexpr int32_t kCodeEuc = 1;
constexpr int32_t kCodeSjis = 2;

// Trace checkpoints of the compile run.
enum : uint32_t {
    kVariablesFailed = 10109,
    kSourceOpen = 10209,
    kLowerFailed = 10309,
    kTempCreate = 10409,
    kTempHeader = 10509,
    kEndWithoutPattern = 10559,
    kEndWithoutPatternStop = 10579,
    kLineReader = 10609,
    kLineFailed = 10709,
    kLineFailedStop = 10809,
    kNoSection = 10909,
    kNoSectionStop = 11009,
    kEmptySection = 11109,
    kEmptySectionStop = 11209,
    kNoPattern = 11309,
    kNoPatternStop = 11409,
    kPatternTwice = 11509,
    kPatternTwiceStop = 11609,
    kBlockWrite = 11709,
    kAllocBlock = 11809,
    kAddPattern = 11909,
    kAddEntry = 12009,
    kLastBlockWrite = 12109,
    kSeek = 12209,
    kHeaderRewrite = 12309,
    kRemoveOld = 12409,
    kRename = 12509,
};

std::string Decimal(uint32_t value) {
    return std::to_string(value);
}

// The part of a listed name after its last "/".
std::string_view BaseName(std::string_view name) {
    size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string WithoutExtension(std::string_view name) {
    // Cuts four bytes whatever they are: "qvezrrule_a.ini" (15 bytes) gives "qvezrrule_a", and a
    // name shorter than four bytes gives an empty string instead of wrapping the unsigned
    // subtraction.
    return std::string(name.substr(0, name.size() >= RULE_EXTENSION_LENGTH ? name.size() - RULE_EXTENSION_LENGTH : 0));
}

// Owns one stdio stream. Close may be called again or without a file and then reports success; its
// result matters for written files, because buffered data can still fail to reach the disk in
// fclose.
struct FileCloser {
    FILE* file = nullptr;
    ~FileCloser() { Close(); }
    bool Close() {
        bool ok = file == nullptr || std::fclose(file) == 0;
        file = nullptr;
        return ok;
    }
};

// The source line of a refusal, after its message, in the console's codeset as the message is.
void Echo(std::string_view line) {
    // The copy supplies the terminating NUL, which a string_view does not promise.
    AR_puts(stderr, std::string(line).c_str());
}

// An entry text in UTF-8 for the compiled file (code types 1 and 2), else as it is; false when the
// conversion fails.
bool conv_entrytext(const OPLJCODE* converter, int32_t codetype, const std::string& text, std::string* out) {
    if ((codetype != kCodeEuc && codetype != kCodeSjis) || text.empty()) {
        *out = text;
        return true;
    }
    // Room for three bytes per source byte plus the NUL, so 10 bytes get 31. The worst case is
    // real: a one-byte half-width katakana in Shift_JIS takes three bytes in UTF-8.
    std::vector<char> buffer(text.size() * 3 + 1, '\0');
    char* result = codetype == kCodeEuc ? oplujto8j(converter, buffer.data(), text.c_str())
                                        : oplsjto8j(converter, buffer.data(), text.c_str());
    if (result == nullptr)
        return false;
    *out = buffer.data();
    return true;
}

// The compile of one listed source.
class FileCompiler {
public:
    // Keeps the pointers without copying, so the context, the variables and the listed name must
    // outlive the object. The counters and section state are never set back, so one object serves
    // one Run.
    FileCompiler(CMDINFO* info, SAVEVAR* vars, int mode, const char* listed)
        : info_(info), vars_(vars), mode_(mode), listed_(listed) {}

    // 0 or the file's first error; every message is printed.
    int Run() {
        std::string_view listed(listed_);
        source_path_ = listed.find('/') != std::string_view::npos
                           ? std::string(listed)
                           : std::string(info_->etcpath) + "/" + RULE_FOLDER + "/" + std::string(listed);
        // Binary mode leaves CR handling to read_ruleline; with glibc the "e" keeps the descriptor
        // from being inherited by an executed program.
        source_.file = std::fopen(source_path_.c_str(), "rbe");
        if (source_.file == nullptr) {
            RuleMessage(kMsgReadRule, source_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kSourceOpen, source_path_);
            return RULE_READ_FAILED;
        }
        // The temporary file is opened only after the source, so a missing source creates no
        // output.
        if (Writes()) {
            int opened = OpenTemp();
            if (opened != RULE_OK)
                return opened;
        }
        ClearRememberedSeparator();
        reset_savevariable(info_, vars_);
        int result = ReadLines();
        // Covers failures after OpenTemp succeeded, a failed rename among them; OpenTemp cleans up
        // after its own header failure.
        if (result != RULE_OK && Writes())
            Abandon();
        // In check mode a line or structure error lets ReadLines finish with 0, so the kept first
        // error supplies the result.
        return result != RULE_OK ? result : first_error_;
    }

private:
    bool Writes() const { return mode_ == RULE_MODE_TEST || mode_ == RULE_MODE_REGISTER; }

    // The failure of the file in modes 2 and 3; in mode 1 the first error is kept and the checks stop.
    int Fail(int error) {
        // Callers return this value directly. In modes 2 and 3 the error travels up and ends the
        // file; in check mode the 0 keeps ReadLines going while stop_ bars further structure
        // checks and building.
        if (Writes())
            return error;
        if (first_error_ == RULE_OK)
            first_error_ = error;
        stop_ = true;
        return RULE_OK;
    }

    // Derives the temporary and final names from the listed name and starts the temporary file.
    // Both names share folder and stem, which keeps the later rename inside one directory.
    // CompiledRulePath builds the final name by the same rules, so the two must change together.
    int OpenTemp() {
        std::string name(BaseName(listed_));
        // A failed lower-casing is only traced; the compile goes on with the name as the call left
        // it.
        if (mode_ == RULE_MODE_REGISTER && SCstrTolower(name.data()) < 0)
            RuleTrace(info_, 1, kName, kLowerFailed, name);
        std::string folder = mode_ == RULE_MODE_REGISTER ? std::string(info_->datapath) + "/" + RULE_FOLDER
                                                         : std::string(info_->varpath) + "/" + RULE_TEST_FOLDER;
        std::string base = folder + "/" + WithoutExtension(name);
        temp_path_ = base + RULE_TEMP_EXTENSION;
        final_path_ = base + RULE_BINARY_EXTENSION;
        temp_.file = std::fopen(temp_path_.c_str(), "wbe");
        if (temp_.file == nullptr) {
            RuleMessage(kMsgWriteTemp, temp_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kTempCreate, temp_path_);
            return RULE_WRITE_FAILED;
        }
        // Provisional header with the length of a file without blocks and a block count of 0. It
        // takes up the space in front of the first block; EndOfFile overwrites it once the totals
        // are known.
        if (!WriteHeader()) {
            RuleMessage(kMsgWriteTemp, temp_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kTempHeader, temp_path_);
            Abandon();
            return RULE_WRITE_FAILED;
        }
        return RULE_OK;
    }

    // Writes at the current file position, so the caller must stand at offset 0: right after
    // opening, or after the seek in EndOfFile.
    bool WriteHeader() {
        std::string header = EncodeBinRuleHeader(file_length_, block_count_);
        return std::fwrite(header.data(), 1, header.size(), temp_.file) == header.size();
    }

    // Closes both files and removes the temporary file; an older compiled file stays as it was.
    void Abandon() {
        // Closing twice does no harm here, so this also works when EndOfFile has already closed
        // both files before its rename failed.
        source_.Close();
        temp_.Close();
        if (!temp_path_.empty())
            RemoveRetry(temp_path_.c_str());
    }

    // The main loop: read, parse, check the structure, build. It leaves at the end of the file, on
    // a read failure, or on the first error handed back by a step; errors absorbed in check mode
    // keep it running.
    int ReadLines() {
        std::string line;
        LINETOKEN token;
        for (;;) {
            int read = read_ruleline(&line, source_.file);
            if (read == RULE_NOTHING)
                return EndOfFile();
            if (read != RULE_OK) {
                if (read == RULE_NO_MEMORY) {
                    RuleMessage(kMsgNoMemory, CommandLineOf(info_));
                } else {
                    RuleMessage(kMsgReadRule, source_path_.c_str(), CommandLineOf(info_));
                }
                RuleTrace(info_, 1, kName, kLineReader, CodeData(read));
                return read;
            }
            // Counted before parsing, so blank and comment lines count too and messages give the
            // physical line number.
            ++line_count_;
            std::string lineno = Decimal(line_count_);
            int parsed = conv_iniline(info_, line.c_str(), &token, lineno.c_str(), source_path_.c_str(), vars_);
            if (parsed == RULE_NOTHING)
                continue;
            if (parsed != RULE_OK) {
                // The message itself has already come from conv_iniline; only the source line is
                // added here.
                Echo(line);
                RuleTrace(info_, 1, kInline, kLineFailed, CodeData(parsed));
                if (Writes()) {
                    RuleTrace(info_, 1, kName, kLineFailedStop, CodeData(parsed));
                    return parsed;
                }
                if (first_error_ == RULE_OK)
                    first_error_ = parsed;
                // Later lines still pass through conv_iniline for their own messages, but no
                // longer reach CheckStructure or Build, whose section state would be incomplete
                // after a skipped line.
                stop_ = true;
                continue;
            }
            if (stop_)
                continue;
            int checked = CheckStructure(token, lineno, line);
            if (checked != RULE_OK)
                return checked;
            // Needed a second time: in check mode CheckStructure returns 0 for an error it has
            // reported and only sets stop_, and the offending token must not be built.
            if (stop_)
                continue;
            int built = Build(token, lineno);
            if (built != RULE_OK)
                return built;
        }
    }

    // The raw bytes of the code as trace data. The explicit size matters because small numbers
    // contain zero bytes, at which a plain C string would end.
    static std::string CodeData(int code) { return std::string(reinterpret_cast<const char*>(&code), sizeof code); }

    // Reports one violation and lets Fail decide how the file goes on. The number is passed
    // separately from the echoed line because the two can belong to different lines.
    int StructureError(uint32_t message, const std::string& number, const std::string& line, uint32_t point,
                       uint32_t stop_point) {
        RuleMessage(message, number.c_str(), source_path_.c_str());
        Echo(line);
        RuleTrace(info_, 1, kInterline, point);
        if (Writes())
            RuleTrace(info_, 1, kName, stop_point);
        return Fail(RULE_FORMAT_ERROR);
    }

    int CheckStructure(const LINETOKEN& token, const std::string& lineno, const std::string& line) {
        bool section_line = !token.section.empty();
        if (!in_section_ && !section_line) {
            return StructureError(kMsgNoSection, lineno, line, kNoSection, kNoSectionStop);
        }
        if (in_section_ && !has_pattern_ && section_line) {
            return StructureError(kMsgEmptySection, section_lineno_, line, kEmptySection, kEmptySectionStop);
        }
        if (in_section_ && !has_pattern_ && token.kind != RULE_KEY_PATTERN) {
            return StructureError(kMsgNoPattern, lineno, line, kNoPattern, kNoPatternStop);
        }
        if (in_section_ && has_pattern_ && token.kind == RULE_KEY_PATTERN) {
            return StructureError(kMsgPatternTwice, lineno, line, kPatternTwice, kPatternTwiceStop);
        }
        return RULE_OK;
    }

    // The open section's block into the temporary file (modes 2 and 3); a section without entries
    // is dropped and counts for nothing.
    bool FlushBlock() {
        // Nothing to write before the first section, where in_section_ is still false. In check
        // mode the collected entries stay until alloc_filterhdr clears them.
        if (!in_section_ || !Writes())
            return true;
        std::string block = EncodeFilterBlock(block_line_, pattern_, entries_);
        entries_.clear();
        if (block.empty())
            return true;
        if (std::fwrite(block.data(), 1, block.size(), temp_.file) != block.size())
            return false;
        // Both totals grow only after the whole block was written, so the final header counts
        // exactly the blocks that are in the file.
        file_length_ += static_cast<uint32_t>(block.size());
        ++block_count_;
        return true;
    }

    // alloc_filterhdr: a new block for the "[Filter]" line `line`.
    void alloc_filterhdr(uint32_t line) {
        block_line_ = line;
        pattern_.clear();
        entries_.clear();
    }
    // add_filterptn: the section's pattern; 255 without a block or a pattern text.
    int add_filterptn(const LINETOKEN& token) {
        if (!in_section_ || token.pattern.empty())
            return RULE_INTERNAL;
        pattern_ = token.pattern;
        return RULE_OK;
    }
    // add_filterent: one entry from the token, its texts converted for the compiled file.
    int add_filterent(const LINETOKEN& token, uint32_t line) {
        // Built completely before it is added, so a failed conversion leaves entries_ unchanged.
        FILTERENT entry;
        if (!conv_entrytext(&info_->jcode, info_->codetype, token.title1, &entry.title1) ||
            !conv_entrytext(&info_->jcode, info_->codetype, token.title2, &entry.title2) ||
            !conv_entrytext(&info_->jcode, info_->codetype, token.set_text, &entry.set_text)) {
            // A text that cannot be converted is reported in the same way as a lack of memory,
            // since the converter's null result does not tell the two apart here.
            RuleMessage(kMsgNoMemory, CommandLineOf(info_));
            return RULE_NO_MEMORY;
        }
        entry.line_number = line;
        entry.key_kind = static_cast<uint32_t>(token.kind);
        entry.order = static_cast<uint32_t>(token.order);
        entry.start_column = static_cast<uint32_t>(token.start_column);
        entry.length = static_cast<uint32_t>(token.length);
        entry.target_item = static_cast<uint32_t>(token.target_item);
        entry.source_item = static_cast<uint32_t>(token.source_item);
        entry.to_end = static_cast<uint8_t>(token.to_end);
        // One byte is stored: the first of the token's separator.
        entry.separator = static_cast<uint8_t>(token.separator[0]);
        entries_.push_back(std::move(entry));
        return RULE_OK;
    }

    // Applies a token that has passed CheckStructure. A section line closes the previous section
    // and opens a new one, a pattern line completes the section's head, and other tokens become
    // entries.
    int Build(const LINETOKEN& token, const std::string& lineno) {
        if (!token.section.empty()) {
            // Must come before alloc_filterhdr, which overwrites the line number, pattern and
            // entries that this block is made from.
            if (!FlushBlock()) {
                RuleMessage(kMsgWriteTemp, temp_path_.c_str(), CommandLineOf(info_));
                RuleTrace(info_, 1, kName, kBlockWrite);
                return RULE_WRITE_FAILED;
            }
            ClearRememberedSeparator();
            // Variables saved by the previous section must not be visible to the lines of the new
            // one.
            reset_savevariable(info_, vars_);
            alloc_filterhdr(line_count_);
            in_section_ = true;
            has_pattern_ = false;
            section_lineno_ = lineno;
            return RULE_OK;
        }
        if (token.kind == RULE_KEY_PATTERN) {
            int added = add_filterptn(token);
            if (added != RULE_OK) {
                // Unlike a failed entry below, this code is returned in check mode too and ends
                // the file there.
                RuleTrace(info_, 1, kName, kAddPattern, CodeData(added));
                return added;
            }
            has_pattern_ = true;
            return RULE_OK;
        }
        int added = add_filterent(token, line_count_);
        if (added != RULE_OK) {
            RuleTrace(info_, 1, kName, kAddEntry, CodeData(added));
            return Writes() ? added : Fail(added);
        }
        return RULE_OK;
    }

    // Finishes the source. The order is fixed: last block, seek to the start, final header, flush
    // and close, and only then the rename, so that an incomplete file never takes the final name.
    int EndOfFile() {
        // Set only in check mode after an error; the section state is then out of date and could
        // yield a false report of a missing pattern.
        if (stop_)
            return RULE_OK;
        if (in_section_ && !has_pattern_) {
            RuleMessage(kMsgEmptySection, section_lineno_.c_str(), source_path_.c_str());
            // There is no offending line at the end of the file, so an empty line is echoed to
            // keep the message's usual two-line form.
            Echo("");
            RuleTrace(info_, 1, kInterline, kEndWithoutPattern);
            if (Writes())
                RuleTrace(info_, 1, kName, kEndWithoutPatternStop);
            return Fail(RULE_FORMAT_ERROR);
        }
        if (!Writes())
            return RULE_OK;
        if (!FlushBlock()) {
            RuleMessage(kMsgWriteTemp, temp_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kLastBlockWrite);
            return RULE_WRITE_FAILED;
        }
        if (std::fseek(temp_.file, 0, SEEK_SET) != 0) {
            // Saved first, because the message and trace calls may change errno.
            int error = errno;
            RuleMessage(kMsgReadTemp, temp_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kSeek, CodeData(error));
            return RULE_READ_FAILED;
        }
        bool written = WriteHeader();
        // The call stands left of "&&" here and in the next line so that flush and close are
        // carried out even after an earlier failure, while that failure is still kept in written.
        written = std::fflush(temp_.file) == 0 && written;
        written = temp_.Close() && written;
        source_.Close();
        if (!written) {
            RuleMessage(kMsgWriteTemp, temp_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kHeaderRewrite);
            return RULE_WRITE_FAILED;
        }
        // Renamed over the older compiled file in one step: no moment without a rule.
        if (RenameRetry(temp_path_.c_str(), final_path_.c_str()) != 0) {
            RuleMessage(kMsgWriteTemp, final_path_.c_str(), CommandLineOf(info_));
            RuleTrace(info_, 1, kName, kRename, final_path_);
            return RULE_WRITE_FAILED;
        }
        // Printed only after the rename succeeded, so a name on standard output means its rule is
        // in place. The name keeps the source's case although the file name is lower-cased.
        if (mode_ == RULE_MODE_REGISTER) {
            std::string name(BaseName(listed_));
            std::fprintf(stdout, "%s\n", name.c_str());
            std::fflush(stdout);
        }
        return RULE_OK;
    }

    CMDINFO* info_;
    SAVEVAR* vars_;
    int mode_;
    const char* listed_;
    std::string source_path_, temp_path_, final_path_;
    FileCloser source_, temp_;
    uint32_t line_count_ = 0;
    // Starts at the header size and grows by each block written, so a source without blocks yields
    // a length of just the header.
    uint32_t file_length_ = kBinRuleHeaderSize;
    uint32_t block_count_ = 0;
    bool in_section_ = false;
    bool has_pattern_ = false;
    // Check mode only: an error was found, and the remaining lines are merely parsed.
    bool stop_ = false;
    int first_error_ = RULE_OK;
    // Line number of the open "[Filter]" line as text, ready for the message about an empty
    // section.
    std::string section_lineno_;
    uint32_t block_line_ = 0;
    std::string pattern_;
    std::vector<FILTERENT> entries_;
};

// The prefix has 10 bytes and the extension 4, so lengths 15 to 94 pass: "qvezrrule_.bin" with 14
// is refused, and 80 bytes in the middle are the most. The length test also keeps the extension
// pointer below inside the name.
bool HasRuleName(const char* name, const char* extension) {
    size_t length = std::strlen(name);
    size_t prefix = std::strlen(RULE_PREFIX);
    if (length <= prefix + RULE_EXTENSION_LENGTH || length > prefix + RULE_EXTENSION_LENGTH + RULE_NAME_MAX) {
        return false;
    }
    return IsAsciiString(name) == 1 && SCstrStrnicmp(name, RULE_PREFIX, prefix) == 0 &&
           SCstrStrnicmp(name + length - RULE_EXTENSION_LENGTH, extension, RULE_EXTENSION_LENGTH) == 0;
}

struct DirCloser {
    AR_DIR* dir;
    ~DirCloser() {
        if (dir != nullptr)
            AR_closedir(dir);
    }
};

} // namespace

// The bytes are collected one by one, so a line may be of any length that memory allows;
// RULE_LINE_GROWTH is only the first reservation. Bad allocations become a result code instead of
// leaving the function.
int read_ruleline(std::string* line, FILE* file) {
    if (line == nullptr || file == nullptr)
        return RULE_READ_FAILED;
    line->clear();
    try {
        line->reserve(RULE_LINE_GROWTH);
        int c;
        bool any = false;
        while ((c = std::getc(file)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            line->push_back(static_cast<char>(c));
        }
        // Tested before the end of the file, so a line cut off by a read error is not passed on as
        // a last line.
        if (std::ferror(file))
            return RULE_READ_FAILED;
        // Tells the end of the file from an empty line: a lone LF sets any and returns 0 with an
        // empty string.
        if (!any)
            return RULE_NOTHING;
    } catch (const std::bad_alloc&) {
        return RULE_NO_MEMORY;
    }
    // Removes one CR at most, also from a last line without LF: "a\r\r\n" becomes "a\r".
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return RULE_OK;
}

// For "x/qvezrrule_App.ini" register mode gives "<data>/rule/qvezrrule_app.bin"; other modes give
// "<var>/tmp/qvezrrule_App.bin". A null argument gives an empty string.
std::string CompiledRulePath(const CMDINFO* info, const char* source, int mode) {
    if (info == nullptr || source == nullptr)
        return {};
    std::string name(BaseName(source));
    if (mode == RULE_MODE_REGISTER) {
        SCstrTolower(name.data());
        return std::string(info->datapath) + "/" + RULE_FOLDER + "/" + WithoutExtension(name) + RULE_BINARY_EXTENSION;
    }
    return std::string(info->varpath) + "/" + RULE_TEST_FOLDER + "/" + WithoutExtension(name) + RULE_BINARY_EXTENSION;
}

void free_rulelist(RULELIST** list) {
    if (list == nullptr)
        return;
    for (RULELIST* node = *list; node != nullptr;) {
        // Read before the node is freed, as the link lies inside it.
        RULELIST* next = node->next;
        AR_opfree(node);
        node = next;
    }
    *list = nullptr;
}

int get_rulelist(CMDINFO* info, int which, int as_ini, RULELIST** list) {
    if (info == nullptr || list == nullptr) {
        RuleTrace(info, 1, kListName, info == nullptr ? 10029 : 10089);
        return RULE_NO_ARGUMENT;
    }
    RuleTrace(info, 3, kListName, kTraceEntry);
    bool sources = which == RULE_LIST_SOURCES;
    std::string folder = std::string(sources ? info->etcpath : info->datapath) + "/" + RULE_FOLDER;
    const char* extension = sources ? RULE_SOURCE_EXTENSION : RULE_BINARY_EXTENSION;
    DirCloser dir{AR_opendir(folder.c_str())};
    auto unreadable = [&] {
        RuleMessage(kMsgReadDir, folder.c_str());
        RuleTrace(info, 1, kListName, 10109, folder);
        return RULE_READ_FAILED;
    };
    if (dir.dir == nullptr)
        return unreadable();
    // Finds the link that ends the chain the caller passed in; *list must therefore be null or a
    // valid chain, never uninitialized.
    RULELIST** tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    bool first = true;
    for (const char* name; (name = AR_readdir(dir.dir)) != nullptr; first = false) {
        if (!HasRuleName(name, extension))
            continue;
        // The node has to come zeroed, because its next ends the chain until another name is
        // appended.
        RULELIST* node = static_cast<RULELIST*>(AR_opcalloc(1, sizeof(RULELIST)));
        if (node == nullptr) {
            RuleMessage(kMsgNoMemory, CommandLineOf(info));
            RuleTrace(info, 1, kListName, 10209);
            // Frees the whole chain, including nodes the caller had in it before the call.
            free_rulelist(list);
            return RULE_NO_MEMORY;
        }
        std::snprintf(node->name, sizeof node->name, "%s", name);
        // HasRuleName limits names to 94 bytes, so the copy was not shortened and the offset from
        // name fits it. Four bytes replace four, and the NUL stays: "QVEZRRULE_B.BIN" becomes
        // "QVEZRRULE_B.ini".
        if (as_ini == 1)
            std::memcpy(node->name + std::strlen(name) - RULE_EXTENSION_LENGTH, ".ini", RULE_EXTENSION_LENGTH);
        *tail = node;
        tail = &node->next;
    }
    // Here first means that the folder returned no name at all, not even an unsuitable one. Only
    // then does the name of the last failed call decide between an empty listing and an unreadable
    // folder.
    if (first && std::strcmp(arerr_libname_func(), "FindFirstFile") == 0)
        return unreadable();
    RuleTrace(info, 3, kListName, kTraceEnd);
    return RULE_OK;
}

int conv_txtrule(CMDINFO* info, RULELIST* files, int mode) {
    if (info == nullptr)
        return RULE_NO_ARGUMENT;
    RuleTrace(info, 3, kName, kTraceEntry);
    // Stands before the item definitions are read, so an empty run succeeds even when they are
    // missing.
    if (files == nullptr)
        return RULE_OK;
    if (mode != RULE_MODE_TEST && mode != RULE_MODE_REGISTER)
        mode = RULE_MODE_CHECK;
    SAVEVAR* vars = nullptr;
    int read = get_savevariable(info, &vars);
    if (read != ITEMDEF_OK) {
        RuleTrace(info, 1, kName, kVariablesFailed, std::string(reinterpret_cast<const char*>(&read), sizeof read));
        return read;
    }
    int first_error = RULE_OK;
    for (RULELIST* file = files; file != nullptr; file = file->next) {
        int result = RULE_INTERNAL;
        try {
            // The compiler is a temporary, so its streams are closed before the next file begins.
            result = FileCompiler(info, vars, mode, file->name).Run();
        } catch (const std::bad_alloc&) {
            // A shortage of memory costs this file only; the loop goes on with the next one.
            RuleMessage(kMsgNoMemory, CommandLineOf(info));
            result = RULE_NO_MEMORY;
        }
        if (first_error == RULE_OK)
            first_error = result;
    }
    free_savevariable(&vars);
    RuleTrace(info, 3, kName, kTraceEnd);
    return first_error;
}
