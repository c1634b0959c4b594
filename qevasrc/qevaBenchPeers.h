// Peers of the query engine's benchmarks that need more than a command: DuckDB, through the npm
// package @duckdb/node-api run by node. The package is looked for in the node_modules folder named
// by QV_BENCH_NODE_MODULES, else in ~/.cache/qv-bench/node_modules (made by
// `npm install --prefix ~/.cache/qv-bench @duckdb/node-api`). Without node or the package the
// benchmarks print "skipped" for DuckDB.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qevasrc/qevaBenchFrame.h"

extern char** environ;

namespace qvbench {

// Runs argv with NODE_PATH set and stdout into `out`; the exit status, or -1. `peakKb`, when given,
// receives the child's peak resident set in kilobytes.
inline int SpawnNode(const std::vector<std::string>& args, const std::string& modules, const std::string& out,
                     long* peakKb = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("NODE_PATH=", 0) != 0)
            env.emplace_back(*e);
    }
    env.push_back("NODE_PATH=" + modules);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    TrackChild(pid, true);
    int status = 0;
    struct rusage usage {};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    TrackChild(pid, false);
    if (peakKb != nullptr)
        *peakKb = waited ? usage.ru_maxrss : -1;
    if (!waited || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The node_modules folder where node finds @duckdb/node-api, or "" (DuckDB is skipped).
inline std::string DuckDbModules(const std::string& dir) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("QV_BENCH_NODE_MODULES"); env != nullptr && *env != '\0')
        candidates.emplace_back(env);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.push_back(std::string(home) + "/.cache/qv-bench/node_modules");
    for (const std::string& modules : candidates) {
        if (SpawnNode({"node", "-e", "require('@duckdb/node-api')"}, modules, dir + "/duckdb.probe") == 0)
            return modules;
    }
    return "";
}

// Runs one statement in a fresh in-memory DuckDB with `threads` threads (0: as many as it likes) and
// returns the seconds it took as DuckDB's caller sees them (the CSV reading is part of the
// statement), or -1 when it failed. `cpuSeconds`, when given, receives the processor time of the
// statement (user and system, all threads): on a loaded machine a steadier figure than the clock.
// `peakMb`, when given, receives the peak resident set of the node process that ran DuckDB, in MB
// (node itself included: DuckDbBaseMb gives that part).
inline double DuckDbSeconds(const std::string& modules, const std::string& dir, const std::string& sql, int threads,
                            double* cpuSeconds = nullptr, long* peakMb = nullptr) {
    std::string quoted;
    for (char c : sql) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    const std::string script = dir + "/duckdb.js";
    {
        std::ofstream js(script);
        js << "const { DuckDBInstance } = require('@duckdb/node-api');\n"
           << "(async () => {\n"
           << "  const options = " << (threads > 0 ? "{ threads: '" + std::to_string(threads) + "' }" : "{}")
           << ";\n"
           << "  const instance = await DuckDBInstance.create(':memory:', options);\n"
           << "  const connection = await instance.connect();\n"
           << "  const start = process.hrtime.bigint();\n"
           << "  const cpu = process.cpuUsage();\n"
           << "  await connection.run('" << quoted << "');\n"
           << "  const used = process.cpuUsage(cpu);\n"
           << "  console.log(Number(process.hrtime.bigint() - start) / 1e9, (used.user + used.system) / 1e6);\n"
           << "})().catch(() => process.exit(1));\n";
    }
    const std::string out = dir + "/duckdb.out";
    long peakKb = -1;
    const int status = SpawnNode({"node", script}, modules, out, &peakKb);
    if (peakMb != nullptr)
        *peakMb = peakKb >= 0 ? peakKb / 1024 : -1;
    if (status != 0)
        return -1;
    double seconds = -1, cpu = -1;
    std::ifstream(out) >> seconds >> cpu;
    if (cpuSeconds != nullptr)
        *cpuSeconds = cpu;
    return seconds;
}

// The peak resident set in MB of a node process that loads DuckDB and runs a statement that reads
// nothing: what the node process weighs before DuckDB's work, to be set beside the peaks above.
inline long DuckDbBaseMb(const std::string& modules, const std::string& dir) {
    long peak = -1;
    if (DuckDbSeconds(modules, dir, "SELECT 1", 0, nullptr, &peak) < 0)
        return -1;
    return peak;
}

} // namespace qvbench
