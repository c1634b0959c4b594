// Join throughput on generated data, beside sort + join, sqlite3 and DuckDB from the same run.
//
//   rplsrc_join_bench [MB]        journal rows: $RPL_JOIN_BENCH_ROWS, else MB x 65536, else 5000000
//
// The data set lives in a work folder below $TMPDIR, removed at the end and on SIGINT and SIGTERM
// (qevasrc/qevaBenchFrame.h).
//
// A seeded generator writes a master of unique ids with a name (a fifth of the journal's rows)
// and a journal of (id, amount) rows whose ids are drawn so that about 10% are missing from the
// master. The engine joins them with {$jid == $mid} and OutputDef {$jid, $amt, $name}; the same
// left join is made by sort -t, -k1,1 of both files and join -t, -a1 (timed with and without the
// sorting), by sqlite3 (.import of both files, then SELECT ... LEFT JOIN ... into a file), and by
// DuckDB (qevasrc/qevaBenchPeers.h: the same LEFT JOIN over both CSV files into a CSV file, the
// reading included; "skipped" without it). sort, join and sqlite3 run once, on every core.
// The engine and DuckDB run on one core, on two and on every core the process may use (the first
// ones of its set; the process and its children are bound to them), each at its default thread
// count: the engine takes the cores it is bound to, DuckDB as many threads as it likes. Every
// engine result must be the same bytes as the one on every core. Beside the clock stand the
// processor time of each run, the peak resident set of an engine run in a process of its own
// (forked while this process is small) and that of the node process that ran DuckDB, less the
// weight of a node process that loads DuckDB and reads nothing (given in brackets).
// The program checks that every result has one line per journal row (the engine's plus its
// header) and exits non-zero when they disagree; it never fails on speed.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaBenchFrame.h"
#include "qevasrc/qevaBenchPeers.h"

namespace {

constexpr int64_t kDefaultRows = 5000000;
constexpr int64_t kRowsPerMegabyte = 65536;
constexpr int64_t kJournalPerMaster = 5;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The sets of cores the engine and DuckDB run on: the first core of the process's set, its first
// two and all of it (fewer when it has fewer cores).
std::vector<cpu_set_t> CoreSets() {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return {};
    std::vector<cpu_set_t> sets;
    const int count = CPU_COUNT(&all);
    for (int want : {1, 2, count}) {
        if (want > count || (!sets.empty() && CPU_COUNT(&sets.back()) >= want))
            continue;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < want; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        }
        sets.push_back(set);
    }
    return sets;
}

// The cores of `set` as a list ("0", "0,1", "0-14").
std::string CoreList(const cpu_set_t& set) {
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        if (last > cpu)
            list += (last > cpu + 1 ? "-" : ",") + std::to_string(last);
        cpu = last;
    }
    return list;
}

// Processor seconds (user and system) of this process so far.
double CpuNow() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Lcg {
    uint64_t s = 0x2545F4914F6CDD1DULL;
    uint32_t Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    }
};

