// Search throughput over a generated audit-log CSV, beside grep's and ripgrep's figures from the
// same run.
//
//   selsrc_search_bench [MB] [work folder]      (default 200 MB in a new folder below $TMPDIR)
//
// A work folder given is kept; the one the program makes is removed at the end and on SIGINT and
// SIGTERM (qevasrc/qevaBenchFrame.h).
//
// The data set is deterministic: a header and ten audit-log-like columns (date, time, server,
// user, result, size, id, host, code, message); the message is quoted and holds commas and
// doubled quotes; keyword tokens "kwNNNN" appear only in the message column and no field holds a
// line end, so "records whose message holds kwNNNN" and "lines grep finds" are the same count.
//
// Every pass runs on 1 core, 2 cores and every core the program may use (the first one and the
// first two of its CPU affinity, then all of it: `taskset -c 2-14 selsrc_search_bench` takes
// cores 2 and 3 for the pair), the engine at its default thread count, which follows the cores,
// and the peers on the same cores; the result files of the three are compared byte for byte. At
// the end one table gives each pass on each core set: ours, rg -F -c, grep -F -c and the floor.
//
// After one untimed warm-up read, each pass runs in a child process (its peak RSS read with
// wait4): 1 query ($message = 'kw0042'), and 1000 queries (800 message keywords, 100 exact users,
// 100 numeric comparisons, each to its own file). grep -F, grep -E and rg -F (ripgrep, "skipped"
// when missing) are timed on the same file (for the 1000 pass with the 800 keywords in
// keywords.txt). The program exits non-zero when the 1-query hit count differs from grep -F -c (or
// rg -F -c), when one of ten sampled 1000-pass outputs differs from its keyword's grep -F -c, or
// when a pass's result files differ between core sets.
// Beside the clock figures the processor time (user and system) of the engine's run and of grep
// and rg is printed: on a loaded machine a steadier figure than the clock.
//
// The floors: of the 1-query pass, the input's bytes read once from its mapping on as many
// threads as cores (the speed of memory); of a pass of 1000 queries, one query of it plus the
// time to write the same result files again whole (a temporary, written, renamed; the bytes
// already in memory), timed in the same run on the same cores.
//
// Then the console-style mix: a 200,000-row web log (2000 rows a megabyte for a run of under
// 100 MB) and 1000 queries of the shapes the console makes ($host == 'web01' AND $bytes >= 7996,
// $date >= '2024\-06\-03' AND $path = 'api', $status = '[210,410]' OR $user == 'eve'), 334, 333
// and 333 of them, each to its own file; timed as one query, as all 1000, and (on every core only,
// mawk being single-threaded) beside one mawk pass that tests each query in turn on every row.
// Once with dense constants, once with sparse ones (each query under 1% of the rows). The number
// of queries whose hit count differs from mawk's (a query mawk finds nothing for has no file: 0
// hits) is printed and the first three are noted, not failed: the language's range and keyword
// rules are not awk's.
//
// The 1-query and 1000-query passes run again over a second data set of the same size whose
// keyword tokens all share the prefix "kw" with near misses (GeneratePrefixSet): passes 1q-prefix
// and 1000q-prefix.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaBenchFrame.h"

extern char** environ;

namespace {

constexpr int kColumns = 10;
constexpr int kKeywordRange = 5000;
constexpr int kMessageKeywords = 800;
constexpr int kUserQueries = 100;
constexpr int kNumericQueries = 100;
constexpr int kUsers = 4000;
constexpr int kPrefixKeywordRange = 4800; // the shared-prefix set: kw0000..kw4799, queried kw0000..kw4794

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Deterministic generator (a 64-bit LCG).
struct Lcg {
    uint64_t s = 0x9E3779B97F4A7C15ULL;
    uint32_t Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    }
};

bool Generate(const std::string& path, int64_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fputs("date,time,server,user,result,size,id,host,code,message\n", f);
    Lcg g;
    char line[512];
    int64_t written = 0;
    static const char* kResults[] = {"success", "failure", "warning"};
    for (int64_t i = 0; written < bytes; ++i) {
        uint32_t a = g.Next(), b = g.Next(), c = g.Next();
        int n = std::snprintf(line, sizeof line,
                              "2024/%02u/%02u,%02u:%02u:%02u,srv%02u,user%04u,%s,%u,%lld,host%u.example,E%04u,"
                              "\"file \"\"/data/f%u.log\"\", access kw%04u, size %u, kw%04u done\"\n",
                              a % 12 + 1, b % 28 + 1, a % 24, b % 60, c % 60, c % 16, a % kUsers, kResults[b % 3],
                              c % 100000, static_cast<long long>(i), a % 50, b % 10000, c % 1000, a % kKeywordRange,
                              b % 100000, c % kKeywordRange);
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        written += n;
    }
    return std::fclose(f) == 0;
}

