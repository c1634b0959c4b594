// The summary-report files made from the engine's temporaries: the layout the comment command
// relies on (tests/data/summaryreport), the pieces, the character sets, the escaping, and the
// failures with their clean-up.
#include "reportfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "code_page.h"
#include "ezr_msgdb.h"
#include "reportput_test_support.h"
#include "scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;
using qv::testing::ReadFile;

// CP932 texts of the tests.
const std::string kLogonTitle = "\x83\x8d\x83\x4f\x83\x49\x83\x93\x8f\x57\x8c\x76"; // ログオン集計
const std::string kFixturePath = "/var/opt/qvezr/var/user/report/logon_20261216.html";
const std::string kCmdline = "qvezrreportput -O BOTH daily r";

// The temporaries a report's writing leaves beside `final_path`: names "<final name>.<12 hex
// digits>.tmp" in its folder.
std::vector<std::string> PartsBeside(const std::string& final_path) {
    const fs::path final_name(final_path);
    const std::string prefix = final_name.filename().string() + ".", suffix = ".tmp";
    constexpr size_t kDigits = 12;
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(final_name.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + kDigits + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), kDigits);
        if (digits.find_first_not_of("0123456789abcdef") == std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

std::string Utf8(const std::string& cp932) {
    return qv::platform::ConvertText(cp932, "CP932", "UTF-8").value_or("(not CP932)");
}

class ReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AR_setlabel("AP:qvezrreportput");
        AR_setdb(ezr_msgdb);
        std::memset(&info_, 0, sizeof info_);
        info_.cmdline = cmdline_;
        ASSERT_EQ(ReadReportTexts(&info_, dir_.Path("none.ini").c_str(), &texts_.settings), 0);
        texts_.title = kLogonTitle;
        texts_.request_time = "2026/12/01 09:30:00";
        texts_.execution_time = "2026/12/16 08:00:05";
        texts_.from = "2026/11/01";
        texts_.to = "2026/11/30";
        texts_.has_period = true;
    }
    std::string Path(const std::string& name) const { return dir_.Path(name); }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The HTML copy of `page` as the final file's bytes; the temporary must be gone.
    std::string Html(const std::string& page) {
        Write(Path("r.html.tmp"), page);
        EXPECT_EQ(WriteHtmlReport(&info_, Path("r.html"), Path("r.html.tmp"), nullptr, texts_), 0);
        EXPECT_FALSE(fs::exists(Path("r.html.tmp")));
        EXPECT_TRUE(PartsBeside(Path("r.html")).empty());
        return ReadFile(Path("r.html"));
    }
    std::string Error(const std::string& path) const {
        return "AP:qvezrreportput: Error: 3302:Failed to write the summary report file. File=" + path +
               ", command line=" + kCmdline + "\n";
    }

    qv::testing::TempDir dir_;
    char cmdline_[64] = "qvezrreportput -O BOTH daily r";
    CMDINFO info_;
    ReportFileTexts texts_;
};

