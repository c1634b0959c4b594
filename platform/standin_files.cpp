/*
 * Reads and appends small text files below the machine root, opening the file anew in each call,
 * so nothing is kept between calls.
 */
#include "standin_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "machine_root.h"

namespace qv::platform {

std::string StandinPath(const std::string& folder, const std::string& name) {
    return MachinePath(folder + "/" + name);
}

std::optional<long long> StandinNumber(const std::string& folder, const std::string& name) {
    std::ifstream in(StandinPath(folder, name), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    std::string number = text.substr(begin, end - begin + 1);
    char* stop = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would spoil a good
    // number.
    errno = 0;
    long long value = std::strtoll(number.c_str(), &stop, 10);
    // Text after the digits is refused too: "12 34" stops at the blank and gives nothing.
    if (errno != 0 || stop == number.c_str() || *stop != '\0') return std::nullopt;
    return value;
}

std::vector<std::string> StandinLines(const std::string& folder, const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(StandinPath(folder, name), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool AppendStandinLine(const std::string& folder, const std::string& name, const std::string& line) {
    // The results are ignored because the folders may already exist; a real failure shows when
    // fopen fails.
    mkdir(MachineRoot().c_str(), 0755);
    mkdir(MachinePath(folder).c_str(), 0755);
    FILE* f = std::fopen(StandinPath(folder, name).c_str(), "abe");
    if (f == nullptr) return false;
    bool ok = std::fprintf(f, "%s\n", line.c_str()) >= 0;
    // fclose comes first, so the file is closed even after a failed write, and it reports errors
    // from flushing buffered text.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qv::platform
