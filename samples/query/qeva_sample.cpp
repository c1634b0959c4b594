// A caller of the query engine's aggregation and join: how a program drives the exported functions
// of q7mzQeva (the system has no command for them).
//
//   qeva_sample SAMPLES_FOLDER OUTPUT_FOLDER
//   qeva_sample analyze CODE IN_TYPE IN_FILES OUT_TYPE OUT_FILE GROUPS ITEMS [ROLLUP [ROOT]]
//   qeva_sample replace CODE IN_TYPE JOURNAL MASTERS ITEMS OUT_TYPE OUTPUT CONDITION OUT_FILE
//
// The second and third forms hand their words to QevaExecuteAnalyze and to QevaInitReplace with
// QevaExecuteReplace as they stand, for a run on files of one's own (docs/user-guide.md). The first
// form writes into OUTPUT_FOLDER:
//   by-host-user.csv  access.csv grouped by host and user, with a subtotal per host and a grand
//                     total ("ALL"): the number of records, the bytes moved and their largest value
//   by-host-user.xml  the same aggregation as XML below the root element <summary>
//   with-site.csv     access.csv joined with the master hosts.csv on the host: each record gets
//                     the site and owner of its host
// Every call returns 0 or -1; after -1 the handle's current message tells why
// (QevaGetErrorMessage), and the program prints it and exits 1.
#include <cstdio>
#include <string>

#include "q7mzQeva.h"

namespace {

// The handle's current message, as the engine built it ("xmorv: ERROR: 05100: ...").
int Fail(QevaHandle* handle, const char* call) {
    int code = 0;
    const char* text = nullptr;
    if (handle != nullptr && QevaGetErrorMessage(handle, &code, &text) == 0 && text != nullptr)
        std::fprintf(stderr, "qeva_sample: %s failed: %s\n", call, text);
    else
        std::fprintf(stderr, "qeva_sample: %s failed\n", call);
    return 1;
}

// One aggregation run: CSV input in UTF-8, the result as `out_type` ("CSV" or "XML").
int Aggregate(const std::string& in, const std::string& out, const char* out_type) {
    QevaHandle* handle = nullptr;
    if (QevaAllocHandleAnalyze(&handle, nullptr) != 0)
        return Fail(nullptr, "QevaAllocHandleAnalyze");
    // Gcondition: the group items. "}$host}" closes a level: after the records of each host a
    // subtotal row, and after all hosts the grand total; Gstring is the text of the rolled-up items.
    // Rcondition: the aggregation items, each with an optional label.
    const int rc = QevaExecuteAnalyze(handle, "UTF-8", "CSV", in.c_str(), out_type, out.c_str(), "}$host},$user",
                                      "count() records,sum($bytes) bytes,max($bytes) largest", "ALL", "summary",
                                      nullptr, nullptr);
    const int result = rc == 0 ? 0 : Fail(handle, "QevaExecuteAnalyze");
    QevaFreeHandleAnalyze(handle);
    return result;
}

// The join of the journal access.csv with the master hosts.csv on the host name.
int Join(const std::string& samples, const std::string& out) {
    QevaHandle* handle = nullptr;
    if (QevaAllocHandleReplace(&handle, nullptr) != 0)
        return Fail(nullptr, "QevaAllocHandleReplace");
    // The journal J and the master M with their files; the items each document offers; the output
    // items; the join condition.
    const std::string journal = "J \"" + samples + "/access.csv\"";
    const std::string masters = "{M \"" + samples + "/hosts.csv\"}";
    const char* items = "{document(J){$date date, $time time, $host host, $user user, $action action,"
                        " $message message}, document(M){$mhost host, $site site, $owner owner}}";
    const char* output = "{$date, $time, $host, $site, $owner, $user, $message}";
    const char* condition = "{$host == $mhost}";
    int rc = QevaInitReplace(handle, "UTF-8", "CSV", journal.c_str(), masters.c_str(), items, "CSV", output, nullptr,
                             condition, out.c_str(), nullptr, nullptr, nullptr);
    int result = rc == 0 ? 0 : Fail(handle, "QevaInitReplace");
    if (result == 0 && QevaExecuteReplace(handle) != 0)
        result = Fail(handle, "QevaExecuteReplace");
    QevaFreeHandleReplace(handle);
    return result;
}

} // namespace

// The aggregation or the join of the command line's words.
int AnalyzeWords(int argc, char** argv) {
    QevaHandle* handle = nullptr;
    if (QevaAllocHandleAnalyze(&handle, nullptr) != 0)
        return Fail(nullptr, "QevaAllocHandleAnalyze");
    const int rc = QevaExecuteAnalyze(handle, argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8],
                                      argc > 9 ? argv[9] : nullptr, argc > 10 ? argv[10] : nullptr, nullptr,
                                      nullptr);
    const int result = rc == 0 ? 0 : Fail(handle, "QevaExecuteAnalyze");
    QevaFreeHandleAnalyze(handle);
    return result;
}

int ReplaceWords(char** argv) {
    QevaHandle* handle = nullptr;
    if (QevaAllocHandleReplace(&handle, nullptr) != 0)
        return Fail(nullptr, "QevaAllocHandleReplace");
    int result = QevaInitReplace(handle, argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8], nullptr,
                                 argv[9], argv[10], nullptr, nullptr, nullptr) == 0
                     ? 0
                     : Fail(handle, "QevaInitReplace");
    if (result == 0 && QevaExecuteReplace(handle) != 0)
        result = Fail(handle, "QevaExecuteReplace");
    QevaFreeHandleReplace(handle);
    return result;
}

int main(int argc, char** argv) {
    const std::string form = argc > 1 ? argv[1] : "";
    if (form == "analyze" && argc >= 9 && argc <= 11)
        return AnalyzeWords(argc, argv);
    if (form == "replace" && argc == 11)
        return ReplaceWords(argv);
    if (argc != 3 || form == "analyze" || form == "replace") {
        std::fprintf(stderr, "usage: qeva_sample SAMPLES_FOLDER OUTPUT_FOLDER\n"
                             "       qeva_sample analyze CODE IN_TYPE IN_FILES OUT_TYPE OUT_FILE GROUPS ITEMS"
                             " [ROLLUP [ROOT]]\n"
                             "       qeva_sample replace CODE IN_TYPE JOURNAL MASTERS ITEMS OUT_TYPE OUTPUT"
                             " CONDITION OUT_FILE\n");
        return 2;
    }
    const std::string samples = argv[1], out = argv[2];
    if (Aggregate(samples + "/access.csv", out + "/by-host-user.csv", "CSV") != 0 ||
        Aggregate(samples + "/access.csv", out + "/by-host-user.xml", "XML") != 0 ||
        Join(samples, out + "/with-site.csv") != 0)
        return 1;
    std::printf("wrote by-host-user.csv, by-host-user.xml and with-site.csv in %s\n", out.c_str());
    return 0;
}
