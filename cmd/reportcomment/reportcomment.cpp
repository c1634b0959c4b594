#include "reportcomment.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "ar_fmt.h"
#include "cmdfile.h"
#include "cmdinterrupt.h"
#include "code_page.h"
#include "output/html_escape.h"
#include "sc_file.h"

namespace {

constexpr uint32_t kMsgBadOption = 0x800003F7;
constexpr uint32_t kMsgOptionCount = 0x800003F9;
constexpr uint32_t kMsgOptionTwice = 0x800003FB;
constexpr uint32_t kMsgOptionsExclusive = 0x800003FD;
constexpr uint32_t kMsgTooLong = 0x80000407;
constexpr uint32_t kMsgAdded = 0x00000D48;
constexpr uint32_t kMsgOutputExists = 0x80000D49;
constexpr uint32_t kMsgReadInput = 0x80000D4A;
constexpr uint32_t kMsgReadComment = 0x80000D4B;
constexpr uint32_t kMsgWriteOutput = 0x80000D4C;
constexpr uint32_t kMsgUsage = 0x80000DAB;

// Trace checkpoints of "CheckOption".
constexpr uint32_t kOptCount = 10010;
constexpr uint32_t kOptWord = 10110;
constexpr uint32_t kOptPersonTwice = 10120;
constexpr uint32_t kOptPersonLong = 10130;
constexpr uint32_t kOptCommentTwice = 10140;
constexpr uint32_t kOptCommentWithFile = 10150;
constexpr uint32_t kOptCommentLong = 10160;
constexpr uint32_t kOptFileTwice = 10170;
constexpr uint32_t kOptFileWithComment = 10180;
constexpr uint32_t kOptFileLong = 10190;
constexpr uint32_t kOptFileRelative = 10200;
constexpr uint32_t kOptLetter = 10210;
constexpr uint32_t kOptInputLong = 10220;
constexpr uint32_t kOptInputBad = 10230;
constexpr uint32_t kOptOutputLong = 10240;
constexpr uint32_t kOptOutputBad = 10250;
constexpr uint32_t kOptOutputExists = 10260;
constexpr uint32_t kOptFileName = 10270;
// Trace checkpoints of "main".
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kOptions = 10100;
constexpr uint32_t kOpenInput = 10200;
constexpr uint32_t kInputFailed = 10210;
constexpr uint32_t kCreateOutput = 10300;
constexpr uint32_t kOutputFailed = 10310;
constexpr uint32_t kCommentFailed = 10320;
constexpr uint32_t kPlaceFailed = 10400;
constexpr uint32_t kEnd = 99999;

constexpr const char kHtmlEnding[] = ".html";
constexpr std::string_view kCharsetUtf8 = "charset=utf-8";
constexpr const char kTemporaryEnding[] = ".tmp";
constexpr const char kTitle[] = "<TITLE>";
constexpr const char kLineBreak[] = "<BR>\n";

void Trace(const CMDINFO* info, int32_t level, const char* name, uint32_t checkpoint, int32_t data = 0) {
    if (info->trace != nullptr) {
        ALwritetrace(info->trace, level, CMD_TRACE_GROUP, name, checkpoint, level == 1 ? &data : nullptr,
                     level == 1 ? sizeof data : 0);
    }
}

template <typename... Inserts> void Error(uint32_t id, Inserts... inserts) {
    AR_pfmt(stderr, id, inserts..., static_cast<const char*>(nullptr));
}

// A refusal of CheckOption: its message, a level-1 trace record, RPTCMT_FAILED.
template <typename... Inserts> int Refuse(const CMDINFO* info, uint32_t checkpoint, uint32_t id, Inserts... inserts) {
    Error(id, inserts...);
    Trace(info, 1, "CheckOption", checkpoint);
    return RPTCMT_FAILED;
}

int RefuseLong(const CMDINFO* info, uint32_t checkpoint, const char* value, int max) {
    std::string limit = std::to_string(max), length = std::to_string(std::strlen(value));
    return Refuse(info, checkpoint, kMsgTooLong, value, limit.c_str(), length.c_str());
}

// The tests of either report path; 0 or the refusal.
int CheckReportPath(const CMDINFO* info, const char* path, uint32_t long_checkpoint, uint32_t bad_checkpoint) {
    size_t length = std::strlen(path);
    if (length > RPTCMT_PATH_MAX)
        return RefuseLong(info, long_checkpoint, path, RPTCMT_PATH_MAX);
    if (length < RPTCMT_PATH_MIN || IsAbsolutePath(path) == 0)
        return Refuse(info, bad_checkpoint, kMsgBadOption, path);
    return 0;
}

void Store(char* field, size_t size, const char* value) {
    std::snprintf(field, size, "%s", value);
}

// The temporary beside the output: ".html" replaced by ".tmp", else ".tmp" appended.
std::string TemporaryName(std::string_view output) {
    constexpr size_t kHtml = sizeof kHtmlEnding - 1;
    if (output.size() > kHtml && output.substr(output.size() - kHtml) == kHtmlEnding)
        output.remove_suffix(kHtml);
    return std::string(output) + kTemporaryEnding;
}

// A file another hand may have put at the name: opened without following a link and without
// waiting on a FIFO, and read only when it is a regular file of one link no longer than `limit`.
// The descriptor, or -1.
int OpenPlainFile(const char* path, off_t limit) {
    const int fd = SCwcopen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_size > limit) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a file in pieces of at most RPTCMT_PIECE_MAX bytes, each ending after a line feed or at
// that size; a read error is kept, never taken for the end of the file.
class PieceReader {
public:
    explicit PieceReader(int fd) : fd_(fd) {}
    ~PieceReader() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // True with the next piece; false at the end of the file or after a read error (failed()).
    bool Next(std::string& piece) {
        piece.clear();
        while (piece.size() < RPTCMT_PIECE_MAX) {
            if (at_ == filled_ && !Fill())
                break;
            const char* begin = buffer_ + at_;
            size_t take = std::min(filled_ - at_, RPTCMT_PIECE_MAX - piece.size());
            const void* line_feed = std::memchr(begin, '\n', take);
            if (line_feed != nullptr)
                take = static_cast<size_t>(static_cast<const char*>(line_feed) - begin) + 1;
            piece.append(begin, take);
            at_ += take;
            if (line_feed != nullptr)
                break;
        }
        return !piece.empty() && !failed_;
    }
    bool failed() const { return failed_; }

private:
    bool Fill() {
        at_ = filled_ = 0;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n >= 0) {
                filled_ = static_cast<size_t>(n);
                return n > 0;
            }
            if (errno != EINTR) {
                failed_ = true;
                return false;
            }
        }
    }

    int fd_;
    char buffer_[16384];
    size_t at_ = 0;
    size_t filled_ = 0;
    bool failed_ = false;
};

