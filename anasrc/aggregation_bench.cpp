// Benchmark of the in-memory aggregation against DuckDB, sqlite3 and awk on the same generated CSV
// file.
//
// A seeded generator writes rows of k1 (1000 values), k2 (100), k3 (10), an integer v and a
// decimal w. For one, two and three group keys the
// engine runs sum($v),count(),avg($w); sqlite3 imports the file and runs the same GROUP BY (import
// and query timed apart); awk does the same sums; DuckDB (qevasrc/qevaBenchPeers.h) runs the same
// GROUP BY over the CSV file into a CSV file, on one thread and on all, the reading included.
// Groups, counts and integer sums must equal sqlite's and DuckDB's, and the averages agree within
// 1e-9 relative; speed is only printed, never judged.
// Each key count also runs bucketed (a work folder, 10 buckets), whose result must equal the
// in-memory one. A memory case first writes files of 1,000,000 distinct k1 values, at a tenth of
// the run's size and at the run's size, and runs the in-memory and the bucketed (10 and 100 buckets)
// aggregation on each in a child process, printing the children's peak RSS and the engine's own
// estimate (QevaGetMemoryUsage), and how much each grew with the input.
// The in-memory run is timed at the engine's default thread count (every core the process may
// use), beside DuckDB at its default, and on one thread (QEVA_MAX_THREADS=1), beside DuckDB on one
// (ratio_duckdb1); both must write the same bytes. The peak resident set of the default run, in a
// process of its own, stands beside that of the node process that ran DuckDB, whose own weight
// (node with DuckDB loaded, running nothing) is given in brackets.
// Beside each clock figure the processor time (user and system) is printed as `_cpu`: on a loaded
// machine a steadier figure than the clock.
// A tool that is missing prints "skipped" in its column.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaBenchFrame.h"
#include "qevasrc/qevaBenchPeers.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kBytesPerRow = 25;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Processor seconds (user and system) of this process, or of its waited-for children.
double CpuNow(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs argv with stdin/stdout redirected to files (empty: inherited). The exit status, or -1.
int Spawn(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty())
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    qvbench::TrackChild(pid, true);
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    qvbench::TrackChild(pid, false);
    if (!waited || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool HaveTool(const char* name) {
    return Spawn({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}, "", "") == 0;
}

struct Group {
    long long sum = 0;
    long long count = 0;
    double avg = 0;
};

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.push_back(field);
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    out.push_back(field);
    return out;
}

// Rows "key|key...": sum, count, avg from a CSV file whose first `keys` columns are the keys.
std::map<std::string, Group> ReadGroups(const std::string& path, int keys, bool title) {
    std::map<std::string, Group> groups;
    std::ifstream in(path);
    std::string line;
    if (title)
        std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f = SplitCsv(line);
        if (static_cast<int>(f.size()) < keys + 3)
            continue;
        std::string key;
        for (int k = 0; k < keys; ++k)
            key += (k ? "|" : "") + f[k];
        Group g;
        g.sum = std::atoll(f[keys].c_str());
        g.count = std::atoll(f[keys + 1].c_str());
        g.avg = std::atof(f[keys + 2].c_str());
        groups[key] = g;
    }
    return groups;
}

bool Same(const std::map<std::string, Group>& a, const std::map<std::string, Group>& b) {
    if (a.size() != b.size())
        return false;
    for (const auto& [key, g] : a) {
        auto it = b.find(key);
        if (it == b.end() || it->second.sum != g.sum || it->second.count != g.count)
            return false;
        double scale = std::fabs(g.avg) > 1 ? std::fabs(g.avg) : 1;
        if (std::fabs(it->second.avg - g.avg) / scale > 1e-9)
            return false;
    }
    return true;
}

// The cores the process may run on: the engine's default thread count.
int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Sets QEVA_MAX_THREADS for the life of the object (NULL: unset, the engine's default of every
// core the process may use); the earlier value comes back.
class ThreadSetting {
public:
    explicit ThreadSetting(const char* value) {
        if (const char* old = std::getenv("QEVA_MAX_THREADS"))
            old_ = old, had_ = true;
        if (value != nullptr)
            setenv("QEVA_MAX_THREADS", value, 1);
        else
            unsetenv("QEVA_MAX_THREADS");
    }
    ~ThreadSetting() {
        if (had_)
            setenv("QEVA_MAX_THREADS", old_.c_str(), 1);
        else
            unsetenv("QEVA_MAX_THREADS");
    }

private:
    std::string old_;
    bool had_ = false;
};

} // namespace