// The shared-prefix set: the same ten columns in shorter rows (about 650,000 a 100 MB), whose
// message holds three tokens of the prefix "kw": two keywords of kw0000..kw4799 (one of six is a
// queried one) and a near miss "kwNNN-" that shares the keywords' first five bytes. A search for
// many keywords meets a candidate in every token, and most candidates fail late.
bool GeneratePrefixSet(const std::string& path, int64_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fputs("date,time,server,user,result,size,id,host,code,message\n", f);
    Lcg g;
    g.s ^= 0x5DEECE66DULL;
    char line[256];
    int64_t written = 0;
    static const char* kResults[] = {"success", "failure", "warning"};
    static const char* kEvents[] = {"open", "read", "write", "close"};
    for (int64_t i = 0; written < bytes; ++i) {
        uint32_t a = g.Next(), b = g.Next(), c = g.Next();
        int n = std::snprintf(line, sizeof line,
                              "2024/%02u/%02u,%02u:%02u:%02u,srv%02u,user%04u,%s,%u,%lld,host%u.example,E%04u,"
                              "\"%s /var/log/app%02u/part%05u.log kw%04u, kw%03u-%u, kw%04u, session %08x\"\n",
                              a % 12 + 1, b % 28 + 1, a % 24, b % 60, c % 60, c % 16, a % kUsers, kResults[b % 3],
                              c % 100000, static_cast<long long>(i), a % 50, b % 10000, kEvents[(c >> 4) % 4], b % 64,
                              a % 100000, a % kPrefixKeywordRange, b % 480, c % 10, c % kPrefixKeywordRange, a ^ c);
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        written += n;
    }
    return std::fclose(f) == 0;
}

// Runs a program, its standard output into `out`; the exit status.
int Spawn(const std::vector<std::string>& args, std::string* out) {
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    qvbench::TrackChild(pid, true);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        out->append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    qvbench::TrackChild(pid, false);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Processor seconds (user and system) of the waited-for children so far.
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timed {
    double seconds = -1;
    double cpu = -1;
    long long count = -1;
};

Timed Grep(const std::vector<std::string>& args) {
    Timed t;
    std::string out;
    double start = Now();
    const double cpu = ChildrenCpu();
    int rc = Spawn(args, &out);
    t.seconds = Now() - start;
    t.cpu = ChildrenCpu() - cpu;
    if (rc == 0 || rc == 1)
        t.count = std::atoll(out.c_str());
    return t;
}

struct PassResult {
    double seconds = 0;
    double cpu = 0; // processor seconds of the run (user and system)
    int hits = 0;
    int memoryMB = -1;
    int rc = -1;
};

struct Query {
    std::string text;
    std::string out;
};

// One pass through the exported functions (in the child process).
PassResult RunPass(const std::string& data, const std::vector<Query>& queries) {
    PassResult r;
    QevaHandle* h = nullptr;
    if (QevaAllocHandleSelect(&h, nullptr) != 0)
        return r;
    QevaInitSelect(h, "UTF-8", "CSV", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
    for (const Query& q : queries) {
        if (QevaAddQuerySelect(h, q.text.c_str(), 2, q.out.c_str(), nullptr, nullptr, nullptr) < 0) {
            std::fprintf(stderr, "query refused: %s\n", q.text.c_str());
            QevaFreeHandleSelect(h);
            return r;
        }
    }
    const char* inputs[] = {data.c_str()};
    QevaSetDataSelect(h, 1, inputs);
    double start = Now();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    r.rc = QevaExecuteSelect(h);
    r.seconds = Now() - start;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    r.cpu = seconds(after) - seconds(before);
    if (r.rc != 0) {
        int code = 0;
        const char* text = nullptr;
        QevaGetErrorMessage(h, &code, &text);
        std::fprintf(stderr, "run failed: %s\n", text != nullptr ? text : "");
    }
    QevaGetMemoryUsage(h, &r.memoryMB);
    QevaFreeHandleSelect(h);
    return r;
}

long long CountLines(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    long long n = 0;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t i = 0; i < got; ++i)
            n += buf[i] == '\n';
    }
    std::fclose(f);
    return n;
}

