#include "reportfiles.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "cmdfile.h"
#include "code_page.h"
#include "file_beside.h"
#include "output/html_escape.h"
#include "sc_file.h"

namespace {

// Trace checkpoints of "main".
constexpr uint32_t kHtmlPhase = 10600;
constexpr uint32_t kHtmlTemporaryOpen = 10610;
constexpr uint32_t kHtmlCreate = 10620;
constexpr uint32_t kHtmlTemporaryRemove = 10630;
constexpr uint32_t kHtmlWrite = 10640;
constexpr uint32_t kHtmlRename = 10650;
constexpr uint32_t kCsvPhase = 10700;
constexpr uint32_t kCsvTemporaryOpen = 10710;
constexpr uint32_t kCsvCreate = 10720;
constexpr uint32_t kCsvTemporaryRemove = 10730;
constexpr uint32_t kCsvWrite = 10740;
constexpr uint32_t kCsvRename = 10750;

constexpr std::string_view kTitleStart = "<TITLE>";
constexpr std::string_view kBodyStart = "<BODY ";
constexpr std::string_view kCharsetUtf8 = "charset=utf-8";

// CP932 texts of the reports.
constexpr const char kApproval[] = "\x8f\xb3\x94\x46";                                             // 承認
constexpr const char kNote[] = "\x8b\x4c";                                                         // 記
constexpr const char kSummaryInfo[] = "\x8f\x57\x8c\x76\x8f\xee\x95\xf1";                          // 集計情報
constexpr const char kContents[] = "\x8f\x57\x8c\x76\x93\xe0\x97\x65 \x81\x46 ";                   // 集計内容 ：
constexpr const char kExecuted[] = "\x8e\xc0\x8d\x73\x93\xfa\x8e\x9e \x81\x46 ";                   // 実行日時 ：
constexpr const char kPeriod[] = "\x8f\x57\x8c\x76\x8a\xfa\x8a\xd4 \x81\x46 ";                     // 集計期間 ：
constexpr const char kTilde[] = "\x81\x60";                                                        // ～
constexpr const char kEdition[] = "\x94\xc5)";                                                     // 版)
constexpr const char kCheckResult[] = "\x93\x5f\x8c\x9f\x8c\x8b\x89\xca";                          // 点検結果
constexpr const char kSummaryResult[] = "\x8f\x57\x8c\x76\x8c\x8b\x89\xca";                        // 集計結果
constexpr const char kEnd[] = "\x88\xc8\x8f\xe3";                                                  // 以上
constexpr const char kPersonPlaceholder[] = "<\x92\x53\x93\x96\x8e\xd2\x96\xbc>";                  // <担当者名>
constexpr const char kCommentPlaceholder[] = "<\x93\x5f\x8c\x9f\x83\x52\x83\x81\x83\x93\x83\x67>"; // <点検コメント>

// A file of the copy; closed on destruction when still open.
struct File {
    FILE* fp = nullptr;
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }
    // False when the close reported a failure (an unwritten buffer among others).
    bool Close() {
        if (fp == nullptr)
            return true;
        const bool ok = std::fclose(fp) == 0;
        fp = nullptr;
        return ok;
    }
};