// The temporary output: created exclusively, written through a buffer; any failed write, sync or
// close marks it failed. Removed on destruction unless it was placed.
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::string path) : path_(std::move(path)) {}
    ~TemporaryOutput() {
        if (fd_ >= 0)
            ::close(fd_);
        if (created_ && !placed_)
            RemoveRetry(path_.c_str());
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // False when the temporary cannot be created, also when a file of its name exists already
    // (which is left alone).
    bool Create() {
        fd_ = SCwcopen(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0640);
        created_ = fd_ >= 0;
        return created_;
    }
    void Write(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= kFlushSize)
            Flush();
    }
    // True when every byte reached the file and the file was closed without error.
    bool Close() {
        Flush();
        if (!failed_ && ::fsync(fd_) != 0)
            failed_ = true;
        if (::close(fd_) != 0)
            failed_ = true;
        fd_ = -1;
        return !failed_;
    }
    bool failed() const { return failed_; }
    // Moves the closed temporary to `target` without replacing anything there: 0, or the errno
    // (EEXIST when a file of that name exists).
    int PlaceAt(const char* target) {
        int rc = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target, RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a new link fails on an existing name too.
            rc = ::link(path_.c_str(), target);
            if (rc == 0)
                ::unlink(path_.c_str());
        }
        if (rc != 0)
            return errno;
        placed_ = true;
        return 0;
    }