// Runs the pass in a child; peak RSS in MB through wait4.
PassResult ChildPass(const std::string& data, const std::vector<Query>& queries, long* peakMB) {
    int pipefd[2];
    PassResult r;
    if (pipe(pipefd) != 0)
        return r;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        PassResult c = RunPass(data, queries);
        c.hits = static_cast<int>(CountLines(queries.front().out));
        ssize_t ignored = write(pipefd[1], &c, sizeof c);
        (void)ignored;
        _exit(c.rc == 0 ? 0 : 1);
    }
    if (pid > 0)
        qvbench::TrackChild(pid, true);
    close(pipefd[1]);
    ssize_t n = read(pipefd[0], &r, sizeof r);
    close(pipefd[0]);
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    qvbench::TrackChild(pid, false);
    *peakMB = ru.ru_maxrss / 1024;
    if (n != static_cast<ssize_t>(sizeof r))
        r.rc = -1;
    return r;
}

double RewriteWhole(const std::vector<Query>& queries, const std::string& dir);

// ---- core sets and the figures table ----

// The cores a pass runs on: the first of the program's affinity, the first two, all of it (a set
// is left out when it would be the one before it again).
struct CoreSet {
    std::string name;
    cpu_set_t cpus;
    int count = 0;
};

std::vector<CoreSet> CoreSets() {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return {};
    std::vector<int> ids;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all))
            ids.push_back(c);
    }
    std::vector<CoreSet> sets;
    auto first = [&](size_t n, const char* name) {
        CoreSet set;
        set.name = name;
        CPU_ZERO(&set.cpus);
        for (size_t i = 0; i < n && i < ids.size(); ++i)
            CPU_SET(ids[i], &set.cpus);
        set.count = CPU_COUNT(&set.cpus);
        if (sets.empty() || sets.back().count != set.count)
            sets.push_back(set);
    };
    first(1, "1 core");
    first(2, "2 cores");
    first(ids.size(), "every core");
    if (sets.back().count > 2)
        sets.back().name = "every core (" + std::to_string(sets.back().count) + ")";
    return sets;
}

// The program's main thread, and so every child it starts, runs on `set` from here on.
bool UseCores(const CoreSet& set) {
    return sched_setaffinity(0, sizeof set.cpus, &set.cpus) == 0;
}

// One line of the closing table.
struct Row {
    std::string pass, cores;
    double ours = -1, rg = -1, grep = -1, floor = -1;
};
std::vector<Row> g_rows;

void PrintTable() {
    std::printf("\n%-16s %-18s %9s %9s %9s %9s %8s %8s %9s\n", "pass", "cores", "ours", "rg -F -c", "grep -F -c", "floor",
                "ours/rg", "ours/grep", "ours/floor");
    auto cell = [](double v) {
        char b[32];
        if (v < 0)
            std::snprintf(b, sizeof b, "%9s", "-");
        else
            std::snprintf(b, sizeof b, "%8.3fs", v);
        return std::string(b);
    };
    auto ratio = [](double a, double b) {
        char r[32];
        if (a < 0 || b <= 0)
            std::snprintf(r, sizeof r, "%8s", "-");
        else
            std::snprintf(r, sizeof r, "%7.2fx", a / b);
        return std::string(r);
    };
    for (const Row& r : g_rows)
        std::printf("%-16s %-18s %s %s %s  %s %s %s  %s\n", r.pass.c_str(), r.cores.c_str(), cell(r.ours).c_str(),
                    cell(r.rg).c_str(), cell(r.grep).c_str(), cell(r.floor).c_str(), ratio(r.ours, r.rg).c_str(),
                    ratio(r.ours, r.grep).c_str(), ratio(r.ours, r.floor).c_str());
}

// A digest of the result files, in query order (a missing file counts as empty): the runs of one
// pass on several core sets must give the same bytes.
size_t Digest(const std::vector<Query>& queries) {
    size_t h = 0;
    std::string bytes;
    for (const Query& q : queries) {
        bytes.clear();
        if (FILE* f = std::fopen(q.out.c_str(), "rb")) {
            char buf[65536];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
                bytes.append(buf, got);
            std::fclose(f);
        }
        h = h * 1000003u ^ std::hash<std::string_view>{}(bytes) ^ bytes.size();
    }
    return h;
}

