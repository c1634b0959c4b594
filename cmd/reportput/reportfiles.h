// The summary-report files: the engine's temporary HTML page and separated text become the final
// reports of qvezrreportput.
//
// The temporaries are read in pieces of at most RPTPUT_PIECE_MAX bytes, each ending after a line
// feed or at that size; every test of how a line begins looks at the start of a piece.
//
// HTML: a piece beginning "<TITLE>" becomes "<TITLE>" + final path + "</TITLE>\n"; after a piece
// beginning "<BODY " comes the heading block (the report heading, the approval box with the person
// placeholder, the lead sentence and the numbered summary with the comment placeholder, which the
// comment command fills later); every other piece is copied as it is, and "以上" closes the page
// right after its last byte. The inserted texts are CP932, converted to UTF-8 when the engine's
// page declares charset=UTF-8 before its body. The values among them (the report title, data of the
// request document; the Report, UserName and Result texts of [REPORTTEXT]; the final path in the
// title) go through the HTML writer's escape (output/html_escape.h), the one rule of the page, so
// that none of them opens markup; a well-formed text without markup characters reads as before.
//
// CSV: three quoted header lines (title with the request time, execution time, period; a double
// quote inside doubled), an empty line, then the engine's text unchanged.
//
// Each report is written under a fresh temporary name beside its own (created, never opened: nothing
// already standing beside it is written through or taken), flushed to the disk
// and renamed over the final name only when whole, so a report that cannot take the whole copy
// leaves an earlier report of that name as it was and is reported, never announced as done; the
// part is removed. Each failure prints 0x80000CE6 with the final path and cleans up as the phase
// requires (a failed removal leaves a level-1 trace record with errno).
#pragma once

#include <string>

#include "cmdframe.h"
#include "reportput.h"

#define RPTPUT_PIECE_MAX 1023

// "指定なし": the period of a request without a time control point, or an empty period text.
#define RPTPUT_NO_PERIOD "\x8e\x77\x92\xe8\x82\xc8\x82\xb5"

struct ReportFileTexts {
    std::string title;          // the document's report title
    std::string request_time;   // the request file's modification time
    std::string execution_time; // the local time before the run
    std::string from, to;       // the period texts; RPTPUT_NO_PERIOD when none
    bool has_period = false;    // a time control point gave the period
    ReportSettings settings;    // Report, UserName, Result
};

// The HTML report from its temporary; `csv_temporary` is null when no CSV is written. 0, or
// RPTPUT_FAILED after the message.
int WriteHtmlReport(CMDINFO* info, const std::string& html, const std::string& html_temporary,
                    const std::string* csv_temporary, const ReportFileTexts& texts);

// The CSV report from its temporary. 0, or RPTPUT_FAILED after the message.
int WriteCsvReport(CMDINFO* info, const std::string& csv, const std::string& csv_temporary,
                   const ReportFileTexts& texts);

// A CP932 value (the report title, a text of [REPORTTEXT]) through the HTML writer's escape: "&",
// "<", ">" and the double quote as entities, a lead byte kept only with its trail byte.
std::string EscapeReportText(const std::string& text);
// `text` with every double quote doubled.
std::string QuoteInner(const std::string& text);
