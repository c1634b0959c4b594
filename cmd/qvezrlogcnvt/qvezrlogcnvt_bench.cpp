// Normalizer throughput end to end, beside grep's, sed's and lognormalizer's figures for the same
// pattern and file.
//
//   qvezrlogcnvt_bench [records] [work folder]     (default 1000000 records in a new folder in /tmp)
//   qvezrlogcnvt_bench --raw-logs [work folder]    (1 000 raw logs against 10 000, see ManyRawLogs)
//
// A stand-in machine of its own is made in the work folder (registry, management and converter
// stand-ins, a tool-set tree with the sample item definitions). One raw log of about 200-byte
// records is generated, once in UTF-8 (run under code type 4) and once in Shift_JIS (under code
// type 2); the rule has 8 filters, of which the 5th matches nine records in ten and fills 6 items.
// Printed: records/s and MB/s of the whole run of qvezrlogcnvt (the management stand-in answers
// every line's time stamp, which is part of the figure, without logging these calls); records/s
// of reg_search alone for the winning pattern; lines/s of `grep -E -c` and
// `sed -E -n 's/.../\1/p'` (LC_ALL=C) on the same file, with the ratio; and of lognormalizer
// (liblognorm, "skipped" when missing) with a rulebase that extracts the winning filter's fields
// (and a few more) into JSON, printing only the records it parsed. Exits non-zero when a count
// disagrees. Beside the normalizer's and lognormalizer's clock figures their processor time (user
// and system) is printed, a steadier figure on a loaded machine; the normalizer's clock includes
// the flush of its output to disk before the commit, which lognormalizer writing to a file does
// not do. Last, the default road: the same records as a UTF-8 log on a Shift_JIS installation,
// with every trace setting at its default (the tracer stand-in loaded), beside the tracer-off run.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binrule_format.h"
#include "qvatmapi.h"
#include "rule_regexp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace rule = qv::rule;

constexpr long kDefaultRecords = 1000000;
constexpr int kFilters = 8;
constexpr int kWinner = 4; // the 5th filter
constexpr const char* kPatterns[kFilters] = {
    "^FATAL ",      "panic: ",          "segfault at [0-9]+", "oom-killer", "login user=[a-z]+ from",
    "logout user=", "denied by policy", "reboot requested"};
constexpr const char* kGrepPattern = "login user=[a-z]+ from";
constexpr const char* kSedScript = "s/.*login user=([a-z]+) from.*/\\1/p";
constexpr const char* kRulebase =
    "version=2\n"
    "rule=:%date:word% %time:word% host=%host:word% pid=%pid:number% login user=%user:word% from %from:word% "
    "port %port:number% session=%session:word% result=%result:word% %text:string-to{\"extradata\":\" msg=\"}% "
    "msg=%msg:rest%\n";

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds (user and system) of the waited-for children so far.
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Lcg {
    uint64_t s = 0x9E3779B97F4A7C15ULL;
    uint32_t Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    }
};