TEST_F(ReportFilesTest, EnginePageBecomesTheReportTheCommentCommandReads) {
    const std::string page = ReadFile(QV_SUMMARY_REPORT_DIR "/engine_page.html");
    std::string expected = ReadFile(QV_SUMMARY_REPORT_DIR "/report.html");
    ASSERT_FALSE(page.empty());
    const std::string title = "<TITLE>" + kFixturePath + "</TITLE>\n";
    ASSERT_NE(expected.find(title), std::string::npos);
    expected.replace(expected.find(title), title.size(), "<TITLE>" + Path("r.html") + "</TITLE>\n");
    const std::string report = Html(page);
    EXPECT_EQ(report, expected);

    // The heading block, as the reader sees its texts.
    const std::string heading[] = {
        "<BODY BGCOLOR=WHITE>\r\n",
        "<H1 align=center>点検レポート</H1>\n",
        "<DIV align=right>\n<TABLE cellSpacing=0 cellPadding=1 border=1 width=175>\n<TR>\n",
        "<TD width=80><P align=center>承認</P></TD>\n",
        "<TD width=80><P align=center>担当者</P></TD>\n</TR>\n<TR height=80>\n",
        "<TD><P align=center>&nbsp;</P></TD>\n",
        "<TD><P align=center style=word-break:break-all><担当者名></P></TD>\n</TR>\n</TABLE><BR>\n</DIV>\n",
        "<div align=\"left\" style=\"margin: 40px\">点検結果を以下に報告いたします。</div><BR>\n",
        "<div align=\"center\">記</div><BR>\n",
        "<ol type=\"1\"><li>集計情報</li>\n",
        "<div align=\"left\">集計内容 ： ログオン集計(2026/12/01 09:30:00版)</div>\n",
        "<div align=\"left\">実行日時 ： 2026/12/16 08:00:05</div>\n",
        "<div align=\"left\">集計期間 ： 2026/11/01～2026/11/30</div><BR>\n",
        "<li>点検結果</li>\n",
        "<div align=\"left\"><nobr><点検コメント></nobr></div><BR>\n",
        "<li>集計結果</li></ol>\n<P>\r\n",
    };
    std::string joined;
    for (const std::string& line : heading)
        joined += line;
    EXPECT_NE(Utf8(report).find(joined), std::string::npos) << Utf8(report);
    const std::string closing = "</HTML><div align=\"right\" style=\"margin: 40px\">以上</div><BR>\n";
    EXPECT_EQ(Utf8(report).substr(Utf8(report).size() - closing.size()), closing);
}

TEST_F(ReportFilesTest, LinesAreTestedAtTheStartOfEachPiece) {
    const std::string long_start(RPTPUT_PIECE_MAX, 'a');
    struct Case {
        const char* name;
        std::string page;
        std::string expected_start;
        bool heading;
    } const cases[] = {
        // A title line's second piece that begins with "<TITLE>" is replaced too.
        {"LaterPiece", long_start + "<TITLE>x</TITLE>\r\n", long_start + "<TITLE>" + Path("r.html") + "</TITLE>\n",
         false},
        // "<BODY " in the middle of a piece is no body line; one without the blank neither.
        {"NotAtStart", " <BODY x>\n<BODY>\n", " <BODY x>\n<BODY>\n", false},
        {"BodyLine", "<BODY >\n", "<BODY >\n<H1 align=center>", true},
        {"Empty", "", "", false},
    };
    for (const Case& c : cases) {
        const std::string report = Html(c.page);
        EXPECT_EQ(report.substr(0, c.expected_start.size()), c.expected_start) << c.name;
        EXPECT_EQ(report.find("<H1 ") != std::string::npos, c.heading) << c.name;
        const std::string closing = "<div align=\"right\" style=\"margin: 40px\">\x88\xc8\x8f\xe3</div><BR>\n";
        EXPECT_EQ(report.substr(report.size() - closing.size()), closing) << c.name;
    }
}