// Writes the file with its header line and a copy without it (for sort and join).
bool Generate(const std::string& dir, int64_t masterRows, int64_t journalRows) {
    FILE* m = std::fopen((dir + "/m.csv").c_str(), "wb");
    FILE* mb = std::fopen((dir + "/m.body").c_str(), "wb");
    FILE* j = std::fopen((dir + "/j.csv").c_str(), "wb");
    FILE* jb = std::fopen((dir + "/j.body").c_str(), "wb");
    if (m == nullptr || mb == nullptr || j == nullptr || jb == nullptr)
        return false;
    Lcg g;
    std::fputs("mid,name\n", m);
    char line[64];
    for (int64_t i = 0; i < masterRows; ++i) {
        int n = std::snprintf(line, sizeof line, "I%08lld,name%u\n", static_cast<long long>(i), g.Next() % 100000);
        std::fwrite(line, 1, static_cast<size_t>(n), m);
        std::fwrite(line, 1, static_cast<size_t>(n), mb);
    }
    std::fputs("jid,amt\n", j);
    const uint64_t range = static_cast<uint64_t>(masterRows) * 10 / 9 + 1; // ids at or above masterRows are missing
    for (int64_t i = 0; i < journalRows; ++i) {
        uint64_t id = ((static_cast<uint64_t>(g.Next()) << 31) ^ g.Next()) % range;
        int n = std::snprintf(line, sizeof line, "I%08llu,%u\n", static_cast<unsigned long long>(id), g.Next() % 10000);
        std::fwrite(line, 1, static_cast<size_t>(n), j);
        std::fwrite(line, 1, static_cast<size_t>(n), jb);
    }
    bool ok = true;
    for (FILE* f : {m, mb, j, jb})
        ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Runs a program in the C locale, its standard output into `out` (or inherited when empty).
int Spawn(const std::vector<std::string>& args, const std::string& out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    qvbench::TrackChild(pid, true);
    int status = 0;
    waitpid(pid, &status, 0);
    qvbench::TrackChild(pid, false);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long long CountLines(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    long long n = 0;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        for (size_t i = 0; i < got; ++i)
            n += buf[i] == '\n';
    std::fclose(f);
    return n;
}

struct EngineRun {
    double seconds = -1;
    double cpuSeconds = -1;
    int memoryMB = -1;
    int rc = -1;
};

// One engine run into `outName` below `dir`, on `threads` threads (NULL: the engine's default,
// every core the process may use).
EngineRun RunEngine(const std::string& dir, const char* threads, const std::string& outName) {
    EngineRun r;
    const char* old = std::getenv("QEVA_MAX_THREADS");
    const std::string saved = old != nullptr ? old : "";
    if (threads != nullptr)
        setenv("QEVA_MAX_THREADS", threads, 1);
    else
        unsetenv("QEVA_MAX_THREADS");
    struct Restore {
        const char* old;
        const std::string& saved;
        ~Restore() {
            if (old != nullptr)
                setenv("QEVA_MAX_THREADS", saved.c_str(), 1);
            else
                unsetenv("QEVA_MAX_THREADS");
        }
    } restore{old, saved};
    QevaHandle* h = nullptr;
    if (QevaAllocHandleReplace(&h, nullptr) != 0)
        return r;
    const std::string jnl = "J \"" + dir + "/j.csv\"";
    const std::string mst = "{M \"" + dir + "/m.csv\"}";
    const std::string out = dir + "/" + outName;
    double start = Now();
    const double cpuStart = CpuNow();
    r.rc = QevaInitReplace(h, "UTF-8", "CSV", jnl.c_str(), mst.c_str(),
                           "{document(J){$jid jid, $amt amt}, document(M){$mid mid, $name name}}", nullptr,
                           "{$jid, $amt, $name}", nullptr, "{$jid == $mid}", out.c_str(), nullptr, nullptr, nullptr);
    if (r.rc == 0)
        r.rc = QevaExecuteReplace(h);
    r.seconds = Now() - start;
    r.cpuSeconds = CpuNow() - cpuStart;
    if (r.rc != 0) {
        const char* text = nullptr;
        QevaGetMessageText(h, &text);
        std::fprintf(stderr, "engine run failed: %s\n", text != nullptr ? text : "");
    } else {
        QevaGetMemoryUsage(h, &r.memoryMB);
    }
    QevaFreeHandleReplace(h);
    return r;
}

// The peak resident set in MB of an engine run at the default thread count in a child process of
// its own (forked while this process is small), or -1.
long EnginePeakMb(const std::string& dir) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        _exit(RunEngine(dir, nullptr, "engine_rss.csv").rc == 0 ? 0 : 1);
    qvbench::TrackChild(pid, true);
    int status = 0;
    struct rusage usage {};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    qvbench::TrackChild(pid, false);
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024;
}

void Remove(const std::string& dir, const std::string& name) {
    unlink((dir + "/" + name).c_str());
}

bool SameBytes(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    char ba[65536], bb[65536];
    while (same) {
        const size_t na = std::fread(ba, 1, sizeof ba, fa);
        const size_t nb = std::fread(bb, 1, sizeof bb, fb);
        same = na == nb && std::memcmp(ba, bb, na) == 0;
        if (na == 0)
            break;
    }
    if (fa != nullptr)
        std::fclose(fa);
    if (fb != nullptr)
        std::fclose(fb);
    return same;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> operands =
        qvbench::Operands(argc, argv, 1,
                          "[MB]\n"
                          "  Joins a generated journal of MB x 65536 rows ($RPL_JOIN_BENCH_ROWS rows when set, else\n"
                          "  5000000) with a master on one core, two and every core beside DuckDB, then sort + join\n"
                          "  and sqlite3. The work folder is made below $TMPDIR and removed at the end.\n",
                          qvbench::PositiveNumber);
    int64_t journalRows = kDefaultRows;
    if (const char* rows = std::getenv("RPL_JOIN_BENCH_ROWS"); rows != nullptr && std::atoll(rows) > 0)
        journalRows = std::atoll(rows);
    else if (!operands.empty())
        journalRows = std::atoll(operands[0].c_str()) * kRowsPerMegabyte;
    const int64_t masterRows = journalRows / kJournalPerMaster > 0 ? journalRows / kJournalPerMaster : 1;

    const std::string dir = qvbench::MakeWorkFolder("rpl-join-bench");
    if (!Generate(dir, masterRows, journalRows)) {
        std::fprintf(stderr, "cannot write the data set in %s\n", dir.c_str());
        return 2;
    }
    qvbench::SettleFolder(dir);

    std::printf("join jnl=%lld mst=%lld\n", static_cast<long long>(journalRows), static_cast<long long>(masterRows));
    bool ok = true;
    const std::string duckdb = qvbench::DuckDbModules(dir);
    const long duckBase = duckdb.empty() ? -1 : qvbench::DuckDbBaseMb(duckdb, dir);
    const std::string sql = "COPY (SELECT j.jid, j.amt, m.name FROM read_csv('" + dir +
                            "/j.csv', header = true) j LEFT JOIN read_csv('" + dir +
                            "/m.csv', header = true) m ON j.jid = m.mid) TO '" + dir + "/duckdb.csv' (HEADER false)";
    // Every core first: its result is the one the others must equal.
    std::vector<cpu_set_t> sets = CoreSets();
    std::reverse(sets.begin(), sets.end());
    std::string reference;
    double engineAll = -1; // on every core
    // The peaks first, each in a process forked while this one is small (a child shares the
    // pages this process still holds, which the engine runs here would add to its figure), from
    // one core up.
    std::vector<long> peaks(sets.size(), -1);
    for (size_t k = sets.size(); k-- > 0;) {
        if (sched_setaffinity(0, sizeof sets[k], &sets[k]) == 0)
            peaks[k] = EnginePeakMb(dir);
        Remove(dir, "engine_rss.csv");
        qvbench::SettleFolder(dir);
    }
    for (size_t k = 0; k < sets.size(); ++k) {
        const cpu_set_t& set = sets[k];
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::fprintf(stderr, "cannot bind to cores %s\n", CoreList(set).c_str());
            ok = false;
            continue;
        }
        const int cores = CPU_COUNT(&set);
        const std::string name = "engine" + std::to_string(cores) + ".csv";
        const long enginePeak = peaks[k];
        const EngineRun engine = RunEngine(dir, nullptr, name);
        const long long engineLines = CountLines(dir + "/" + name);
        qvbench::SettleFolder(dir);
        double duckSeconds = -1, duckCpu = -1;
        long duckPeak = -1;
        long long duckLines = -1;
        double duckOne = -1;
        if (!duckdb.empty()) {
            duckSeconds = qvbench::DuckDbSeconds(duckdb, dir, sql, 0, &duckCpu, &duckPeak);
            duckLines = duckSeconds >= 0 ? CountLines(dir + "/duckdb.csv") : -1;
            Remove(dir, "duckdb.csv");
            // On one core DuckDB's default threads take turns: one thread of its own stands beside.
            if (cores == 1 && duckLines == journalRows) {
                duckOne = qvbench::DuckDbSeconds(duckdb, dir, sql, 1);
                duckLines = duckOne >= 0 ? CountLines(dir + "/duckdb.csv") : -1;
                Remove(dir, "duckdb.csv");
            }
        }
        std::printf("join cores=%d(%s) engine=%.2fs", cores, CoreList(set).c_str(), engine.seconds);
        if (duckdb.empty())
            std::printf(" duckdb=skipped");
        else if (duckSeconds < 0)
            std::printf(" duckdb=failed");
        else
            std::printf(" duckdb=%.2fs ratio_duckdb=%.2f", duckSeconds,
                        duckSeconds > 0 ? engine.seconds / duckSeconds : 0.0);
        if (duckOne > 0)
            std::printf(" duckdb_threads1=%.2fs ratio_duckdb_threads1=%.2f", duckOne, engine.seconds / duckOne);
        std::printf(" engine_rss=%ldMB", enginePeak);
        if (duckSeconds >= 0)
            std::printf(" duckdb_rss=%ldMB(+node %ldMB)", duckPeak >= 0 && duckBase >= 0 ? duckPeak - duckBase : -1,
                        duckBase);
        // Processor time beside the clock: on a machine shared with other work the clock of each run
        // stretches with the load, its processor time much less.
        std::printf(" engine_cpu=%.1fs", engine.cpuSeconds);
        if (duckSeconds >= 0 && duckCpu > 0)
            std::printf(" duckdb_cpu=%.1fs ratio_duckdb_cpu=%.2f", duckCpu, engine.cpuSeconds / duckCpu);
        std::printf(" engine_mem=%dMB\n", engine.memoryMB);
        std::fflush(stdout);

        if (engine.rc != 0 || engineLines != journalRows + 1 || enginePeak <= 0) {
            std::fprintf(stderr, "engine on %d cores: lines %lld, expected %lld\n", cores, engineLines,
                         static_cast<long long>(journalRows + 1));
            ok = false;
        }
        if (k > 0 && !SameBytes(dir + "/" + name, dir + "/" + reference)) {
            std::fprintf(stderr, "the result on %d cores differs from the one on every core\n", cores);
            ok = false;
        }
        if (k == 0) {
            reference = name;
            engineAll = engine.seconds;
        }
        else
            Remove(dir, name);
        if (!duckdb.empty() && duckLines != journalRows) {
            std::fprintf(stderr, "duckdb lines %lld, expected %lld\n", duckLines, static_cast<long long>(journalRows));
            ok = false;
        }
    }
    // sort, join and sqlite3 each take one core: they run on all of them, after the engine and DuckDB.
    if (!sets.empty())
        sched_setaffinity(0, sizeof sets[0], &sets[0]);
    qvbench::SettleFolder(dir);
    const double sortStart = Now();
    int sortRc = Spawn({"sort", "-t,", "-k1,1", "-o", dir + "/j.sorted", dir + "/j.body"}, "");
    sortRc |= Spawn({"sort", "-t,", "-k1,1", "-o", dir + "/m.sorted", dir + "/m.body"}, "");
    const double sorted = Now();
    const int joinRc =
        Spawn({"join", "-t,", "-a1", "-o", "1.1,1.2,2.2", dir + "/j.sorted", dir + "/m.sorted"}, dir + "/join.csv");
    const double joined = Now();
    const long long joinLines = CountLines(dir + "/join.csv");
    const double sortJoin = joined - sortStart;
    const double joinOnly = joined - sorted;

    const double sqliteStart = Now();
    const int sqliteRc = Spawn({"sqlite3", "-batch", dir + "/bench.db", ".mode csv", ".import " + dir + "/j.csv j",
                                ".import " + dir + "/m.csv m", ".output " + dir + "/sqlite.csv",
                                "SELECT j.jid, j.amt, m.name FROM j LEFT JOIN m ON j.jid = m.mid;"},
                               "");
    const double sqliteSeconds = Now() - sqliteStart;
    const long long sqliteLines = sqliteRc == 0 ? CountLines(dir + "/sqlite.csv") : -1;

    std::printf("join peers");
    if (sortRc == 0 && joinRc == 0)
        std::printf(" sort+join=%.1fs(join %.1f)", sortJoin, joinOnly);
    else
        std::printf(" sort+join=n/a");
    if (sqliteRc == 0)
        std::printf(" sqlite=%.1fs", sqliteSeconds);
    else
        std::printf(" sqlite=n/a");
    // Against the engine on every core; both peers take one.
    if (sortRc == 0 && joinRc == 0 && sortJoin > 0 && engineAll >= 0)
        std::printf(" ratio_join=%.2f", engineAll / sortJoin);
    if (sqliteRc == 0 && sqliteSeconds > 0 && engineAll >= 0)
        std::printf(" ratio_sqlite=%.2f", engineAll / sqliteSeconds);
    std::printf("\n");
    std::fflush(stdout);

    if (sortRc == 0 && joinRc == 0 && joinLines != journalRows) {
        std::fprintf(stderr, "join lines %lld, expected %lld\n", joinLines, static_cast<long long>(journalRows));
        ok = false;
    }
    if (sqliteRc == 0 && sqliteLines != journalRows) {
        std::fprintf(stderr, "sqlite lines %lld, expected %lld\n", sqliteLines, static_cast<long long>(journalRows));
        ok = false;
    }

    return ok ? 0 : 1;
}