// Whether the pass's result files are those of its run on the first core set (kept in `first`);
// 1 and a message when not.
int SameAsFirst(const char* pass, const CoreSet& cores, const std::vector<Query>& queries, size_t* first,
                bool isFirst) {
    const size_t d = Digest(queries);
    if (isFirst) {
        *first = d;
        return 0;
    }
    if (d == *first)
        return 0;
    std::fprintf(stderr, "MISMATCH %s: the result files on %s differ from those on the first core set\n", pass,
                 cores.name.c_str());
    return 1;
}

// The read floor: the input's bytes read once from its mapping, its pages faulted in and every
// 64th byte summed, on `threads` threads, each over a slice of its own. The seconds.
double ReadFloor(const std::string& path, int threads) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    fstat(fd, &st);
    const size_t n = static_cast<size_t>(st.st_size);
    const double start = Now();
    void* map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return -1;
    const unsigned char* p = static_cast<const unsigned char*>(map);
    std::vector<unsigned> sums(static_cast<size_t>(std::max(1, threads)), 0);
    auto slice = [&](int t) {
        const size_t from = n / sums.size() * static_cast<size_t>(t);
        const size_t to = static_cast<size_t>(t) + 1 == sums.size() ? n : from + n / sums.size();
        unsigned sum = 0;
        for (size_t i = from; i < to; i += 64)
            sum += p[i];
        sums[static_cast<size_t>(t)] = sum;
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(slice, t);
    slice(0);
    for (std::thread& t : helpers)
        t.join();
    munmap(map, n);
    const double seconds = Now() - start;
    unsigned all = 0;
    for (unsigned x : sums)
        all += x;
    if (all == 1) // keeps the reads
        std::fputs("", stdout);
    return seconds;
}

void Print(const char* pass, const CoreSet& cores, double mb, const PassResult& p, long peak, const Timed& gf,
           const Timed& ge, const Timed& rg) {
    std::printf("pass=%s cores=%d MB=%.0f engine=%.3fs %.0fMB/s hits=%d | grep-F %.3fs %.0fMB/s x%.2f | grep-E %.3fs "
                "x%.2f | ",
                pass, cores.count, mb, p.seconds, mb / p.seconds, p.hits, gf.seconds, mb / gf.seconds,
                p.seconds / gf.seconds, ge.seconds, p.seconds / ge.seconds);
    if (rg.count >= 0)
        std::printf("rg-F %.3fs %.0fMB/s x%.2f | ", rg.seconds, mb / rg.seconds, p.seconds / rg.seconds);
    else
        std::printf("rg-F skipped | ");
    std::printf("peakRSS=%ldMB qevaMem=%dMB | cpu engine %.2fs grep-F %.2fs x%.1f", peak, p.memoryMB, p.cpu, gf.cpu,
                gf.cpu > 0 ? p.cpu / gf.cpu : 0);
    if (rg.count >= 0)
        std::printf(" rg-F %.2fs x%.1f", rg.cpu, rg.cpu > 0 ? p.cpu / rg.cpu : 0);
    std::printf("\n");
}

// The one-keyword pass over `data` on `cores` beside grep -F, grep -E and rg -F and the read
// floor; the failures (0 or more). *seconds: the engine's time, the floor of the next pass.
int OneQueryPass(const std::string& data, double size, const std::string& dir, const char* pass,
                 const CoreSet& cores, bool first, size_t* digest, double* seconds) {
    std::vector<Query> one = {{"$message = 'kw0042'", dir + "/one.csv"}};
    long peak = 0;
    PassResult p1 = ChildPass(data, one, &peak);
    Timed gf = Grep({"grep", "-F", "-c", "kw0042", data});
    Timed ge = Grep({"grep", "-E", "-c", "kw0042", data});
    Timed rg = Grep({"rg", "-F", "-c", "kw0042", data});
    const double floor = ReadFloor(data, cores.count);
    Print(pass, cores, size, p1, peak, gf, ge, rg);
    g_rows.push_back({pass, cores.name, p1.seconds, rg.count >= 0 ? rg.seconds : -1, gf.seconds, floor});
    *seconds = p1.seconds;
    int failures = SameAsFirst(pass, cores, one, digest, first);
    unlink(one.front().out.c_str());
    if (p1.rc != 0 || p1.hits != gf.count || (rg.count >= 0 && rg.count != gf.count)) {
        std::fprintf(stderr, "MISMATCH %s: engine %d, grep -F %lld, rg -F %lld\n", pass, p1.hits, gf.count, rg.count);
        ++failures;
    }
    return failures;
}