// Every value the heading block takes (the report title, and the Report, UserName and Result texts
// of qvezrreportput.ini) and the final path in the page title go through the HTML writer's escape:
// markup characters as entities, a lead byte kept only with its trail byte (a lead byte before "<"
// becomes the replacement "?", and the "<" is escaped on its own), well-formed characters as they
// are. Without a period the report says so.
TEST_F(ReportFilesTest, ValuesAndTheTitlePathAreEscapedAndNoPeriodIsSaid) {
    struct Case {
        const char* name;
        std::string report, user_name, result, title;
        std::vector<std::string> expected; // CP932 lines of the report
    } const cases[] = {
        {"Markup", "<i>R&amp;D</i>", "<&\">", "a <b>", "a<b>&\"c",
         {"<H1 align=center>&lt;i&gt;R&amp;amp;D&lt;/i&gt;</H1>\n",
          "<TD width=80><P align=center>&lt;&amp;&quot;&gt;</P></TD>\n",
          "<div align=\"left\" style=\"margin: 40px\">a &lt;b&gt;</div><BR>\n",
          "\x8f\x57\x8c\x76\x93\xe0\x97\x65 \x81\x46 a&lt;b&gt;&amp;&quot;c(2026/12/01 09:30:00\x94\xc5)</div>\n"}},
        {"LeadBytes", "\x81<img src=x onerror=alert(1)>", "\x81\"x", "\x83\x8d\x81<svg onload=y>", "t\x81",
         {"<H1 align=center>?&lt;img src=x onerror=alert(1)&gt;</H1>\n",
          "<TD width=80><P align=center>?&quot;x</P></TD>\n",
          "<div align=\"left\" style=\"margin: 40px\">\x83\x8d?&lt;svg onload=y&gt;</div><BR>\n",
          "\x8f\x57\x8c\x76\x93\xe0\x97\x65 \x81\x46 t?(2026/12/01 09:30:00\x94\xc5)</div>\n"}},
    };
    for (const Case& c : cases) {
        // The texts as the administrator writes them into the file.
        Write(Path("qvezrreportput.ini"), "[REPORTTEXT]\r\nReport=" + c.report + "\r\nUserName=" + c.user_name +
                                              "\r\nResult=" + c.result + "\r\n");
        ASSERT_EQ(ReadReportTexts(&info_, Path("qvezrreportput.ini").c_str(), &texts_.settings), 0) << c.name;
        texts_.title = c.title;
        texts_.has_period = false;
        const std::string report = Html("<BODY x>\n");
        for (const std::string& line : c.expected)
            EXPECT_NE(report.find(line), std::string::npos) << c.name << ": " << line << "\n" << report;
        EXPECT_NE(report.find("<div align=\"left\">\x8f\x57\x8c\x76\x8a\xfa\x8a\xd4 \x81\x46 " RPTPUT_NO_PERIOD
                              "</div><BR>\n"),
                  std::string::npos)
            << c.name;
    }
    // A report folder whose name holds "<" reaches the page title escaped.
    fs::create_directory(Path("x<"));
    Write(Path("x</r.html.tmp"), "<TITLE>old</TITLE>\r\n");
    ASSERT_EQ(WriteHtmlReport(&info_, Path("x</r.html"), Path("x</r.html.tmp"), nullptr, texts_), 0);
    const std::string page = ReadFile(Path("x</r.html"));
    EXPECT_EQ(page.substr(0, page.find('\n') + 1), "<TITLE>" + Path("x&lt;/r.html") + "</TITLE>\n");
}

TEST_F(ReportFilesTest, UtfEightPageGetsItsInsertedTextsInUtfEight) {
    const std::string head = "<HTML>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\">\r\n";
    const std::string report = Html(head + "<BODY x>\r\n\xe5\xb1\xb1</HTML>");
    EXPECT_NE(report.find("<H1 align=center>点検レポート</H1>\n"), std::string::npos) << report;
    EXPECT_NE(report.find("集計内容 ： ログオン集計(2026/12/01 09:30:00版)"), std::string::npos);
    EXPECT_NE(report.find("<BODY x>\r\n"), std::string::npos);
    EXPECT_NE(report.find("\xe5\xb1\xb1</HTML><div align=\"right\" style=\"margin: 40px\">以上</div><BR>\n"),
              std::string::npos);
    // The Shift_JIS page keeps every byte of the Part's CP932 texts.
    EXPECT_NE(Html("<BODY x>\n").find("<H1 align=center>\x93\x5f\x8c\x9f\x83\x8c\x83\x7c\x81\x5b\x83\x67</H1>\n"),
              std::string::npos);
}

TEST_F(ReportFilesTest, CsvGetsThreeQuotedLinesAndAnEmptyOneWithInnerQuotesDoubled) {
    texts_.title = "say \"hi\"";
    const std::string engine = "\"a\",\"b\"\r\n1,2\r\n";
    Write(Path("r.csv.tmp"), engine);
    ASSERT_EQ(WriteCsvReport(&info_, Path("r.csv"), Path("r.csv.tmp"), texts_), 0);
    EXPECT_FALSE(fs::exists(Path("r.csv.tmp")));
    EXPECT_EQ(Utf8(ReadFile(Path("r.csv"))), "\"say \"\"hi\"\"(2026/12/01 09:30:00版)\"\r\n"
                                             "\"実行日時 ： 2026/12/16 08:00:05\"\r\n"
                                             "\"集計期間 ： 2026/11/01～2026/11/30\"\r\n\r\n" +
                                                 engine);
    texts_.has_period = false;
    Write(Path("r.csv.tmp"), "");
    ASSERT_EQ(WriteCsvReport(&info_, Path("r.csv"), Path("r.csv.tmp"), texts_), 0);
    EXPECT_NE(Utf8(ReadFile(Path("r.csv"))).find("\"集計期間 ： 指定なし\"\r\n\r\n"), std::string::npos);
}