// The records; `sjis` adds Shift_JIS text (表示 ソフト) to every record.
long Generate(const std::string& path, long records, bool sjis, long* matching) {
    static const char* kUsers[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi"};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return -1;
    Lcg lcg;
    long bytes = 0;
    *matching = 0;
    char line[512];
    for (long i = 0; i < records; ++i) {
        uint32_t r = lcg.Next();
        long second = i % 86400;
        bool login = r % 10 != 0;
        *matching += login ? 1 : 0;
        int n =
            std::snprintf(line, sizeof line,
                          "2008/01/01 %02ld:%02ld:%02ld host=srv%02u pid=%05u %s user=%s from 10.0.%u.%u port %u "
                          "session=%08x result=ok %s msg=\"client request served, bytes=%u\"\n",
                          second / 3600, second / 60 % 60, second % 60, r % 50, r % 32768, login ? "login" : "logout",
                          kUsers[r % 8], r % 256, (r >> 8) % 256, 1024 + r % 60000, lcg.Next(),
                          sjis ? "\x95\x5c\x8e\xa6 \x83\x5c\x83\x74\x83\x67" : "text display", r % 100000);
        bytes += n;
        std::fwrite(line, 1, static_cast<size_t>(n), f);
    }
    std::fclose(f);
    return bytes;
}

// The compiled rule: 8 filters, the 5th with 6 entries (a set text needs no match to find).
std::string Rule() {
    std::string body;
    for (int i = 0; i < kFilters; ++i) {
        std::vector<rule::FILTERENT> entries;
        auto add = [&](uint32_t kind, uint32_t order, uint32_t target, std::string a, std::string b, std::string set,
                       char separator = 0) {
            rule::FILTERENT e;
            e.key_kind = kind;
            e.order = order;
            e.target_item = target;
            e.title1 = std::move(a);
            e.title2 = std::move(b);
            e.set_text = std::move(set);
            e.separator = static_cast<uint8_t>(separator);
            entries.push_back(std::move(e));
        };
        add(rule::kKeySetParam, 0, 23, "", "", "filter " + std::to_string(i + 1));
        if (i == kWinner) {
            add(rule::kKeyTitleParam, 1, 20, "user=", " ", "");
            add(rule::kKeyTitleParam, 1, 21, "from ", " ", "");
            add(rule::kKeyPositionParam, 3, 22, "", "", "", ' ');
            add(rule::kKeyTitleParam, 1, 25, "session=", " ", "");
            add(rule::kKeyTitleParam, 1, 26, "msg=", "", "");
        }
        body += rule::EncodeFilterBlock(static_cast<uint32_t>(2 + 4 * i), kPatterns[i], entries);
    }
    return rule::EncodeBinRuleHeader(static_cast<uint32_t>(rule::kBinRuleHeaderSize + body.size()), kFilters) + body;
}

void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Runs a program with its standard output into `out` (and its standard input from `in` unless
// empty); the exit code, or -1.
int Spawn(std::vector<std::string> args, const std::string& out, const std::string& in = "") {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!in.empty())
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    pid_t pid = 0;
    int status = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long CountLines(const std::string& dir) {
    long lines = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".csv")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            ++lines;
    }
    return lines;
}

// Seconds the management stand-in takes to answer the time stamps of these lines (one call per
// line, as the run makes them), so that the normalizer's own share can be shown; < 0 when the
// stand-in cannot be loaded.
double StandinSeconds(const std::vector<std::string>& lines) {
    void* library = dlopen(QV_OUTSIDE_LIB_DIR "/libqvatmapi.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return -1;
    auto pre = reinterpret_cast<QvQvatmPreProc>(dlsym(library, "Qv_QvatmPre"));
    auto open = reinterpret_cast<QvRecDateOpenProc>(dlsym(library, "Qv_RecDateOpen"));
    auto get = reinterpret_cast<QvRecDateGetProc>(dlsym(library, "Qv_RecDateGet"));
    auto close = reinterpret_cast<QvRecDateCloseProc>(dlsym(library, "Qv_RecDateClose"));
    auto post = reinterpret_cast<QvQvatmPostProc>(dlsym(library, "Qv_QvatmPost"));
    double seconds = -1;
    uint32_t api = 0, handle = 0;
    static char error[QVATM_ERROR_SIZE];
    if (pre != nullptr && open != nullptr && get != nullptr && close != nullptr && post != nullptr && pre(&api) == 0 &&
        open("srv1", "bench", &handle, error, api) == 0) {
        char stamp[QVATM_STAMP_SIZE];
        double start = Now();
        for (const std::string& line : lines)
            get(handle, line.c_str(), stamp, sizeof stamp, error, api);
        seconds = Now() - start;
        close(&handle, error, api);
        post(&api);
    }
    dlclose(library);
    return seconds;
}

struct Machine {
    std::string work, root, install, store, out;
    explicit Machine(const std::string& w)
        : work(w), root(w + "/machine"), install(w + "/install"), store(w + "/storage"), out(w + "/out") {}
    // With `traces` the trace settings file holds them; NULL leaves it out, so that every trace
    // setting has its default (the outside tracer loaded, levels 2), as on a machine the guide makes.
    bool Make(bool sjis, const char* traces = "[Trace]\r\nCTraceLevel=0\r\nFTraceLevel=1\r\n") {
        fs::remove_all(root);
        fs::remove_all(install);
        fs::remove_all(store);
        fs::remove_all(out);
        for (const char* folder : {"bin", "etc/rule", "var/etc", "var/tmp", "var/log", "data/etc", "data/rule"})
            fs::create_directories(install + "/qvezr/" + folder);
        fs::create_directories(install + "/iconv");
        fs::create_directories(store);
        fs::create_directories(out);
        std::string registry = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvern\\QvFennel\\CurrentVersion]\n"
                               "\"XQ FullPathName\"=sz:" +
                               install + "\n\"Common PathName\"=sz:" + install +
                               "/common\n\"XQ InstallType\"=dword:00008000\n";
        if (sjis)
            registry += "\"Code\"=sz:SJIS\n";
        registry += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvPlatform\\Loader]\n\"LibraryPath\"=sz:" QV_OUTSIDE_LIB_DIR "\n";
        Write(root + "/registry.txt", registry);
        Write(root + "/qvatmapi/savedir", store + "\n");
        std::error_code ec;
        fs::copy_file(QV_OUTSIDE_LIB_DIR "/libb2wricnv.so", install + "/iconv/libb2wricnv.so", ec);
        fs::copy_file(LOGCNVT_SAMPLES "/etc/qvezritem.csv", install + "/qvezr/var/etc/qvezritem.csv", ec);
        Write(install + "/qvezr/data/rule/qvezrrule_bench.bin", Rule());
        // By default traces as a production machine keeps them: level 1 into the trace file, no
        // tracer library.
        if (traces != nullptr)
            Write(install + "/qvezr/data/etc/ezrconfl.ini", traces);
        Write(install + "/qvezr/data/etc/qvezrconf.ini", "[Directory]\r\nNormalizeDir=" + out + "\r\n");
        setenv("QV_MACHINE_ROOT", root.c_str(), 1);
        return !ec;
    }
};

