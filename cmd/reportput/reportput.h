// The summary-report output command qvezrreportput: runs a saved request document of the analysis
// engine and writes its result as an HTML and/or a CSV summary report.
//
//   qvezrreportput [-O {CSV | HTML | BOTH}] [-F] RequestFile SummaryReportFile
//
// The parts here are those that need no engine: the options, the names of the report files, the
// settings with the analysis-server account, the password cipher, the period texts and the
// messages. The engine road and the report files (reportfiles.h) are put together by the program.
//
// Paths (DATA and VAR are the tool set's data and var folders):
//   DATA/etc/qvezrconf.ini        [TrenholdiaKestrelix] UserName, Password (the mode-4 cipher text),
//                                 AnswerTimeout (optional: seconds the engine waits for the logon
//                                 dialogue as a whole and for each answer of the server as a whole;
//                                 default 60)
//   DATA/etc/qvezrreportput.ini   [REPORTTEXT] Report, UserName, Result (optional)
//   DATA/total/<RequestFile>      the request document
//   VAR/user/report/<SummaryReportFile>, or the argument as given when it holds a "/": the base of
//                                 the report files, base[_YYYYMMDD][_NN].html / .csv (+ ".tmp")
//
// Every failure prints its message on standard error and to the event log and gives RPTPUT_FAILED;
// the password is never printed, traced or kept outside wiped buffers.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <string>

#include "ar_fmt.h"
#include "cmdframe.h"

#define RPTPUT_OUTPUT_CSV 1u
#define RPTPUT_OUTPUT_HTML 2u
#define RPTPUT_REQUEST_MAX 210 /* bytes of the request file name */
#define RPTPUT_REPORT_MAX 230  /* bytes of the full summary-report base path */
#define RPTPUT_PATH_SIZE 512
#define RPTPUT_USER_SIZE 80   /* the analysis-server user, 79 bytes */
#define RPTPUT_CIPHER_SIZE 89 /* the enciphered password, 88 characters */
#define RPTPUT_PLAIN_SIZE 65  /* the deciphered password, 64 bytes */
#define RPTPUT_HOST_SIZE 128  /* the local host name, 127 bytes */
#define RPTPUT_TEXT_SIZE 1024 /* a text of [REPORTTEXT] */
#define RPTPUT_SERIAL_MAX 99
#define RPTPUT_ARGC_MIN 3
#define RPTPUT_ARGC_MAX 6
#define RPTPUT_FAILED 255

#define RPTPUT_SETTINGS_SECTION "TrenholdiaKestrelix"
#define RPTPUT_ANSWER_TIMEOUT_KEY "AnswerTimeout"
#define RPTPUT_ANSWER_TIMEOUT_DEFAULT 60u /* seconds */
#define RPTPUT_ANSWER_TIMEOUT_MAX 86400u
#define RPTPUT_REPORTTEXT_SECTION "REPORTTEXT"

// Message ids.
#define RPTPUT_MSG_NOT_ADMIN 0x800003F4u
#define RPTPUT_MSG_NOT_MANAGER 0x80000413u
#define RPTPUT_MSG_INIT_FAILED 0x800003F6u
#define RPTPUT_MSG_BAD_OPTION 0x800003F8u
#define RPTPUT_MSG_OPTION_COUNT 0x800003FAu
#define RPTPUT_MSG_OPTION_TWICE 0x800003FCu
#define RPTPUT_MSG_BAD_ARGUMENT 0x80000404u
#define RPTPUT_MSG_TOO_LONG 0x80000408u
#define RPTPUT_MSG_NO_SETTINGS 0x8000040Du
#define RPTPUT_MSG_DONE 0x00000CE4u
#define RPTPUT_MSG_READ_REQUEST 0x80000CE5u
#define RPTPUT_MSG_WRITE_REPORT 0x80000CE6u
#define RPTPUT_MSG_ENGINE 0x80000CE7u
#define RPTPUT_MSG_DECRYPT 0x80000CE8u
#define RPTPUT_MSG_USAGE 0x80000D47u

