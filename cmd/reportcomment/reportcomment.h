// The summary-report comment command qvezrreportcomment: a reviewer completes an HTML summary
// report of qvezrreportput by copying it into a new file that holds the person in charge in the
// approval box, the check comment in the summary list and the new file's path in the page title.
//
//   qvezrreportcomment -U Username {-C "check comment" | -F CommentFile} InputReport OutputReport
//
// The report is read in pieces of at most RPTCMT_PIECE_MAX bytes, each ending after a line feed or
// at that size (the pieces its writer made). Each replacement is made once, at its first
// occurrence, and a piece takes part in at most one of them, tested in this order:
//   - the first piece holding "<TITLE>" becomes "<TITLE>" + output path + "</TITLE>\n";
//   - in the first piece holding the person placeholder, the placeholder becomes the escaped name;
//   - in the first piece holding the comment placeholder, the placeholder becomes the escaped
//     comment, or every piece of the comment file escaped, each piece shorter than
//     RPTCMT_PIECE_MAX followed by "<BR>\n".
// Every other byte is copied as it stands. The texts put in (the output path in the title, the
// name, the comment) go through the HTML writer's escape, stepped by the page's code (UTF-8 when its
// head declares charset=UTF-8, else Shift_JIS), so that no value opens markup.
// The comment file, named by whoever wrote the comment, is read only when it is a regular file of
// one link, opened without following a link or waiting on a FIFO; a device, folder, FIFO or link is
// refused with the message of its read, and so is one longer than RPTCMT_COMMENT_FILE_MAX bytes.
// The input is only read. The output is written to a temporary beside it (the output path with
// ".html" replaced by ".tmp", or with ".tmp" appended), created exclusively and never through a
// link (a name taken by any file is a write failure, and that file is left alone), and moved to the
// output path only when it was written whole and without replacing a file that appeared there
// meanwhile; on every failure, SIGINT and SIGTERM included, the temporary is removed.
// Messages go to standard output (success) and standard error, never to the event log.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cmdframe.h"

#define RPTCMT_PERSON_MAX 64   /* bytes of the -U value */
#define RPTCMT_COMMENT_MAX 128 /* bytes of the -C value */
#define RPTCMT_PATH_MAX 256    /* bytes of the -F value and of either report path */
#define RPTCMT_PATH_MIN 6      /* bytes of either report path */
#define RPTCMT_PATH_SIZE 512
#define RPTCMT_PIECE_MAX 1023 /* bytes of one piece of the report or of the comment file */
#define RPTCMT_COMMENT_FILE_MAX 65536 /* bytes of the -F file */
#define RPTCMT_ARGC 7         /* the program name and six words */
#define RPTCMT_FAILED 255

// The person placeholder "<担当者名>" and the comment placeholder "<点検コメント>" in CP932.
#define RPTCMT_PERSON_PLACEHOLDER "<\x92\x53\x93\x96\x8e\xd2\x96\xbc>"
#define RPTCMT_COMMENT_PLACEHOLDER "<\x93\x5f\x8c\x9f\x83\x52\x83\x81\x83\x93\x83\x67>"

struct RPTCMTOPT {
    int32_t person_given;
    int32_t comment_given;
    int32_t comment_file_given;
    char person[RPTCMT_PERSON_MAX + 1];
    char comment[RPTCMT_COMMENT_MAX + 1];
    char comment_file[RPTCMT_PATH_SIZE];
    char input[RPTCMT_PATH_SIZE];
    char output[RPTCMT_PATH_SIZE];
};

// 0 with the options filled in (the record zeroed first), or RPTCMT_FAILED after the refusal's
// message: 1017 count, 1015 word, 1019 twice, 1021 "-C" with "-F", 1031 too long, 3401 the output
// exists.
int CheckOption(CMDINFO* info, int argc, char** argv, RPTCMTOPT* option);

// Copies `source` into `destination` up to its NUL or `count` bytes, whichever comes first, by the
// HTML writer's rule (output/html_escape.h) for a Shift_JIS page, or a UTF-8 one with `utf8`: blank
// as "&nbsp;", double quote as "&quot;", "&" as "&amp;", "<" as "&lt;" and ">" as "&gt;", a
// character of the code whole, a byte that is no whole character (a lead byte before "<") as the
// code's replacement; the destination is NUL-terminated. Returns the number of source bytes read.
// REQUIRES: `destination` holds 6 * count + 1 bytes.
size_t EscapeHtmlText(char* destination, size_t count, const char* source, bool utf8 = false);

// The whole command after a successful start: options, copy, placement, message; the exit code.
int RunReportComment(CMDINFO* info);
