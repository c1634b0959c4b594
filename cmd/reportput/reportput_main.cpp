// qvezrreportput: the command frame, the run of the request document on the analysis server and the
// summary-report files. See reportput.h and reportfiles.h.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "ar_socket.h"
#include "cmdfile.h"
#include "cmdframe.h"
#include "document/document.h"
#include "objects/controlpoint.h"
#include "password_cipher.h"
#include "reportfiles.h"
#include "reportput.h"
#include "session/exception.h"
#include "session/session.h"
#include "wiped_buffer.h"

namespace {

using qv::cipher::WipedBuffer;

// Trace checkpoints of "main".
constexpr uint32_t kEntry = 10000;
constexpr uint32_t kOptions = 10100;
constexpr uint32_t kPaths = 10200;
constexpr uint32_t kHtmlSerial = 10220;
constexpr uint32_t kCsvSerial = 10230;
constexpr uint32_t kSettings = 10300;
constexpr uint32_t kSettingsFailed = 10310;
constexpr uint32_t kDecryptFailed = 10320;
constexpr uint32_t kTimeoutFailed = 10315;
constexpr uint32_t kHostName = 10330;
constexpr uint32_t kSockets = 10340;
constexpr uint32_t kEngine = 10400;
constexpr uint32_t kEngineFailed = 10450;
constexpr uint32_t kCloseFailed = 10451;
constexpr uint32_t kRequestStatus = 10460;
constexpr uint32_t kReportTexts = 10500;
constexpr uint32_t kReportTextsFailed = 10510;
constexpr uint32_t kEnd = 99999;

// Arguments of the result's saving: HTML (7) or separated text (1); the layout's category
// repetition as it is (16), no extra heading or footing (2, 2), the active page only (512), no
// output limit or record number (0, 0), style 1.
constexpr int kSaveHtml = 7;
constexpr int kSaveCsv = 1;
constexpr int kCategoryAsLaid = 16;
constexpr int kNoExtra = 2;
constexpr int kActivePage = 512;
constexpr int kStyle = 1;
// The conditions of the active page, and the public type of a time control point.
constexpr int kConditionAxis = 3;
constexpr unsigned long kTimeControlPoint = 5;
constexpr int kConditionPeriod = 3; // of a time control point: its period as a condition
// The session of the command: no parent, client kind 3; the back-end resource it works on.
constexpr int kClientKind = 3;
constexpr const char* kResource = "CSV";
// The engine's bound of a wait for the server, in milliseconds.
constexpr const char* kAnswerTimeoutVariable = "QD_ANSWER_TIMEOUT";
constexpr int kResourceKind = 8;

struct ReportNames {
    std::string html, html_temporary, csv, csv_temporary;
};

bool Selected(const RPTPUTOPT& option, uint32_t kind) {
    return (option.output & kind) != 0;
}

int Fail(CMDINFO* info, uint32_t checkpoint, uint32_t id, const char* insert = nullptr, int32_t data = 0) {
    if (insert != nullptr)
        RptError(id, insert, info->cmdline);
    else
        RptError(id);
    RptTrace(info, 1, "main", checkpoint, data);
    return RPTPUT_FAILED;
}

void Usage() {
    const std::string usage = RptMessageText(RPTPUT_MSG_USAGE);
    AR_puts(stderr, usage.c_str());
}

// The report files of each selected kind: dated and numbered unless fixed. 0 or the failure.
int NameReports(CMDINFO* info, const RPTPUTOPT& option, ReportNames* names) {
    std::string base = option.report;
    if (!option.fixed) {
        const time_t now = time(nullptr);
        struct tm local;
        char date[16] = "";
        if (localtime_r(&now, &local) != nullptr)
            std::strftime(date, sizeof date, "%Y%m%d", &local);
        base += std::string("_") + date;
    }
    struct Kind {
        uint32_t kind;
        const char* extension;
        const char* temporary;
        uint32_t checkpoint;
        std::string* name;
        std::string* temporary_name;
    } const kinds[] = {
        {RPTPUT_OUTPUT_HTML, ".html", ".html.tmp", kHtmlSerial, &names->html, &names->html_temporary},
        {RPTPUT_OUTPUT_CSV, ".csv", ".csv.tmp", kCsvSerial, &names->csv, &names->csv_temporary},
    };
    for (const Kind& k : kinds) {
        if (!Selected(option, k.kind))
            continue;
        const int serial = option.fixed ? 0 : GetSerialNumber(info, base.c_str(), k.extension);
        // The name being decided is what the message can show.
        if (serial < 0)
            return Fail(info, k.checkpoint, RPTPUT_MSG_WRITE_REPORT, (base + k.extension).c_str());
        *k.name = SerialName(base, serial, k.extension);
        *k.temporary_name = SerialName(base, serial, k.temporary);
    }
    return 0;
}

// The local host name between the start and the end of the sockets. 0 or the failure.
int LocalHostName(CMDINFO* info, char* host) {
    if (AR_WSAStartup() != 0)
        return Fail(info, kSockets, RPTPUT_MSG_NO_SETTINGS);
    const int rc = AR_gethostname(host, RPTPUT_HOST_SIZE - 1);
    AR_WSACleanup();
    if (rc != 0)
        return Fail(info, kHostName, RPTPUT_MSG_NO_SETTINGS);
    return 0;
}

// The engine objects of the run; whatever is left is deleted and closed on every path.
//
// The document goes first, while the session is still logged on: destroying it sends the server
// the release of every work table the run made ("LUMLHZ "), which a closed session can no longer
// carry, so the tables would stay on the server. The session's close then finds no document left
// to empty.
struct EngineObjects {
    CZovEdizSession* session = nullptr;
    CZovEdizDoc* document = nullptr;
    bool opened = false;
    CMDINFO* info = nullptr;