TEST_F(ReportFilesTest, FailuresReportTheFinalFileAndCleanUp) {
    const std::string html = Path("r.html"), html_tmp = Path("r.html.tmp");
    const std::string csv = Path("r.csv"), csv_tmp = Path("r.csv.tmp");
    struct Case {
        const char* name;
        bool html_phase;
        bool temporary;       // the phase's temporary exists
        bool folder_at_name;  // a folder stands at the final name (and stays)
        bool no_folder;       // the final file's folder does not exist
    } const cases[] = {
        {"HtmlTemporaryMissing", true, false, false, false}, {"HtmlNotCreated", true, true, false, true},
        {"HtmlFolderAtTheName", true, true, true, false},    {"CsvTemporaryMissing", false, false, false, false},
        {"CsvNotCreated", false, true, false, true},         {"CsvFolderAtTheName", false, true, true, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(html);
        fs::remove_all(csv);
        Write(csv_tmp, "1,2\r\n");
        if (c.html_phase && c.temporary)
            Write(html_tmp, "<BODY x>\n" + std::string(100000, 'x'));
        const std::string& final_path = c.html_phase ? html : csv;
        const std::string target =
            c.no_folder ? Path("missing/") + fs::path(final_path).filename().string() : final_path;
        if (c.folder_at_name) {
            fs::create_directories(target);
            Write(target + "/kept", "kept");
        }
        if (!c.temporary)
            fs::remove(c.html_phase ? html_tmp : csv_tmp);
        ::testing::internal::CaptureStderr();
        const int rc = c.html_phase ? WriteHtmlReport(&info_, target, html_tmp, &csv_tmp, texts_)
                                    : WriteCsvReport(&info_, target, csv_tmp, texts_);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), Error(target)) << c.name;
        EXPECT_EQ(rc, RPTPUT_FAILED) << c.name;
        EXPECT_FALSE(fs::exists(html_tmp)) << c.name;
        EXPECT_FALSE(fs::exists(csv_tmp)) << c.name;
        EXPECT_TRUE(PartsBeside(target).empty()) << c.name;
        if (c.folder_at_name) {
            EXPECT_EQ(ReadFile(target + "/kept"), "kept") << c.name << ": the folder is left alone";
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.name;
        }
    }
}

