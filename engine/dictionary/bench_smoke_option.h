// The one option of the dictionary client's benchmarks (header only): "smoke" for the short run CI
// makes, nothing for the full run. `--help` (or `-h`) prints the usage on standard output and exits
// 0; any other argument is refused with the usage on standard error and exit status 2, before any
// work is done. These benchmarks make no files, so they have no work folder to remove.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumvw::bench {

// True for a smoke run. `usage` is the text after "usage: <program> [smoke]", ending in "\n".
inline bool SmokeOption(int argc, char** argv, const char* usage) {
    const char* program = argc > 0 ? argv[0] : "benchmark";
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s [smoke]\n%s", program, usage);
            std::exit(0);
        }
        if (std::strcmp(argv[i], "smoke") != 0 || smoke) {
            std::fprintf(stderr, "%s: %s: not a valid argument\nusage: %s [smoke]\n%s", program, argv[i], program,
                         usage);
            std::exit(2);
        }
        smoke = true;
    }
    return smoke;
}

} // namespace lumvw::bench