// The 1000-query pass over `data` on `cores` (800 message keywords kw0000..kw4794, 100 exact
// users, 100 numeric comparisons, each to its own file) beside grep -F -f, grep -E -f and rg -F -f
// with the 800 keywords, and its floor (`oneQuery` and the files written again); ten sampled
// keyword outputs are checked against grep -F -c. The failures.
int ManyQueryPass(const std::string& data, double size, const std::string& dir, const char* pass,
                  const CoreSet& cores, bool firstSet, size_t* digest, double oneQuery) {
    int failures = 0;
    std::vector<Query> many;
    std::string keywords;
    char text[64];
    for (int k = 0; k < kMessageKeywords; ++k) {
        std::snprintf(text, sizeof text, "kw%04d", k * (kKeywordRange / kMessageKeywords));
        keywords += std::string(text) + "\n";
        many.push_back({std::string("$message = '") + text + "'", dir + "/m" + std::to_string(k) + ".csv"});
    }
    for (int u = 0; u < kUserQueries; ++u) {
        std::snprintf(text, sizeof text, "$user == 'user%04d'", u * (kUsers / kUserQueries));
        many.push_back({text, dir + "/u" + std::to_string(u) + ".csv"});
    }
    for (int n = 0; n < kNumericQueries; ++n) {
        // Selective thresholds (sizes run from 0 to 99999): the pass measures searching, not
        // writing half of the input a hundred times.
        std::snprintf(text, sizeof text, "$size > %d", 99000 + n * 10);
        many.push_back({text, dir + "/n" + std::to_string(n) + ".csv"});
    }
    const std::string keywordFile = dir + "/keywords.txt";
    FILE* kf = std::fopen(keywordFile.c_str(), "wb");
    if (kf != nullptr) {
        std::fputs(keywords.c_str(), kf);
        std::fclose(kf);
    }
    long peak = 0;
    PassResult pm = ChildPass(data, many, &peak);
    Timed gfm = Grep({"grep", "-F", "-c", "-f", keywordFile, data});
    Timed gem = Grep({"grep", "-E", "-c", "-f", keywordFile, data});
    Timed rgm = Grep({"rg", "-F", "-c", "-f", keywordFile, data});
    Print(pass, cores, size, pm, peak, gfm, gem, rgm);
    if (pm.rc != 0) {
        std::fprintf(stderr, "MISMATCH %s: the run failed\n", pass);
        ++failures;
    }
    for (int i = 0; i < 10; ++i) {
        const int k = i * (kMessageKeywords / 10) + 3;
        std::snprintf(text, sizeof text, "kw%04d", k * (kKeywordRange / kMessageKeywords));
        Timed g = Grep({"grep", "-F", "-c", text, data});
        long long lines = CountLines(many[static_cast<size_t>(k)].out);
        if (lines != g.count) {
            std::fprintf(stderr, "MISMATCH %s %s: engine %lld, grep -F %lld\n", pass, text, lines, g.count);
            ++failures;
        }
    }
    failures += SameAsFirst(pass, cores, many, digest, firstSet);
    const double rewrite = RewriteWhole(many, dir);
    const double floor = rewrite >= 0 && oneQuery >= 0 ? oneQuery + rewrite : -1;
    if (floor >= 0)
        std::printf("pass=%s cores=%d floor %.3fs (one query %.3fs, files written again %.3fs) x%.2f of floor\n", pass,
                    cores.count, floor, oneQuery, rewrite, pm.seconds / floor);
    g_rows.push_back({pass, cores.name, pm.seconds, rgm.count >= 0 ? rgm.seconds : -1, gfm.seconds, floor});
    // The next pass does not pay for freeing these files.
    for (const Query& q : many)
        unlink(q.out.c_str());
    qvbench::SettleFolder(dir);
    return failures;
}