void Generate(const std::string& path, long rows, long distinctK1) {
    std::mt19937_64 random(20261215);
    std::ofstream out(path, std::ios::binary);
    out << "k1,k2,k3,v,w\n";
    for (long i = 0; i < rows; ++i) {
        out << "a" << random() % static_cast<unsigned long>(distinctK1) << ",b" << random() % 100 << ",c"
            << random() % 10 << "," << static_cast<long long>(random() % 2001) - 1000 << "," << random() % 1000 << "."
            << random() % 1000 << "\n";
    }
}

// One aggregation; a work folder makes it bucketed. The export's result, and the estimate in MB.
int Aggregate(const std::string& data, const std::string& out, const std::string& gcondition, const std::string& work,
              int buckets, int* megabytes) {
    QevaHandle* h = nullptr;
    QevaAllocHandleAnalyze(&h, nullptr);
    if (!work.empty()) {
        QevaSetWorkFolderAnalyze(h, work.c_str());
        QevaSetDHBucketAnalyze(h, buckets);
    }
    int rc = QevaExecuteAnalyze(h, nullptr, nullptr, data.c_str(), nullptr, out.c_str(), gcondition.c_str(),
                                "sum($v),count(),avg($w)", nullptr, nullptr, nullptr, nullptr);
    if (megabytes != nullptr)
        QevaGetMemoryUsage(h, megabytes);
    QevaFreeHandleAnalyze(h);
    return rc;
}

// Runs one aggregation in a fresh process (this program again, in child mode): its peak RSS in MB
// and the engine's estimate; -1 on failure.
long ChildRun(const std::string& data, const std::string& dir, int buckets, int* estimate,
              const std::string& gcondition = "$k1") {
    const std::string result = dir + "/estimate" + std::to_string(buckets);
    std::vector<std::string> args = {"/proc/self/exe", "--child", data, dir, std::to_string(buckets), result,
                                     gcondition};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    qvbench::TrackChild(pid, true);
    int status = 0;
    struct rusage usage {};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    qvbench::TrackChild(pid, false);
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::ifstream(result) >> *estimate;
    return usage.ru_maxrss / 1024;
}