// Many raw logs in one run: 1 000 raw logs of one day (one server each, two records) into an empty
// output folder and progress file, then 10 000. Each raw log gets its own normalized file and
// progress line, so what a run does per raw log with the folder or the progress file shows in the
// ratio: 10x the raw logs should cost about 10x the time (the bound is 15x), and the same
// memory. Printed: seconds, raw logs/s and peak resident memory of each run, and the ratios.
int ManyRawLogs(const std::string& work) {
    struct Figure {
        int rawlogs;
        double seconds = 0;
        long peak_kib = 0;
    } figures[] = {{1000}, {10000}};
    Machine machine(work);
    for (Figure& f : figures) {
        if (!machine.Make(false)) {
            std::fprintf(stderr, "cannot set up %s\n", work.c_str());
            return 1;
        }
        for (int i = 0; i < f.rawlogs; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/h%05d_bench_U_20080101.log", i);
            Write(machine.store + name, "2008/01/01 10:00:00 host=h pid=1 login user=alice from 10.0.0.1 port 22\n"
                                        "2008/01/01 10:00:01 host=h pid=1 logout user=alice\n");
        }
        std::string out = work + "/stdout";
        std::vector<char*> argv = {const_cast<char*>(LOGCNVT_PROGRAM), const_cast<char*>("-B"),
                                   const_cast<char*>("20080101"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        double start = Now();
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        rusage usage{};
        if (rc != 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the run over %d raw logs failed\n", f.rawlogs);
            return 1;
        }
        f.seconds = Now() - start;
        f.peak_kib = usage.ru_maxrss;
        long lines = CountLines(machine.out);
        std::printf("  %6d raw logs %8.2f s %8.0f raw logs/s, peak %6ld KiB\n", f.rawlogs, f.seconds,
                    f.rawlogs / f.seconds, f.peak_kib);
        if (lines != 2L * f.rawlogs) {
            std::fprintf(stderr, "normalized %ld lines of %d records\n", lines, 2 * f.rawlogs);
            return 1;
        }
    }
    std::printf("  ratio 10 000 / 1 000: time %.1fx (bound 15x), peak memory %.2fx\n",
                figures[1].seconds / figures[0].seconds,
                static_cast<double>(figures[1].peak_kib) / static_cast<double>(figures[0].peak_kib));
    return figures[1].seconds <= 15 * figures[0].seconds ? 0 : 1;
}

// The default road beside the tracer-off one: a UTF-8 raw log on a Shift_JIS installation (the
// guide's machine), once with every trace setting at its default (the tracer stand-in loaded and
// given every trace call, the trace file and ring at level 2) and once with the tracer off. Prints
// both and their ratio (the aim: at most 1.5); non-zero when a count disagrees or the tracer
// stand-in at its defaults writes anything.
int DefaultRoad(Machine& machine, long records) {
    struct Road {
        const char* name;
        const char* traces;
        double seconds = 0, cpu = 0;
    } roads[] = {{"tracer off", "[Trace]\r\nCTraceLevel=0\r\nFTraceLevel=1\r\n"}, {"default settings", nullptr}};
    int failures = 0;
    std::printf("default road, %ld records (UTF-8 log, Shift_JIS installation)\n", records);
    for (Road& road : roads) {
        if (!machine.Make(true, road.traces))
            return 1;
        long matching = 0;
        Generate(machine.store + "/srv1_bench_U_20080101.log", records, false, &matching);
        double start = Now();
        double cpu = ChildrenCpu();
        int rc = Spawn({LOGCNVT_PROGRAM, "-B", "20080101"}, machine.work + "/stdout");
        road.seconds = Now() - start;
        road.cpu = ChildrenCpu() - cpu;
        long lines = CountLines(machine.out);
        std::error_code ec;
        auto calls = fs::file_size(machine.root + "/b2wvgtad/calls.log", ec);
        std::printf("  %-26s %8.0f records/s (%.2f s, cpu %.2f s, exit %d, tracer log %ju bytes)\n", road.name,
                    records / road.seconds, road.seconds, road.cpu, rc, ec ? uintmax_t{0} : uintmax_t{calls});
        if (rc != 0 || lines != records) {
            std::fprintf(stderr, "normalized %ld lines of %ld records\n", lines, records);
            ++failures;
        }
        if (!ec && calls > 0) {
            std::fprintf(stderr, "the tracer stand-in wrote %ju bytes at its defaults\n", uintmax_t{calls});
            ++failures;
        }
    }
    double ratio = roads[1].seconds / roads[0].seconds;
    std::printf("  %-26s %8.2f (default seconds per tracer-off seconds; cpu %.2f)\n", "ratio", ratio,
                roads[0].cpu > 0 ? roads[1].cpu / roads[0].cpu : 0);
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: qvezrlogcnvt_bench [records] [work folder]   (default %ld records in a new folder in "
                    "/tmp)\n"
                    "       qvezrlogcnvt_bench --raw-logs [work folder]  (1 000 raw logs against 10 000)\n",
                    kDefaultRecords);
        return 0;
    }
    const bool rawlogs = argc > 1 && std::strcmp(argv[1], "--raw-logs") == 0;
    long records = argc > 1 && !rawlogs ? std::atol(argv[1]) : kDefaultRecords;
    std::string work = argc > 2 ? argv[2] : "";
    if (work.empty()) {
        char pattern[] = "/tmp/qvezrlogcnvt-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return 1;
        work = pattern;
    }
    if (records < 1)
        return 1;
    if (rawlogs) {
        std::printf("qvezrlogcnvt over many raw logs\n");
        int rc = ManyRawLogs(work);
        if (argc <= 2)
            fs::remove_all(work);
        return rc;
    }
    Machine machine(work);
    int failures = 0;
    std::printf("qvezrlogcnvt end to end, %ld records\n", records);
    double run_seconds = 0, run_cpu = 0;
    for (bool sjis : {false, true}) {
        if (!machine.Make(sjis)) {
            std::fprintf(stderr, "cannot set up %s\n", work.c_str());
            return 1;
        }
        std::string raw = machine.store + (sjis ? "/srv1_bench_S_20080101.log" : "/srv1_bench_U_20080101.log");
        long matching = 0;
        long bytes = Generate(raw, records, sjis, &matching);
        double start = Now();
        double cpu = ChildrenCpu();
        int rc = Spawn({LOGCNVT_PROGRAM, "-B", "20080101"}, work + "/stdout");
        double seconds = Now() - start;
        run_seconds = seconds;
        run_cpu = ChildrenCpu() - cpu;
        long lines = CountLines(machine.out);
        std::printf("  %-26s %8.0f records/s %7.1f MB/s (%.2f s, cpu %.2f s, exit %d)\n",
                    sjis ? "Shift_JIS, code type 2" : "UTF-8, code type 4", records / seconds, bytes / seconds / 1e6,
                    seconds, run_cpu, rc);
        if (rc != 0 || lines != records) {
            std::fprintf(stderr, "normalized %ld lines of %ld records\n", lines, records);
            ++failures;
        }
        if (sjis)
            continue;

        // The matcher alone, over the same lines.
        std::ifstream in(raw, std::ios::binary);
        std::vector<std::string> text;
        for (std::string line; std::getline(in, line);)
            text.push_back(line);
        rule::regexp* prog = rule::reg_compile(kPatterns[kWinner]);
        start = Now();
        long found = 0;
        for (const std::string& line : text)
            found += rule::reg_search(prog, line.c_str());
        double matcher = Now() - start;
        rule::reg_free(prog);

        setenv("LC_ALL", "C", 1);
        start = Now();
        Spawn({"grep", "-E", "-c", kGrepPattern, raw}, work + "/grep.out");
        double grep = Now() - start;
        start = Now();
        Spawn({"sed", "-E", "-n", kSedScript, raw}, work + "/sed.out");
        double sed = Now() - start;
        Write(work + "/bench.rb", kRulebase);
        start = Now();
        const double lognormCpuStart = ChildrenCpu();
        int lognormRc =
            Spawn({"lognormalizer", "-r", work + "/bench.rb", "-e", "json", "-p"}, work + "/lognorm.out", raw);
        double lognorm = Now() - start;
        const double lognormCpu = ChildrenCpu() - lognormCpuStart;
        unsetenv("LC_ALL");
        std::string grep_line;
        std::getline(std::ifstream(work + "/grep.out") >> std::ws, grep_line);
        long grep_count = std::atol(grep_line.c_str());
        double standin = StandinSeconds(text);
        if (standin >= 0 && standin < run_seconds)
            std::printf("  %-26s %8.0f records/s (the stand-in's %.2f s taken off)\n", "normalizer without it",
                        records / (run_seconds - standin), standin);
        std::printf("  %-26s %8.0f records/s\n", "reg_search alone", records / matcher);
        std::printf("  %-26s %8.0f lines/s\n", "grep -E -c", records / grep);
        std::printf("  %-26s %8.0f lines/s\n", "sed -E -n s/../\\1/p", records / sed);
        std::printf("  %-26s %8.2f (grep lines/s per reg_search records/s)\n", "ratio", matcher / grep);
        long lognorm_count = -1;
        if (lognormRc == 0) {
            std::ifstream parsed(work + "/lognorm.out", std::ios::binary);
            lognorm_count = 0;
            for (std::string line; std::getline(parsed, line);)
                lognorm_count += line.find("\"user\": ") != std::string::npos ? 1 : 0;
            std::printf("  %-26s %8.0f lines/s, ratio %.2f (normalizer records/s per lognormalizer lines/s)\n",
                        "lognormalizer -p", records / lognorm, lognorm / run_seconds);
            std::printf("  %-26s %8.2f s, normalizer %.2f s, ratio %.2f (lognormalizer's per the normalizer's)\n",
                        "lognormalizer cpu", lognormCpu, run_cpu, run_cpu > 0 ? lognormCpu / run_cpu : 0);
        } else {
            std::printf("  %-26s %8s\n", "lognormalizer -p", "skipped");
        }
        if (found != matching || grep_count != matching || (lognorm_count >= 0 && lognorm_count != matching)) {
            std::fprintf(stderr, "matches: reg_search %ld, grep %ld, lognormalizer %ld, generated %ld\n", found,
                         grep_count, lognorm_count, matching);
            ++failures;
        }
    }
    failures += DefaultRoad(machine, records);
    if (argc <= 2)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