    EngineObjects() = default;
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;
    ~EngineObjects() { Release(); }
    void DeleteDocument() {
        delete document;
        document = nullptr;
    }
    // Deletes the document, closes the session (once) and deletes it; a failing close is traced,
    // the exception that brought us here is the one reported.
    void Release() {
        DeleteDocument();
        if (opened && session != nullptr) {
            opened = false;
            try {
                session->Close();
            } catch (const CZovEdizException& e) {
                RptTrace(info, 1, "main", kCloseFailed, e.GetReturnCode());
            }
        }
        delete session;
        session = nullptr;
    }
};

// The period of the first time control point of the conditions; false without one.
bool ConditionPeriod(CZovEdizDoc& document, PeriodValues* period) {
    const int count = document.GetControlPointNumber(kConditionAxis);
    for (int i = 0; i < count; ++i) {
        CControlPoint* point = document.GetControlPoint2(kConditionAxis, i);
        if (point == nullptr || point->GetControlPointType() != kTimeControlPoint)
            continue;
        PeriodValues& p = *period;
        point->GetPeriodEx(kConditionPeriod, &p.kind, &p.from_year, &p.from_month, &p.from_day, &p.to_year, &p.to_month,
                           &p.to_day, &p.from_direction, &p.from_months, &p.from_days, &p.to_direction, &p.to_months,
                           &p.to_days);
        return true;
    }
    return false;
}

void RemoveTemporaries(const ReportNames& names) {
    struct stat status;
    for (const std::string* path : {&names.html_temporary, &names.csv_temporary})
        if (!path->empty() && ::stat(path->c_str(), &status) == 0)
            RemoveRetry(path->c_str());
}

// Logs on, runs the request document and lets it write the selected temporaries; the plain
// password is cleared right after the logon, on every path. 0 or the failure.
int RunDocument(CMDINFO* info, const char* user, WipedBuffer<RPTPUT_PLAIN_SIZE>& password, const char* host,
                const std::string& request, const ReportNames& names, ReportFileTexts* texts) {
    RptTrace(info, 3, "main", kEngine);
    EngineObjects engine;
    engine.info = info;
    int code = 0;
    std::string message;
    try {
        engine.session = new CZovEdizSession(0, kClientKind);
        try {
            engine.session->Open(user, password.text, host, "");
        } catch (...) {
            explicit_bzero(password.text, password.size());
            throw;
        }
        engine.opened = true;
        explicit_bzero(password.text, password.size());
        engine.session->ConnectResource(kResource, kResourceKind, "", "", "");
        engine.document = new CZovEdizDoc();
        engine.document->SetSession(engine.session);
        engine.document->LoadDocument(request.c_str(), 1, true);
        engine.document->GetReportTitle(&texts->title);

        PeriodValues period{};
        texts->has_period = ConditionPeriod(*engine.document, &period);
        if (texts->has_period) {
            const uint32_t failed = PeriodTexts(period, time(nullptr), &texts->from, &texts->to);
            if (failed != 0) {
                engine.Release();
                return Fail(info, failed, RPTPUT_MSG_READ_REQUEST, request.c_str());
            }
        }
        if (texts->from.empty())
            texts->from = RPTPUT_NO_PERIOD;
        if (texts->to.empty())
            texts->to = RPTPUT_NO_PERIOD;
        texts->execution_time = LocalTimeText(time(nullptr));

        engine.document->Execute(nullptr, 0);
        if (!names.html.empty())
            engine.document->SaveData(names.html_temporary.c_str(), kSaveHtml, kCategoryAsLaid, kNoExtra, kNoExtra,
                                      kActivePage, 0, 0, kStyle);
        if (!names.csv.empty())
            engine.document->SaveData(names.csv_temporary.c_str(), kSaveCsv, kCategoryAsLaid, kNoExtra, kNoExtra,
                                      kActivePage, 0, 0, kStyle);
        engine.DeleteDocument();
        engine.opened = false;
        engine.session->Close();
        engine.Release();
        return 0;
    } catch (const CZovEdizException& e) {
        code = e.GetReturnCode();
        e.GetErrorMessage(&message);
    } catch (const std::exception& e) {
        // Not the engine's own failure (memory above all): reported as an error of the run.
        message = e.what();
    }
    engine.Release();
    RemoveTemporaries(names);
    const std::string detail = RptMessageText(EngineDetailId(code));
    RptError(RPTPUT_MSG_ENGINE, detail.c_str(), info->cmdline, message.c_str());
    RptTrace(info, 1, "main", kEngineFailed, code);
    return RPTPUT_FAILED;
}

int RunReportPut(CMDINFO* info) {
    RPTPUTOPT option;
    if (CheckOption(info->argc, info->argv, &option, info) != 0) {
        Usage();
        RptTrace(info, 1, "main", kOptions);
        return RPTPUT_FAILED;
    }
    const std::string data = info->datapath;
    const std::string settings = data + "/etc/qvezrconf.ini";
    const std::string etc_folder = data + "/etc";
    const std::string request = data + "/total/" + option.request;
    const std::string report_texts = data + "/etc/qvezrreportput.ini";
    RptTrace(info, 3, "main", kPaths);

    ReportNames names;
    if (int rc = NameReports(info, option, &names); rc != 0)
        return rc;

    RptTrace(info, 3, "main", kSettings);
    char user[RPTPUT_USER_SIZE] = "";
    WipedBuffer<RPTPUT_CIPHER_SIZE> cipher;
    WipedBuffer<RPTPUT_PLAIN_SIZE> password;
    if (ReadAccount(settings.c_str(), user, cipher.text) != 0)
        return Fail(info, kSettingsFailed, RPTPUT_MSG_NO_SETTINGS);
    // The engine bounds every wait for what the server owes by its answer time-out (an answer not in
    // by then loses the connection, and the run fails with the engine's message), reading the bound
    // from its environment at each wait; the command's setting decides it for the command's run.
    uint32_t timeout = 0;
    if (ReadAnswerTimeout(settings.c_str(), &timeout) != 0 ||
        ::setenv(kAnswerTimeoutVariable, std::to_string(timeout * 1000u).c_str(), 1) != 0)
        return Fail(info, kTimeoutFailed, RPTPUT_MSG_NO_SETTINGS);
    if (int rc = CryptPassword(info, etc_folder.c_str(), password.text, cipher.text, CRYPT_MODE_DECRYPT_ANY); rc != 0) {
        return Fail(info, kDecryptFailed, RPTPUT_MSG_DECRYPT, nullptr, rc);
    }
    char host[RPTPUT_HOST_SIZE] = "";
    if (int rc = LocalHostName(info, host); rc != 0)
        return rc;

    ReportFileTexts texts;
    if (int rc = RunDocument(info, user, password, host, request, names, &texts); rc != 0)
        return rc;

    struct stat status;
    if (::stat(request.c_str(), &status) != 0)
        return Fail(info, kRequestStatus, RPTPUT_MSG_READ_REQUEST, request.c_str(), errno);
    texts.request_time = LocalTimeText(status.st_mtime);

    RptTrace(info, 3, "main", kReportTexts);
    if (ReadReportTexts(info, report_texts.c_str(), &texts.settings) != 0)
        return Fail(info, kReportTextsFailed, RPTPUT_MSG_NO_SETTINGS);

    const bool csv = Selected(option, RPTPUT_OUTPUT_CSV);
    if (Selected(option, RPTPUT_OUTPUT_HTML)) {
        if (int rc =
                WriteHtmlReport(info, names.html, names.html_temporary, csv ? &names.csv_temporary : nullptr, texts);
            rc != 0)
            return rc;
    }
    if (csv) {
        if (int rc = WriteCsvReport(info, names.csv, names.csv_temporary, texts); rc != 0)
            return rc;
    }
    // The HTML path, then a blank and the CSV path: a CSV-only run begins with the blank.
    const std::string files = names.html + (csv ? " " + names.csv : "");
    AR_pfmt(stdout, RPTPUT_MSG_DONE, files.c_str(), info->cmdline, static_cast<const char*>(nullptr));
    return 0;
}

uint32_t StartMessage(int init_result) {
    if (init_result == CMD_NOT_ADMIN)
        return RPTPUT_MSG_NOT_ADMIN;
    if (init_result == CMD_NOT_MANAGER)
        return RPTPUT_MSG_NOT_MANAGER;
    return RPTPUT_MSG_INIT_FAILED;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    static const CommandHooks hooks = {
        [](CMDINFO* info, int init_result) {
            RptError(StartMessage(init_result), info->cmdline != nullptr ? info->cmdline : "");
        },
        [](CMDINFO* info, int exit_code) {
            if (exit_code == 0)
                RptTrace(info, 3, "main", kEnd);
        },
    };
    return RunCommandWithHooks(argc, argv, RPTPUT_FAILED, [](CMDINFO* info) {
        RptTrace(info, 3, "main", kEntry);
        return RunReportPut(info);
    }, &hooks);
}