// ---- the console-style mix ----
// A web log of kConsoleRows rows (date, host, user, status, bytes, path) and 1000 queries of the
// three shapes the console makes, every query to its own file. `sparse` picks the constants so
// that each query hits under 1% of the rows: the status runs over 500 values, so that a range of
// two of them and one user of 300 stay below it together.
constexpr int kConsoleRows = 200000; // the full run's; a run of under 100 MB takes 2000 rows a megabyte
int g_consoleRows = kConsoleRows;
constexpr int kConsoleHosts = 40;
constexpr int kConsoleUsers = 300;
constexpr int kConsoleStatusLow = 100;
constexpr int kConsoleStatuses = 500;
constexpr int kConsoleShapeQueries[] = {334, 333, 333}; // 1000 in all

bool GenerateConsoleLog(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fputs("date,host,user,status,bytes,path\n", f);
    static const char* kPaths[] = {"/api/v1/items", "/static/app.js", "/login",  "/api/v2/orders",
                                   "/index.html",   "/img/logo.png",  "/search", "/admin/panel"};
    Lcg g;
    for (int i = 0; i < g_consoleRows; ++i) {
        const uint32_t a = g.Next(), b = g.Next(), c = g.Next();
        std::fprintf(f, "2024-%02u-%02u,web%02u,user%03u,%u,%u,%s\n", a % 12 + 1, b % 28 + 1, a % kConsoleHosts,
                     b % kConsoleUsers, kConsoleStatusLow + (c >> 13) % kConsoleStatuses, c % 8000,
                     kPaths[(a >> 8) % 8]);
    }
    return std::fclose(f) == 0;
}

struct ConsoleQuery {
    std::string engine; // the search expression
    std::string awk;    // the same test as an awk condition
};

std::vector<ConsoleQuery> ConsoleQueries(bool sparse) {
    std::vector<ConsoleQuery> q;
    char e[160], a[160];
    for (int i = 0; i < kConsoleShapeQueries[0]; ++i) {
        const int host = i % kConsoleHosts;
        const int bytes = sparse ? 7960 + i % 40 : 4000 + (i % 250) * 16;
        std::snprintf(e, sizeof e, "$host == 'web%02d' AND $bytes >= %d", host, bytes);
        std::snprintf(a, sizeof a, "$2 == \"web%02d\" && $5 >= %d", host, bytes);
        q.push_back({e, a});
    }
    static const char* kSparsePaths[] = {"admin", "logo", "login", "search"};
    for (int i = 0; i < kConsoleShapeQueries[1]; ++i) {
        const int month = sparse ? 12 : 1 + i % 12;
        const int day = sparse ? 20 + i % 8 : 1 + i % 28;
        const char* path = sparse ? kSparsePaths[i % 4] : (i % 2 == 0 ? "api" : "static");
        std::snprintf(e, sizeof e, "$date >= '2024\\-%02d\\-%02d' AND $path = '%s'", month, day, path);
        std::snprintf(a, sizeof a, "$1 >= \"2024-%02d-%02d\" && index($6, \"%s\") > 0", month, day, path);
        q.push_back({e, a});
    }
    for (int i = 0; i < kConsoleShapeQueries[2]; ++i) {
        const int low = kConsoleStatusLow + (sparse ? i % (kConsoleStatuses - 1) : i % 200);
        const int high = sparse ? low + 1 : low + 200;
        std::snprintf(e, sizeof e, "$status = '[%d,%d]' OR $user == 'user%03d'", low, high, i % kConsoleUsers);
        std::snprintf(a, sizeof a, "($4 >= %d && $4 <= %d) || $3 == \"user%03d\"", low, high, i % kConsoleUsers);
        q.push_back({e, a});
    }
    return q;
}

// The file floor of a pass: its result files read into memory and removed, then, timed, each written
// again whole as the engine writes a new result (a temporary beside it, written, closed and renamed
// onto its name), in query order. The seconds, or -1 when a file could not be read or written.
double RewriteWhole(const std::vector<Query>& queries, const std::string& dir) {
    std::vector<std::string> bytes(queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
        FILE* f = std::fopen(queries[i].out.c_str(), "rb");
        if (f == nullptr)
            return -1;
        char buf[65536];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes[i].append(buf, got);
        std::fclose(f);
        unlink(queries[i].out.c_str());
    }
    qvbench::SettleFolder(dir);
    const double start = Now();
    for (size_t i = 0; i < queries.size(); ++i) {
        const std::string temp = queries[i].out + "." + std::to_string(getpid()) + ".tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        const ssize_t n = write(fd, bytes[i].data(), bytes[i].size());
        if (close(fd) != 0 || n != static_cast<ssize_t>(bytes[i].size()) ||
            rename(temp.c_str(), queries[i].out.c_str()) != 0)
            return -1;
    }
    return Now() - start;
}