// The part beside a report is created, never opened, under a fresh name: whatever stands beside the
// report (a link to a file outside or to nothing, a file left by a run that was killed) is neither
// written through nor in the way, and a link at the final name is replaced, not followed.
TEST_F(ReportFilesTest, WhatStandsBesideTheReportIsNeitherWrittenNorInTheWay) {
    const std::string html = Path("r.html"), html_tmp = Path("r.html.tmp");
    const std::string csv = Path("r.csv"), csv_tmp = Path("r.csv.tmp");
    const std::string outside = Path("outside.txt"), nowhere = Path("nowhere.txt");
    enum Planted { kLink, kDanglingLink, kFile };
    struct Case {
        const char* name;
        const char* at; // appended to the final name; "" is the final name itself
        Planted planted;
    } const cases[] = {
        {"LinkAtTheFinalName", "", kLink},
        {"DanglingLinkAtTheFinalName", "", kDanglingLink},
        {"LinkAtAnOldPartName", ".part", kLink},
        {"FileLeftAtAnOldPartName", ".part", kFile},
        {"LinkAtATemporaryName", ".0123456789ab.tmp", kLink},
        {"FileLeftAtATemporaryName", ".0123456789ab.tmp", kFile},
    };
    for (const bool html_phase : {true, false}) {
        for (const Case& c : cases) {
            const std::string name = std::string(html_phase ? "Html" : "Csv") + c.name;
            const std::string& target = html_phase ? html : csv;
            const std::string planted = target + c.at;
            Write(outside, "outside");
            Write(csv_tmp, "1,2\r\n");
            if (html_phase)
                Write(html_tmp, "<BODY x>\n");
            if (c.planted == kLink)
                fs::create_symlink(outside, planted);
            else if (c.planted == kDanglingLink)
                fs::create_symlink(nowhere, planted);
            else
                Write(planted, "someone else's");
            const std::vector<std::string> before = PartsBeside(target);
            const int rc = html_phase ? WriteHtmlReport(&info_, target, html_tmp, &csv_tmp, texts_)
                                      : WriteCsvReport(&info_, target, csv_tmp, texts_);
            EXPECT_EQ(rc, 0) << name;
            EXPECT_EQ(ReadFile(outside), "outside") << name;
            EXPECT_FALSE(fs::exists(nowhere)) << name;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << name << ": the report is a file of its own";
            EXPECT_NE(ReadFile(target).find(html_phase ? "<BODY" : "1,2"), std::string::npos) << name;
            if (*c.at != '\0') {
                EXPECT_EQ(fs::symlink_status(planted).type(),
                          c.planted == kFile ? fs::file_type::regular : fs::file_type::symlink)
                    << name << ": what stood beside stays";
                if (c.planted == kFile) {
                    EXPECT_EQ(ReadFile(planted), "someone else's") << name;
                }
            }
            EXPECT_EQ(PartsBeside(target), before) << name << ": no part of this run is left";
            EXPECT_FALSE(fs::exists(html_phase ? html_tmp : csv_tmp)) << name;
            fs::remove(planted);
            fs::remove(target);
            if (html_phase)
                fs::remove(csv);
        }
    }
}

// A report that cannot be written whole on a full disk is reported, and the earlier report of the
// same name stays byte for byte, with no part of the new one left beside it.
TEST_F(ReportFilesTest, AFullDiskLeavesTheEarlierReport) {
    qv::testing::SmallFolder full(Path("full"));
    if (!full.mounted())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    const std::string earlier = "<HTML>earlier report\r\n</HTML>";
    for (const bool html_phase : {true, false}) {
        const std::string name = html_phase ? "r.html" : "r.csv";
        const std::string target = full.path() + "/" + name;
        Write(target, earlier);
        const std::string temporary = Path(name + ".tmp");
        Write(temporary, html_phase ? "<BODY x>\n" + std::string(100000, 'x') : std::string(100000, '1') + "\r\n");
        const std::string csv_tmp = Path("r.csv.tmp");
        if (html_phase)
            Write(csv_tmp, "1,2\r\n");
        ASSERT_TRUE(full.Fill());
        ::testing::internal::CaptureStderr();
        const int rc = html_phase ? WriteHtmlReport(&info_, target, temporary, &csv_tmp, texts_)
                                  : WriteCsvReport(&info_, target, temporary, texts_);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), Error(target)) << name;
        EXPECT_EQ(rc, RPTPUT_FAILED) << name;
        EXPECT_EQ(ReadFile(target), earlier) << name;
        EXPECT_TRUE(PartsBeside(target).empty()) << name;
        EXPECT_FALSE(fs::exists(temporary)) << name;
        EXPECT_FALSE(fs::exists(csv_tmp)) << name;
        fs::remove(full.path() + "/filler");
    }
}

// With room again the new report replaces the earlier one whole.
TEST_F(ReportFilesTest, ANewReportReplacesTheEarlierOneWhole) {
    Write(Path("r.csv"), "earlier");
    Write(Path("r.csv.tmp"), "1,2\r\n");
    ASSERT_EQ(WriteCsvReport(&info_, Path("r.csv"), Path("r.csv.tmp"), texts_), 0);
    EXPECT_EQ(ReadFile(Path("r.csv")).substr(ReadFile(Path("r.csv")).size() - 5), "1,2\r\n");
    EXPECT_TRUE(PartsBeside(Path("r.csv")).empty());
    Write(Path("r.html"), "earlier");
    EXPECT_EQ(Html("<BODY x>\n").find("earlier"), std::string::npos);
}

} // namespace
