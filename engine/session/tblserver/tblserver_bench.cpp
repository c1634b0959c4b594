// The result-table reader against the in-process peer on loopback: a table of 100 000 records of five
// columns read in batches of 1000. It prints the records per second downloaded into the local file,
// the records per second read through the memory window, the read requests per 1000 records (one per
// batch: a figure near 1000 would show a request per record), and the GetDataAsChar calls per second
// on a packed column; beside them sqlite3 loading the same rows into a local file and reading them
// back, and the ratios. Run on demand: build with -DQV_BENCH=ON in the release preset and run
// bin/lum_d_tblserver_bench [records]. Its temporary folders (the machine root and the road's
// folder) go below $TMPDIR and are removed at the end and on SIGINT and SIGTERM.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbap_test_support.h"
#include "session/tblserver.h"
#include "session_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Row {
    int32_t id;
    std::string amount; // two fraction digits
    std::string name;
    double rate;
    int16_t small;
};

std::vector<Row> Rows(int n) {
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        char amount[32];
        std::snprintf(amount, sizeof amount, "%s%d.%02d", i % 7 == 0 ? "-" : "", i * 37 % 10000000, i % 100);
        rows.push_back(Row{i, amount, "NAME" + std::to_string(i % 1000), i * 0.25, static_cast<int16_t>(i % 30000)});
    }
    return rows;
}

// The peer, a logged-on session and the road fixture, as the reader's tests have them.
class Road : public lumd::testing::SessionTest {
public:
    void TestBody() override {}
    void Start(const std::string& rules) {
        StartRoad(80000000, rules);
        session = NewSession();
        session->Open("alice", "secret", lumd::testing::kHost, "");
    }
    size_t ReadRequests() const {
        size_t n = 0;
        for (const auto& r : peer_->log().Of(serverpeer::RecordKind::kBlock))
            n += r.func == 0x77771111 && r.op == 7 ? 1 : 0;
        return n;
    }
    std::string Dir() const { return dir_.path(); }
    // Every temporary folder of the road.
    std::vector<std::string> Folders() const { return {root_.path(), dir_.path()}; }
    std::unique_ptr<CZovEdizSession> session;
};

struct Figures {
    double load = 0, read = 0;
};

Figures Sqlite(const std::vector<Row>& rows, const std::string& path) {
    Figures f;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE r(id INTEGER, amount TEXT, name TEXT, rate REAL, small INTEGER)", nullptr, nullptr,
                 nullptr);
    auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?,?,?,?,?)", -1, &insert, nullptr);
    for (const Row& r : rows) {
        sqlite3_bind_int(insert, 1, r.id);
        sqlite3_bind_text(insert, 2, r.amount.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, r.rate);
        sqlite3_bind_int(insert, 5, r.small);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    f.load = static_cast<double>(rows.size()) / Seconds(start);
    start = Clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, amount, name, rate, small FROM r", -1, &select, nullptr);
    size_t n = 0, bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        bytes += static_cast<size_t>(sqlite3_column_bytes(select, 1) + sqlite3_column_bytes(select, 2));
        ++n;
    }
    sqlite3_finalize(select);
    f.read = static_cast<double>(n) / Seconds(start);
    sqlite3_close(db);
    if (n != rows.size() || bytes == 0)
        std::fprintf(stderr, "sqlite3 read back %zu of %zu rows\n", n, rows.size());
    return f;
}

void Print(const char* what, double ours, const char* peerWhat, double peer) {
    std::printf("%-34s %12.0f /s   %-22s %12.0f /s   ratio %.2f\n", what, ours, peerWhat, peer, ours / peer);
}

} // namespace

// The number of records from the command line (100000 without one); --help prints the usage and
// exits 0, anything else than one whole number above 0 is refused (exit status 2).
int Records(int argc, char** argv) {
    static constexpr const char* kUsage = "usage: %s [records]\n"
                                          "  Reads a result table of `records` records (default 100000) through the\n"
                                          "  reader, beside sqlite3.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(kUsage, argv[0]);
        std::exit(0);
    }
    const char* text = argc == 2 ? argv[1] : "100000";
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (argc > 2 || *text < '0' || *text > '9' || *end != '\0' || n < 1 || n > 100000000) {
        std::fprintf(stderr, "%s: %s: not a valid number of records\n", argv[0], argc > 2 ? argv[2] : text);
        std::fprintf(stderr, kUsage, argv[0]);
        std::exit(2);
    }
    return static_cast<int>(n);
}