int ChildMain(char** argv) {
    const std::string data = argv[2], dir = argv[3];
    const int buckets = std::atoi(argv[4]);
    std::string work;
    if (buckets > 0) {
        work = dir + "/work" + std::to_string(buckets);
        mkdir(work.c_str(), 0700);
    }
    int megabytes = 0;
    int rc = Aggregate(data, dir + "/mem" + std::to_string(buckets) + ".csv", argv[6], work, buckets, &megabytes);
    std::ofstream(argv[5]) << megabytes;
    return rc == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--child")
        return ChildMain(argv);
    // The size: the first argument in megabytes of CSV (about 25 bytes a row; CI smoke-runs 1, about
    // 40,000 rows), or AGG_BENCH_ROWS rows; 3,000,000 rows without either.
    const std::vector<std::string> operands =
        qvbench::Operands(argc, argv, 1,
                          "[MB]\n"
                          "  Aggregates a generated CSV of MB megabytes (default: AGG_BENCH_ROWS rows, else 3000000)\n"
                          "  in memory and bucketed, beside sqlite3, awk and DuckDB, after a memory case of\n"
                          "  1000000 distinct keys. The work folder is made below $TMPDIR and removed at the end.\n",
                          qvbench::PositiveNumber);
    long rows = 3000000;
    if (const char* env = std::getenv("AGG_BENCH_ROWS"))
        rows = std::atol(env);
    if (!operands.empty())
        rows = std::atol(operands[0].c_str()) * 1024 * 1024 / kBytesPerRow;
    const std::string dir = qvbench::MakeWorkFolder("agg_bench");
    const std::string data = dir + "/data.csv";
    int failures = 0;
    // Memory first, while this process is small: a child's peak RSS starts from its parent's.
    // One million distinct k1 values, each case in its own process, at a tenth of the run's size
    // and at the run's size: the bucketed peak should not follow the input.
    {
        const long distinct = 1000000;
        const std::string memData = dir + "/distinct.csv";
        long rss[2][3] = {};
        int estimates[2][3] = {};
        const long sizes[2] = {rows / 10 > 0 ? rows / 10 : 1, rows};
        for (int size = 0; size < 2; ++size) {
            Generate(memData, sizes[size], distinct);
            const int buckets[3] = {0, 10, 100};
            for (int run = 0; run < 3; ++run)
                rss[size][run] = ChildRun(memData, dir, buckets[run], &estimates[size][run]);
            std::remove(memData.c_str());
            std::ostringstream line;
            line << "mem rows=" << sizes[size] << " distinct=" << distinct << " inmem_rss=" << rss[size][0]
                 << "MB dh10_rss=" << rss[size][1] << "MB dh100_rss=" << rss[size][2]
                 << "MB est_inmem=" << estimates[size][0] << "MB est_dh10=" << estimates[size][1] << "MB ratio_dh10="
                 << (rss[size][0] > 0 ? static_cast<double>(rss[size][1]) / static_cast<double>(rss[size][0]) : 0)
                 << " est_dh100=" << estimates[size][2] << "MB";
            if (rss[size][0] < 0 || rss[size][1] < 0 || rss[size][2] < 0) {
                line << " (failed)";
                ++failures;
            }
            std::printf("%s\n", line.str().c_str());
        }
        // Peak and estimate at the run's size over those at a tenth of it.
        auto growth = [&](long small, long large) {
            return small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0;
        };
        std::printf("mem_growth rows=%ld->%ld inmem_rss=%.2f dh10_rss=%.2f dh100_rss=%.2f est_inmem=%.2f "
                    "est_dh10=%.2f est_dh100=%.2f\n",
                    sizes[0], sizes[1], growth(rss[0][0], rss[1][0]), growth(rss[0][1], rss[1][1]),
                    growth(rss[0][2], rss[1][2]), growth(estimates[0][0], estimates[1][0]),
                    growth(estimates[0][1], estimates[1][1]), growth(estimates[0][2], estimates[1][2]));
    }
    Generate(data, rows, 1000);
    qvbench::SettleFolder(dir);
    const std::string work = dir + "/work";
    mkdir(work.c_str(), 0700);
    const bool sqlite = HaveTool("sqlite3");
    const std::string duckdb = qvbench::DuckDbModules(dir);
    const long duckBase = duckdb.empty() ? -1 : qvbench::DuckDbBaseMb(duckdb, dir);
    const bool awk = HaveTool("awk");
    double import = 0, importCpu = 0;
    const std::string db = dir + "/t.db";
    if (sqlite) {
        std::ofstream(dir + "/import.sql") << ".mode csv\n.import " << data << " t\n";
        auto start = Clock::now();
        const double cpu = CpuNow(RUSAGE_CHILDREN);
        Spawn({"sqlite3", db}, dir + "/import.sql", "/dev/null");
        import = Seconds(start);
        importCpu = CpuNow(RUSAGE_CHILDREN) - cpu;
    }
    const char* keyNames[] = {"k1", "k2", "k3"};
    for (int keys = 1; keys <= 3; ++keys) {
        std::string gcondition, select;
        for (int k = 0; k < keys; ++k) {
            gcondition += std::string(k ? "," : "") + "$" + keyNames[k];
            select += std::string(k ? "," : "") + keyNames[k];
        }
        const std::string engineOut = dir + "/engine.csv";
        auto start = Clock::now();
        double cpu = CpuNow();
        int rc = Aggregate(data, engineOut, gcondition, "", 0, nullptr);
        double engine = Seconds(start);
        const double engineCpu = CpuNow() - cpu;
        // The same on one thread, beside DuckDB on one; its result must be the same bytes.
        const std::string engineOut1 = dir + "/engine1.csv";
        double engine1 = 0;
        int rc1 = 0;
        {
            ThreadSetting one("1");
            start = Clock::now();
            rc1 = Aggregate(data, engineOut1, gcondition, "", 0, nullptr);
            engine1 = Seconds(start);
        }
        // Peak memory of the run at the engine's default thread count, in a process of its own.
        int estimate = 0;
        long engineRss = 0;
        {
            ThreadSetting all(nullptr);
            engineRss = ChildRun(data, dir, 0, &estimate, gcondition);
        }
        const std::string bucketedOut = dir + "/engine_dh.csv";
        start = Clock::now();
        cpu = CpuNow();
        int rcDh = Aggregate(data, bucketedOut, gcondition, work, 10, nullptr);
        double engineDh = Seconds(start);
        const double engineDhCpu = CpuNow() - cpu;
        std::ostringstream line;
        line << "agg keys=" << keys << " rows=" << rows << " cores=" << Cores() << " engine_mem=" << engine
             << "s engine_mem1=" << engine1 << "s engine_rss=" << engineRss << "MB engine_dh=" << engineDh
             << "s ratio_dh=" << (engine > 0 ? engineDh / engine : 0) << " engine_mem_cpu=" << engineCpu
             << "s engine_dh_cpu=" << engineDhCpu << "s ratio_dh_cpu=" << (engineCpu > 0 ? engineDhCpu / engineCpu : 0);
        auto sameFile = [](const std::string& a, const std::string& b) {
            std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
            std::stringstream sa, sb;
            sa << fa.rdbuf();
            sb << fb.rdbuf();
            return sa.str() == sb.str();
        };
        if (rc != 0 || rcDh != 0 || rc1 != 0 || engineRss < 0) {
            line << "(failed)";
            ++failures;
        } else if (!sameFile(engineOut, engineOut1)) {
            line << " THREADS_MISMATCH";
            ++failures;
        } else if (std::ifstream(engineOut).rdbuf() == nullptr || [&] {
                       std::ifstream a(engineOut), b(bucketedOut);
                       std::stringstream sa, sb;
                       sa << a.rdbuf();
                       sb << b.rdbuf();
                       return sa.str() != sb.str();
                   }()) {
            line << " DH_MISMATCH";
            ++failures;
        }
        if (sqlite) {
            std::ofstream(dir + "/query.sql")
                << ".mode csv\nSELECT " << select << ", sum(v), count(*), printf('%.18f', avg(w)) FROM t GROUP BY "
                << select << " ORDER BY " << select << ";\n";
            auto q = Clock::now();
            const double queryCpuStart = CpuNow(RUSAGE_CHILDREN);
            Spawn({"sqlite3", db}, dir + "/query.sql", dir + "/sqlite.csv");
            double query = Seconds(q);
            const double sqliteCpu = importCpu + CpuNow(RUSAGE_CHILDREN) - queryCpuStart;
            bool same = Same(ReadGroups(engineOut, keys, true), ReadGroups(dir + "/sqlite.csv", keys, false));
            if (!same)
                ++failures;
            line << " sqlite=" << import + query << "s(import " << import << "+query " << query << ")";
            line << " ratio_sqlite=" << engine / (import + query) << (same ? "" : " MISMATCH");
            line << " sqlite_cpu=" << sqliteCpu << "s ratio_sqlite_cpu=" << (sqliteCpu > 0 ? engineCpu / sqliteCpu : 0);
        } else {
            line << " sqlite=skipped";
        }
        if (!duckdb.empty()) {
            const std::string duckOut = dir + "/duckdb.csv";
            const std::string sql = "COPY (SELECT " + select + ", sum(v), count(*), avg(w) FROM read_csv('" + data +
                                    "', header = true) GROUP BY " + select + " ORDER BY " + select + ") TO '" +
                                    duckOut + "' (HEADER)";
            for (int threads : {1, 0}) {
                double duckCpu = -1;
                long duckRss = -1;
                const double seconds = qvbench::DuckDbSeconds(duckdb, dir, sql, threads, &duckCpu, &duckRss);
                const char* name = threads == 1 ? "duckdb1" : "duckdb";
                if (seconds < 0) {
                    line << " " << name << "=failed";
                    ++failures;
                    continue;
                }
                bool same = Same(ReadGroups(engineOut, keys, true), ReadGroups(duckOut, keys, true));
                if (!same)
                    ++failures;
                const double ours = threads == 1 ? engine1 : engine;
                line << " " << name << "=" << seconds << "s ratio_" << name << "=" << ours / seconds
                     << (same ? "" : " MISMATCH");
                if (threads == 0)
                    line << " duckdb_rss=" << duckRss << "MB(node " << duckBase << "MB)";
                if (duckCpu > 0)
                    line << " " << name << "_cpu=" << duckCpu << "s ratio_" << name << "_cpu=" << engineCpu / duckCpu;
            }
        } else {
            line << " duckdb=skipped";
        }
        if (awk) {
            std::string keyExpr;
            for (int k = 1; k <= keys; ++k)
                keyExpr += std::string(k > 1 ? " \",\" " : "") + "$" + std::to_string(k);
            std::string program = "NR>1{k=" + keyExpr +
                                  ";s[k]+=$4;c[k]++;w[k]+=$5}END{for(k in s)print k\",\"s[k]\",\"c[k]\",\"w[k]/c[k]}";
            auto a = Clock::now();
            const double awkCpuStart = CpuNow(RUSAGE_CHILDREN);
            Spawn({"awk", "-F,", program, data}, "", dir + "/awk.csv");
            double awkTime = Seconds(a);
            const double awkCpu = CpuNow(RUSAGE_CHILDREN) - awkCpuStart;
            line << " awk=" << awkTime << "s ratio_awk=" << engine / awkTime << " awk_cpu=" << awkCpu
                 << "s ratio_awk_cpu=" << (awkCpu > 0 ? engineCpu / awkCpu : 0);
        } else {
            line << " awk=skipped";
        }
        std::printf("%s\n", line.str().c_str());
    }
    return failures == 0 ? 0 : 1;
}