private:
    static constexpr size_t kFlushSize = 16384;
    void Flush() {
        for (size_t done = 0; !failed_ && done < buffer_.size();) {
            ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n == 0 || errno != EINTR)
                failed_ = true;
        }
        buffer_.clear();
    }

    std::string path_;
    std::string buffer_;
    int fd_ = -1;
    bool created_ = false;
    bool placed_ = false;
    bool failed_ = false;
};

// The text up to its NUL or `count` bytes, escaped by the page's code.
std::string Escaped(std::string_view text, size_t count, bool utf8) {
    const std::string source(text.substr(0, count));
    std::string destination(source.size() * 6 + 1, '\0');
    EscapeHtmlText(destination.data(), source.size(), source.c_str(), utf8);
    destination.resize(std::strlen(destination.c_str()));
    return destination;
}

bool DeclaresUtf8(std::string_view piece) {
    return std::search(piece.begin(), piece.end(), kCharsetUtf8.begin(), kCharsetUtf8.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != piece.end();
}

// The bytes at the end of `piece` that begin a character the piece does not hold whole: a piece
// ends at a fixed size, and such a character belongs with the next piece, not to the replacement.
size_t OpenCharacterTail(std::string_view piece, bool utf8) {
    if (piece.empty())
        return 0;
    if (!utf8) {
        // The last byte opens a character when it is a lead byte that no lead byte before it pairs.
        size_t at = 0;
        while (at < piece.size()) {
            const auto byte = static_cast<unsigned char>(piece[at]);
            const bool lead = qv::platform::IsDBCSLeadByteEx(qv::platform::kCodePageShiftJis, byte);
            if (lead && at + 1 == piece.size())
                return 1;
            at += lead ? 2 : 1;
        }
        return 0;
    }
    // UTF-8: the last lead byte within three bytes of the end whose sequence runs past it.
    for (size_t back = 1; back <= std::min<size_t>(3, piece.size()); ++back) {
        const auto byte = static_cast<unsigned char>(piece[piece.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

enum class CopyResult { kDone, kInputFailed, kCommentFailed, kOutputFailed };

// The comment file's pieces, escaped, at the comment placeholder; a comment file that is no
// regular file, or longer than RPTCMT_COMMENT_FILE_MAX, is refused.
CopyResult WriteCommentFile(const char* path, TemporaryOutput& output, bool utf8) {
    int fd = OpenPlainFile(path, RPTCMT_COMMENT_FILE_MAX);
    if (fd < 0)
        return CopyResult::kCommentFailed;
    PieceReader comment(fd);
    std::string piece, carried;
    size_t total = 0;
    while (comment.Next(piece)) {
        total += piece.size();
        if (total > RPTCMT_COMMENT_FILE_MAX)
            return CopyResult::kCommentFailed; // it grew while it was read
        if (CmdInterrupted())
            return CopyResult::kOutputFailed;
        std::string text = carried + piece;
        const size_t tail = piece.size() == RPTCMT_PIECE_MAX ? OpenCharacterTail(text, utf8) : 0;
        const std::string_view whole(text.data(), text.size() - tail);
        output.Write(Escaped(whole, whole.size(), utf8));
        carried = text.substr(whole.size());
        if (piece.size() < RPTCMT_PIECE_MAX)
            output.Write(kLineBreak);
    }
    if (!carried.empty())
        output.Write(Escaped(carried, carried.size(), utf8));
    return comment.failed() ? CopyResult::kCommentFailed : CopyResult::kDone;
}

// Copies the report into the temporary with the three replacements.
CopyResult CopyReport(const RPTCMTOPT& option, PieceReader& input, TemporaryOutput& output) {
    const std::string_view person_placeholder = RPTCMT_PERSON_PLACEHOLDER;
    const std::string_view comment_placeholder = RPTCMT_COMMENT_PLACEHOLDER;
    bool title_done = false, person_done = false, comment_done = false;
    // The texts put in are escaped by the page's code: UTF-8 when its head declares so.
    bool utf8 = false;
    std::string piece;
    while (input.Next(piece)) {
        if (CmdInterrupted())
            return CopyResult::kOutputFailed;
        const std::string_view text = piece;
        if (!person_done && !comment_done && DeclaresUtf8(text))
            utf8 = true;
        size_t at;
        if (!title_done && text.find(kTitle) != std::string_view::npos) {
            title_done = true;
            output.Write(std::string(kTitle) + LumcEscapeHtmlText(option.output, utf8, false) + "</TITLE>\n");
        } else if (!person_done && (at = text.find(person_placeholder)) != std::string_view::npos) {
            person_done = true;
            output.Write(text.substr(0, at));
            output.Write(Escaped(option.person, RPTCMT_PERSON_MAX, utf8));
            output.Write(text.substr(at + person_placeholder.size()));
        } else if (!comment_done && (at = text.find(comment_placeholder)) != std::string_view::npos) {
            comment_done = true;
            output.Write(text.substr(0, at));
            if (option.comment_file_given) {
                CopyResult result = WriteCommentFile(option.comment_file, output, utf8);
                if (result != CopyResult::kDone)
                    return result;
            } else {
                output.Write(Escaped(option.comment, RPTCMT_COMMENT_MAX, utf8));
            }
            output.Write(text.substr(at + comment_placeholder.size()));
        } else {
            output.Write(text);
        }
        if (output.failed())
            return CopyResult::kOutputFailed;
    }
    return input.failed() ? CopyResult::kInputFailed : CopyResult::kDone;
}

void Usage() {
    char text[AR_FMT_LINE_SIZE];
    if (AR_bfmt_nolabel(text, kMsgUsage, static_cast<const char*>(nullptr)) >= 0)
        AR_puts(stderr, text);
}

// A failure of the run after the options: its message, a level-1 trace record, RPTCMT_FAILED.
int Fail(const CMDINFO* info, uint32_t checkpoint, uint32_t id, const char* path, int32_t data = 0) {
    Error(id, path);
    Trace(info, 1, "main", checkpoint, data);
    return RPTCMT_FAILED;
}

} // namespace

size_t EscapeHtmlText(char* destination, size_t count, const char* source, bool utf8) {
    const size_t read = strnlen(source, count);
    const std::string escaped = LumcEscapeHtmlText(std::string_view(source, read), utf8, true);
    // Every byte becomes at most one entity of six bytes, or the one-byte replacement.
    std::memcpy(destination, escaped.data(), escaped.size());
    destination[escaped.size()] = '\0';
    return read;
}

int CheckOption(CMDINFO* info, int argc, char** argv, RPTCMTOPT* option) {
    std::memset(option, 0, sizeof *option);
    if (argc != RPTCMT_ARGC)
        return Refuse(info, kOptCount, kMsgOptionCount);
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] == '-') {
            if (std::strlen(word) != 2)
                return Refuse(info, kOptWord, kMsgBadOption, word);
            // The value is the next word; an option as the last word has none.
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            switch (word[1]) {
            case 'U':
                if (option->person_given)
                    return Refuse(info, kOptPersonTwice, kMsgOptionTwice, word);
                if (value == nullptr)
                    return Refuse(info, kOptWord, kMsgBadOption, word);
                if (std::strlen(value) > RPTCMT_PERSON_MAX)
                    return RefuseLong(info, kOptPersonLong, value, RPTCMT_PERSON_MAX);
                Store(option->person, sizeof option->person, value);
                option->person_given = 1;
                break;
            case 'C':
                if (option->comment_given)
                    return Refuse(info, kOptCommentTwice, kMsgOptionTwice, word);
                if (option->comment_file_given)
                    return Refuse(info, kOptCommentWithFile, kMsgOptionsExclusive, "-C", "-F");
                if (value == nullptr)
                    return Refuse(info, kOptWord, kMsgBadOption, word);
                if (std::strlen(value) > RPTCMT_COMMENT_MAX)
                    return RefuseLong(info, kOptCommentLong, value, RPTCMT_COMMENT_MAX);
                Store(option->comment, sizeof option->comment, value);
                option->comment_given = 1;
                break;
            case 'F':
                if (option->comment_file_given)
                    return Refuse(info, kOptFileTwice, kMsgOptionTwice, word);
                if (option->comment_given)
                    return Refuse(info, kOptFileWithComment, kMsgOptionsExclusive, "-C", "-F");
                if (value == nullptr)
                    return Refuse(info, kOptWord, kMsgBadOption, word);
                if (std::strlen(value) > RPTCMT_PATH_MAX)
                    return RefuseLong(info, kOptFileLong, value, RPTCMT_PATH_MAX);
                if (IsAbsolutePath(value) == 0)
                    return Refuse(info, kOptFileRelative, kMsgBadOption, value);
                Store(option->comment_file, sizeof option->comment_file, value);
                option->comment_file_given = 1;
                break;
            default:
                return Refuse(info, kOptLetter, kMsgBadOption, word);
            }
            ++i;
        } else if (i == argc - 2) {
            if (int rc = CheckReportPath(info, word, kOptInputLong, kOptInputBad); rc != 0)
                return rc;
            Store(option->input, sizeof option->input, word);
        } else if (i == argc - 1) {
            if (int rc = CheckReportPath(info, word, kOptOutputLong, kOptOutputBad); rc != 0)
                return rc;
            // Anything at the name, a dangling link too, counts as existing.
            struct stat status;
            if (::lstat(word, &status) == 0)
                return Refuse(info, kOptOutputExists, kMsgOutputExists, word);
            Store(option->output, sizeof option->output, word);
        } else {
            return Refuse(info, kOptFileName, kMsgBadOption, word);
        }
    }
    // Six words leave no other arrangement that passes the tests above; kept so that none can
    // reach the copy with a field missing.
    if (!option->person_given || option->comment_given == option->comment_file_given || option->input[0] == '\0' ||
        option->output[0] == '\0')
        return Refuse(info, kOptCount, kMsgOptionCount);
    Trace(info, 3, "CheckOption", kEnd);
    return 0;
}

int RunReportComment(CMDINFO* info) {
    Trace(info, 3, "main", kEntry);
    RPTCMTOPT option;
    if (CheckOption(info, info->argc, info->argv, &option) != 0) {
        Usage();
        Trace(info, 1, "main", kOptions);
        return RPTCMT_FAILED;
    }

    // SIGINT and SIGTERM are looked at between pieces: the run then ends as a failed write does.
    CmdCatchInterrupts();
    Trace(info, 3, "main", kOpenInput);
    int input_fd = SCwcopen(option.input, O_RDONLY, 0);
    if (input_fd < 0)
        return Fail(info, kInputFailed, kMsgReadInput, option.input);
    PieceReader input(input_fd);

    Trace(info, 3, "main", kCreateOutput);
    TemporaryOutput output(TemporaryName(option.output));
    if (!output.Create())
        return Fail(info, kOutputFailed, kMsgWriteOutput, option.output);
    switch (CopyReport(option, input, output)) {
    case CopyResult::kDone:
        break;
    case CopyResult::kInputFailed:
        return Fail(info, kInputFailed, kMsgReadInput, option.input);
    case CopyResult::kCommentFailed:
        return Fail(info, kCommentFailed, kMsgReadComment, option.comment_file);
    case CopyResult::kOutputFailed:
        return Fail(info, kOutputFailed, kMsgWriteOutput, option.output);
    }
    if (!output.Close() || CmdInterrupted())
        return Fail(info, kOutputFailed, kMsgWriteOutput, option.output);
    if (int error = output.PlaceAt(option.output); error != 0) {
        // A file that appeared at the output path since the options were checked stays as it is.
        if (error == EEXIST)
            return Fail(info, kPlaceFailed, kMsgOutputExists, option.output, error);
        return Fail(info, kPlaceFailed, kMsgWriteOutput, option.output, error);
    }
    AR_pfmt(stdout, kMsgAdded, option.output, static_cast<const char*>(nullptr));
    Trace(info, 3, "main", kEnd);
    return 0;
}