// A final report written beside its name, under a fresh temporary name of its own, and renamed over
// it only once whole, so that a report that cannot be written leaves an earlier one of the same name
// as it was. The part still there on destruction is removed; one left by a run that was killed
// neither blocks nor is taken by a later run.
class ReportFile {
public:
    explicit ReportFile(const std::string& path) : path_(path) {}
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile() {
        if (written_)
            Discard();
    }
    // False when the part cannot be created, or when a folder stands at the final name (the rename
    // would take that folder away). The part is created, never opened, so nothing already standing
    // beside the report (a link, another file) is written through.
    bool Create() {
        struct stat status;
        if (::stat(path_.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return false;
        const int fd = qv::platform::CreateBeside(path_, &part_, [](const std::string& name) {
            return SCwcopen(name.c_str(), qv::platform::NewFileFlags(), qv::platform::kNewFileMode);
        });
        if (fd < 0)
            return false;
        written_ = true;
        out_.fp = ::fdopen(fd, "wb");
        if (out_.fp == nullptr) {
            ::close(fd);
            Discard();
            return false;
        }
        return true;
    }
    FILE* fp() const { return out_.fp; }
    // Flushes the part to the disk and closes it; false when any of it did not reach the file.
    bool Finish() {
        const bool flushed = std::fflush(out_.fp) == 0 && ::fsync(::fileno(out_.fp)) == 0;
        return out_.Close() && flushed;
    }
    // Puts the finished part in the final name's place; false when it could not.
    bool Rename() {
        if (RenameRetry(part_.c_str(), path_.c_str()) != 0)
            return false;
        written_ = false;
        return true;
    }
    void Discard() {
        out_.Close();
        ::unlink(part_.c_str());
        written_ = false;
    }

private:
    std::string path_, part_;
    File out_;
    bool written_ = false; // the part exists
};

// The next piece of the temporary: up to RPTPUT_PIECE_MAX bytes, ending after a line feed; false
// at the end and after a read error (ferror).
bool NextPiece(FILE* fp, std::string* piece) {
    piece->clear();
    int c;
    while (piece->size() < RPTPUT_PIECE_MAX && (c = std::getc(fp)) != EOF) {
        piece->push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !piece->empty();
}

bool Put(FILE* fp, std::string_view bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
}

bool StartsWith(std::string_view piece, std::string_view start) {
    return piece.substr(0, start.size()) == start;
}

bool DeclaresUtf8(std::string_view piece) {
    for (size_t at = 0; at + kCharsetUtf8.size() <= piece.size(); ++at)
        if (strncasecmp(piece.data() + at, kCharsetUtf8.data(), kCharsetUtf8.size()) == 0)
            return true;
    return false;
}

// Removes `path`; a failure leaves a trace record with `checkpoint` and errno. True when removed.
bool Remove(CMDINFO* info, const std::string& path, uint32_t checkpoint) {
    if (RemoveRetry(path.c_str()) == 0)
        return true;
    RptTrace(info, 1, "main", checkpoint, errno);
    return false;
}

// The failure of a phase: its message and trace record; then the removals of `removals` in order,
// stopping at the first that fails.
int Fail(CMDINFO* info, const std::string& report, uint32_t checkpoint,
         std::initializer_list<std::pair<const std::string*, uint32_t>> removals) {
    RptError(RPTPUT_MSG_WRITE_REPORT, report.c_str(), info->cmdline);
    RptTrace(info, 1, "main", checkpoint);
    for (const auto& [path, failed] : removals)
        if (path != nullptr && !Remove(info, *path, failed))
            break;
    return RPTPUT_FAILED;
}

// The heading block after the "<BODY " piece; `text` turns an inserted CP932 text into the page's
// character set, `value` escapes a value and then does the same.
template <class Text, class Value> std::string HeadingBlock(const ReportFileTexts& t, Text text, Value value) {
    const ReportSettings& s = t.settings;
    const std::string period = t.has_period ? t.from + kTilde + t.to : std::string(RPTPUT_NO_PERIOD);
    const std::string lines[] = {
        "<H1 align=center>" + value(s.report) + "</H1>",
        "<DIV align=right>",
        "<TABLE cellSpacing=0 cellPadding=1 border=1 width=175>",
        "<TR>",
        "<TD width=80><P align=center>" + text(kApproval) + "</P></TD>",
        "<TD width=80><P align=center>" + value(s.user_name) + "</P></TD>",
        "</TR>",
        "<TR height=80>",
        "<TD><P align=center>&nbsp;</P></TD>",
        "<TD><P align=center style=word-break:break-all>" + text(kPersonPlaceholder) + "</P></TD>",
        "</TR>",
        "</TABLE><BR>",
        "</DIV>",
        "<div align=\"left\" style=\"margin: 40px\">" + value(s.result) + "</div><BR>",
        "<div align=\"center\">" + text(kNote) + "</div><BR>",
        "<ol type=\"1\"><li>" + text(kSummaryInfo) + "</li>",
        "<div align=\"left\">" + text(kContents) + value(t.title) + text("(" + t.request_time + kEdition) + "</div>",
        "<div align=\"left\">" + text(kExecuted + t.execution_time) + "</div>",
        "<div align=\"left\">" + text(kPeriod + period) + "</div><BR>",
        "<li>" + text(kCheckResult) + "</li>",
        "<div align=\"left\"><nobr>" + text(kCommentPlaceholder) + "</nobr></div><BR>",
        "<li>" + text(kSummaryResult) + "</li></ol>",
    };
    std::string block;
    for (const std::string& line : lines)
        block += line + "\n";
    return block;
}

} // namespace

std::string EscapeReportText(const std::string& text) {
    return LumcEscapeHtmlText(text, false, false);
}

std::string QuoteInner(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out;
}

int WriteHtmlReport(CMDINFO* info, const std::string& html, const std::string& html_temporary,
                    const std::string* csv_temporary, const ReportFileTexts& texts) {
    RptTrace(info, 3, "main", kHtmlPhase);
    File in;
    ReportFile out(html);
    in.fp = SCfopen(html_temporary.c_str(), "rb");
    if (in.fp == nullptr)
        return Fail(info, html, kHtmlTemporaryOpen,
                    {{&html_temporary, kHtmlTemporaryOpen + 1}, {csv_temporary, kHtmlTemporaryOpen + 2}});
    if (!out.Create()) {
        in.Close();
        return Fail(info, html, kHtmlCreate, {{&html_temporary, kHtmlCreate + 1}, {csv_temporary, kHtmlCreate + 2}});
    }
    bool utf8 = false, in_body = false, ok = true;
    auto text = [&utf8](const std::string& cp932) {
        if (!utf8)
            return cp932;
        // A byte that is no CP932 text stays as it is rather than losing the line.
        std::optional<std::string> converted = qv::platform::ConvertText(cp932, "CP932", "UTF-8");
        return converted ? *converted : cp932;
    };
    // A value is escaped as the CP932 text it is, before it takes the page's character set.
    auto value = [&text](const std::string& cp932) { return text(EscapeReportText(cp932)); };
    std::string piece;
    while (ok && NextPiece(in.fp, &piece)) {
        if (!in_body && DeclaresUtf8(piece))
            utf8 = true;
        if (StartsWith(piece, kTitleStart)) {
            // The path is a name of the file system, in the page's code as it stands.
            ok = Put(out.fp(), std::string(kTitleStart) + LumcEscapeHtmlText(html, utf8, false) + "</TITLE>\n");
        } else if (StartsWith(piece, kBodyStart)) {
            in_body = true;
            ok = Put(out.fp(), piece) && Put(out.fp(), HeadingBlock(texts, text, value));
        } else {
            ok = Put(out.fp(), piece);
        }
    }
    const std::string closing = "<div align=\"right\" style=\"margin: 40px\">" + text(kEnd) + "</div><BR>\n";
    ok = ok && !std::ferror(in.fp) && Put(out.fp(), closing);
    in.Close();
    // A report that did not take the whole copy is no report: it goes with the temporaries, and an
    // earlier report of the name stays.
    if (!out.Finish() || !ok) {
        out.Discard();
        return Fail(info, html, kHtmlWrite, {{&html_temporary, kHtmlWrite + 1}, {csv_temporary, kHtmlWrite + 2}});
    }
    if (!out.Rename()) {
        out.Discard();
        return Fail(info, html, kHtmlRename, {{&html_temporary, kHtmlRename + 1}, {csv_temporary, kHtmlRename + 2}});
    }
    if (!Remove(info, html_temporary, kHtmlTemporaryRemove)) {
        RptError(RPTPUT_MSG_WRITE_REPORT, html.c_str(), info->cmdline);
        if (csv_temporary != nullptr)
            Remove(info, *csv_temporary, kHtmlTemporaryRemove + 5);
        return RPTPUT_FAILED;
    }
    return 0;
}

int WriteCsvReport(CMDINFO* info, const std::string& csv, const std::string& csv_temporary,
                   const ReportFileTexts& texts) {
    RptTrace(info, 3, "main", kCsvPhase);
    File in;
    ReportFile out(csv);
    in.fp = SCfopen(csv_temporary.c_str(), "rb");
    if (in.fp == nullptr)
        return Fail(info, csv, kCsvTemporaryOpen, {{&csv_temporary, kCsvTemporaryOpen + 1}});
    if (!out.Create()) {
        in.Close();
        return Fail(info, csv, kCsvCreate, {{&csv_temporary, kCsvCreate + 1}});
    }
    const std::string period = texts.has_period ? texts.from + kTilde + texts.to : std::string(RPTPUT_NO_PERIOD);
    // A double quote inside a text is doubled: left single it would end the field early.
    const std::string header = "\"" + QuoteInner(texts.title + "(" + texts.request_time + kEdition) + "\"\r\n" + "\"" +
                               QuoteInner(kExecuted + texts.execution_time) + "\"\r\n" + "\"" +
                               QuoteInner(kPeriod + period) + "\"\r\n\r\n";
    bool ok = Put(out.fp(), header);
    std::string piece;
    while (ok && NextPiece(in.fp, &piece))
        ok = Put(out.fp(), piece);
    ok = ok && !std::ferror(in.fp);
    in.Close();
    if (!out.Finish() || !ok) {
        out.Discard();
        return Fail(info, csv, kCsvWrite, {{&csv_temporary, kCsvWrite + 1}});
    }
    if (!out.Rename()) {
        out.Discard();
        return Fail(info, csv, kCsvRename, {{&csv_temporary, kCsvRename + 1}});
    }
    if (!Remove(info, csv_temporary, kCsvTemporaryRemove)) {
        RptError(RPTPUT_MSG_WRITE_REPORT, csv.c_str(), info->cmdline);
        return RPTPUT_FAILED;
    }
    return 0;
}