// SIGINT and SIGTERM are taken by a thread of their own, which removes the folders and ends the
// program by the same signal; blocked before any other thread starts, so that none of them takes
// the signal instead.
void RemoveFoldersOnSignal(std::vector<std::string> folders) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    std::thread([set, folders = std::move(folders)] {
        int number = 0;
        if (sigwait(&set, &number) != 0)
            return;
        std::error_code ignored;
        for (const std::string& folder : folders)
            std::filesystem::remove_all(folder, ignored);
        signal(number, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(number);
        _exit(128 + number);
    }).detach();
}

int main(int argc, char** argv) {
    const int n = Records(argc, argv);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    const std::vector<Row> rows = Rows(n);
    std::string table = "[dbtable bench]\ndatabase = DB1\nselect = FROM BENCH\nbatch = 1000\n"
                        "column = 22, 4, 10, 0\ncolumn = 40, 6, 11, 2\ncolumn = 81, 12, 0, 0\n"
                        "column = 52, 8, 0, 0\ncolumn = 21, 2, 5, 0\n";
    for (const Row& r : rows)
        table += "values = " + std::to_string(r.id) + ", " + r.amount + ", \"" + r.name + "\", " +
                 std::to_string(r.rate) + ", " + std::to_string(r.small) + "\n";

    Road road;
    RemoveFoldersOnSignal(road.Folders());
    road.Start(table);
    if (!road.session || !road.session->IsOpened()) {
        std::fprintf(stderr, "the session did not open\n");
        return 1;
    }
    CQDETBLServer reader;
    LUMCArray<LUMCString, const LUMCString&> databases, tables;
    databases.Add(LUMCString("DB1"));
    tables.Add(LUMCString("BENCH"));

    auto start = Clock::now();
    if (reader.OpenTBL(road.session.get(), databases, tables, "SELECT * FROM BENCH", 0) != 0) {
        std::fprintf(stderr, "the open failed: %s\n", road.session->GetServerMessage());
        return 1;
    }
    const size_t requestsBefore = road.ReadRequests();
    while (reader.Fetch() == 0) {
    }
    const double downloaded = reader.GetDownLoadNumber() / Seconds(start);
    const double requestsPer1000 =
        static_cast<double>(road.ReadRequests() - requestsBefore) * 1000.0 / std::max(reader.GetDownLoadNumber(), 1);

    start = Clock::now();
    reader.AllocMem(1000);
    long readCount = 0;
    for (long first = 0; first < reader.GetRecNumber(); first += 1000) {
        reader.WriteToMem(first, 1000);
        reader.SetTBLPtr(QDET_POS_ABSOLUTE, first);
        unsigned code = 0;
        for (long i = first; i < first + 1000 && reader.ReadTBL(&code) != nullptr; ++i)
            ++readCount;
    }
    const double readRate = readCount / Seconds(start);

    const int editCalls = 1000000;
    reader.SetTBLPtr(QDET_POS_ABSOLUTE, 0);
    unsigned code = 0;
    reader.ReadTBL(&code);
    size_t editedBytes = 0;
    start = Clock::now();
    for (int i = 0; i < editCalls; ++i) {
        const char* text = nullptr;
        editedBytes += static_cast<size_t>(reader.GetDataAsChar(1, i & 1, &text, 32));
    }
    const double editRate = editCalls / Seconds(start);
    reader.CloseTBL();

    const Figures sqlite = Sqlite(rows, road.Dir() + "/bench.sqlite3");
    std::printf("result table of %d records, 5 columns, batches of 1000\n", n);
    Print("download into the local file", downloaded, "sqlite3 load", sqlite.load);
    Print("read through the window", readRate, "sqlite3 read back", sqlite.read);
    std::printf("%-34s %12.1f (one per batch: 1.0)\n", "read requests per 1000 records", requestsPer1000);
    std::printf("%-34s %12.0f /s   (%zu bytes edited)\n", "GetDataAsChar on a packed column", editRate, editedBytes);
    return readCount == n ? 0 : 1;
}