// One mawk pass over the log that tests every query on every row, each to its own file.
Timed MawkPass(const std::string& log, const std::vector<ConsoleQuery>& queries, const std::string& dir) {
    std::string program = "BEGIN { FS = \",\" } NR > 1 {\n";
    for (size_t i = 0; i < queries.size(); ++i)
        program += "if (" + queries[i].awk + ") print > \"" + dir + "/awk" + std::to_string(i) + ".csv\"\n";
    program += "}\n";
    const std::string programFile = dir + "/console.awk";
    FILE* f = std::fopen(programFile.c_str(), "wb");
    if (f == nullptr)
        return {};
    std::fputs(program.c_str(), f);
    std::fclose(f);
    Timed t = Grep({"mawk", "-f", programFile, log});
    t.count = t.seconds >= 0 ? CountLines(dir + "/awk0.csv") : -1;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> operands = qvbench::Operands(
        argc, argv, 2,
        "[MB] [work folder]\n"
        "  Searches a generated audit-log CSV of MB megabytes (default 200) with 1 and with 1000\n"
        "  queries, beside grep and ripgrep, on 1 core, 2 cores and every core of the program's\n"
        "  CPU affinity (taskset picks them). The work folder is made below $TMPDIR and removed\n"
        "  at the end unless one is given.\n",
        [](size_t index, const std::string& operand) { return index == 1 || qvbench::PositiveNumber(index, operand); });
    const int64_t mb = !operands.empty() ? std::atoll(operands[0].c_str()) : 200;
    const std::string dir = operands.size() > 1 ? operands[1] : qvbench::MakeWorkFolder("selbench");
    struct rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    const std::string data = dir + "/audit.csv";
    if (!Generate(data, mb * 1048576)) {
        std::fprintf(stderr, "cannot write %s\n", data.c_str());
        return 2;
    }
    qvbench::SettleFolder(dir);
    struct stat st;
    stat(data.c_str(), &st);
    const double size = static_cast<double>(st.st_size) / 1048576.0;
    CountLines(data); // warm-up read, untimed

    const std::vector<CoreSet> sets = CoreSets();
    if (sets.empty()) {
        std::fprintf(stderr, "cannot read the CPU affinity\n");
        return 2;
    }
    std::printf("core sets:");
    for (const CoreSet& c : sets)
        std::printf(" %s;", c.name.c_str());
    std::printf("\n");
    // The passes of one data set on every core set, each set's 1-query time the floor's share of
    // its 1000-query pass.
    auto passes = [&](const std::string& input, double mb, const char* onePass, const char* manyPass) {
        int failed = 0;
        size_t oneDigest = 0, manyDigest = 0;
        for (size_t i = 0; i < sets.size(); ++i) {
            if (!UseCores(sets[i])) {
                std::fprintf(stderr, "cannot run on %s\n", sets[i].name.c_str());
                return failed + 1;
            }
            double one = -1;
            failed += OneQueryPass(input, mb, dir, onePass, sets[i], i == 0, &oneDigest, &one);
            failed += ManyQueryPass(input, mb, dir, manyPass, sets[i], i == 0, &manyDigest, one);
        }
        UseCores(sets.back());
        return failed;
    };
    int failures = passes(data, size, "1q", "1000q");

    // The same passes over the shared-prefix set, of the same size.
    const std::string prefixData = dir + "/audit-prefix.csv";
    if (!GeneratePrefixSet(prefixData, mb * 1048576)) {
        std::fprintf(stderr, "cannot write %s\n", prefixData.c_str());
        return 2;
    }
    qvbench::SettleFolder(dir);
    stat(prefixData.c_str(), &st);
    const double prefixSize = static_cast<double>(st.st_size) / 1048576.0;
    std::printf("shared-prefix set: %lld rows\n", CountLines(prefixData) - 1); // also its warm-up read
    failures += passes(prefixData, prefixSize, "1q-prefix", "1000q-prefix");
    unlink(prefixData.c_str());
    qvbench::SettleFolder(dir);

    // The console-style mix over a 200,000-row log: one query of it, all 1000, beside one mawk
    // pass testing each query in turn; dense constants and sparse ones (each under 1% of rows).
    if (mb < 100)
        g_consoleRows = static_cast<int>(mb * 2000);
    const std::string log = dir + "/console.csv";
    if (!GenerateConsoleLog(log)) {
        std::fprintf(stderr, "cannot write %s\n", log.c_str());
        return 2;
    }
    qvbench::SettleFolder(dir);
    CountLines(log);
    stat(log.c_str(), &st);
    const double logMB = static_cast<double>(st.st_size) / 1048576.0;
    for (bool sparse : {false, true}) {
        const char* pass = sparse ? "console-sparse" : "console-dense";
        const std::vector<ConsoleQuery> mix = ConsoleQueries(sparse);
        std::vector<Query> all;
        const std::string stem = dir + (sparse ? "/cs" : "/cd");
        for (size_t i = 0; i < mix.size(); ++i)
            all.push_back({mix[i].engine, stem + std::to_string(i) + ".csv"});
        size_t digest = 0;
        for (size_t set = 0; set < sets.size(); ++set) {
            const CoreSet& cores = sets[set];
            const bool last = set + 1 == sets.size();
            UseCores(cores);
            long peakOne = 0, peakAll = 0;
            PassResult one1 = ChildPass(log, {all.front()}, &peakOne);
            PassResult pall = ChildPass(log, all, &peakAll);
            failures += SameAsFirst(pass, cores, all, &digest, set == 0);
            // The hits of each query, read before the files are written again for the floor.
            std::vector<long long> hits(all.size());
            for (size_t i = 0; i < all.size(); ++i)
                hits[i] = CountLines(all[i].out);
            const double rewrite = RewriteWhole(all, dir);
            Timed awk;
            if (last)
                awk = MawkPass(log, mix, dir);
            std::printf("pass=%s cores=%d MB=%.0f rows=%d engine 1 query %.3fs cpu %.3fs | 1000 queries %.3fs cpu %.3fs "
                        "x%.1f of one | ",
                        pass, cores.count, logMB, g_consoleRows, one1.seconds, one1.cpu, pall.seconds, pall.cpu,
                        one1.seconds > 0 ? pall.seconds / one1.seconds : 0);
            // The floor: one query of the mix and the same result files written again whole.
            const double floor = rewrite >= 0 ? one1.seconds + rewrite : -1;
            if (rewrite >= 0)
                std::printf("floor %.3fs (one query, files written again %.3fs) x%.2f of floor | ", floor, rewrite,
                            pall.seconds / floor);
            else
                std::printf("floor failed | ");
            g_rows.push_back({pass, cores.name, pall.seconds, -1, -1, floor});
            // The most any one query hit: the sparse mix keeps each under 1% of the rows.
            long long most = 0;
            int unlikeMawk = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                most = std::max(most, hits[i]);
                // mawk makes no file for a query that hits nothing.
                const long long awkHits =
                    awk.count >= 0 ? std::max(0LL, CountLines(dir + "/awk" + std::to_string(i) + ".csv")) : hits[i];
                if (hits[i] != awkHits && ++unlikeMawk <= 3)
                    std::fprintf(stderr, "note %s query %zu (%s): engine %lld, mawk %lld\n", pass, i + 1,
                                 all[i].text.c_str(), hits[i], awkHits);
            }
            if (awk.count >= 0)
                std::printf("queries whose hits differ from mawk's %d | ", unlikeMawk);
            if (awk.seconds >= 0)
                std::printf("mawk one pass %.2fs cpu %.2fs x%.1f | ", awk.seconds, awk.cpu,
                            pall.seconds > 0 ? awk.seconds / pall.seconds : 0);
            else if (last)
                std::printf("mawk skipped | ");
            std::printf("most hits of one query %lld (%.2f%% of rows) | peakRSS=%ldMB\n", most,
                        100.0 * static_cast<double>(most) / g_consoleRows, peakAll);
            if (one1.rc != 0 || pall.rc != 0) {
                std::fprintf(stderr, "MISMATCH %s on %s: the run failed\n", pass, cores.name.c_str());
                ++failures;
            }
            // The next pass does not pay for freeing this one's files (the dense hits are about 1 GB).
            for (size_t i = 0; i < all.size(); ++i) {
                unlink(all[i].out.c_str());
                if (last)
                    unlink((dir + "/awk" + std::to_string(i) + ".csv").c_str());
            }
            qvbench::SettleFolder(dir);
        }
    }
    PrintTable();
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