// The option record of CheckOption.
struct RPTPUTOPT {
    uint32_t output;                /* RPTPUT_OUTPUT_CSV | RPTPUT_OUTPUT_HTML; CSV when no -O */
    int32_t fixed;                  /* 1 with -F */
    char request[RPTPUT_PATH_SIZE]; /* the request file's name as given */
    char report[RPTPUT_PATH_SIZE];  /* the summary-report base path, the default folder in front */
};

// A level-1 (with `data`) or level-3 trace record of function `name`.
void RptTrace(const CMDINFO* info, int32_t level, const char* name, uint32_t checkpoint, int32_t data = 0);

// An error message, on standard error and in the event log, with its inserts in order.
template <typename... Inserts> void RptError(uint32_t id, Inserts... inserts) {
    AR_lfmt(stderr, id, static_cast<const char*>(inserts)..., static_cast<const char*>(nullptr));
}

// The message text alone (no label), as AR_bfmt_nolabel; "" when the message is not known.
std::string RptMessageText(uint32_t id);

// Fills the option record (zeroed first): 0, or RPTPUT_FAILED after the refusal's message
// (0x800003F8 / FA / FC, 0x80000404, 0x80000408). The caller prints the usage text.
int CheckOption(int argc, char** argv, RPTPUTOPT* option, CMDINFO* info);

// 1 when the status of `path` can be read, 0 when nothing is there, 255 on any other failure.
int IsExistFile(CMDINFO* info, const char* path);

// The number that names base + extension: 0 for the unnumbered name, 1..99 for "%s_%02d%s", or -1
// when every name is taken or the unnumbered name cannot be tested.
int GetSerialNumber(CMDINFO* info, const char* base, const char* extension);

// base + extension, numbered as GetSerialNumber decided.
std::string SerialName(const std::string& base, int serial, const char* extension);

// The analysis-server account of the settings section: 0, or -1 when the section cannot be read
// or a value does not fit its buffer (user[RPTPUT_USER_SIZE], cipher[RPTPUT_CIPHER_SIZE]).
int ReadAccount(const char* path, char* user, char* cipher);
// The seconds of AnswerTimeout in the settings section (RPTPUT_ANSWER_TIMEOUT_DEFAULT without one):
// 0, or -1 when the section cannot be read or the value is no decimal number of 1 to
// RPTPUT_ANSWER_TIMEOUT_MAX.
int ReadAnswerTimeout(const char* path, uint32_t* seconds);

// Deciphers `cipher` into `plain` (RPTPUT_PLAIN_SIZE bytes) under the key words of `etc_folder` and
// clears `cipher`: 0; 1 when there is no key (the key-word file refused, unreadable or empty); 2
// when the text does not decipher.
int CryptPassword(CMDINFO* info, const char* etc_folder, char* plain, char* cipher, int mode);

// The report texts of [REPORTTEXT] with their defaults.
struct ReportSettings {
    std::string report;
    std::string user_name;
    std::string result;
};
// 0, or -1 when the file exists but cannot be read; a missing file gives the defaults. The texts are
// CP932 as the defaults are: on a machine whose code page is UTF-8 the file's texts are converted, a
// character CP932 lacks written "?".
int ReadReportTexts(CMDINFO* info, const char* path, ReportSettings* texts);

// The totalling period of a time control point as its two texts (GetPeriodEx's values; `now` the
// local time read right after that call). 0; or the checkpoint of the text that could not be
// normalised (10410 / 10420 for kind 2, 10430 / 10440 for kind 3). Texts of other kinds stay empty.
struct PeriodValues {
    int kind, from_year, from_month, from_day, to_year, to_month, to_day;
    int from_direction, from_months, from_days, to_direction, to_months, to_days;
};
uint32_t PeriodTexts(const PeriodValues& period, time_t now, std::string* from, std::string* to);

// "%Y/%m/%d %H:%M:%S" of `t` in local time.
std::string LocalTimeText(time_t t);

// The detail id of message 0x80000CE7 for an engine exception code.
uint32_t EngineDetailId(int code);
