// lumcerrids OUT: writes to OUT, one a line and each once, the ids of the catalogue messages that the
// message block of a transport failure (PUMCCERR) can be made of, in the catalogue's spelling
// ("LUM17331"): every id the transport table gives any error code, over TCP/IP and over the tunnel.
// Each of these texts is filled with the error code as its one insert, so the build's catalogue check
// refuses a text of one of them without "%1". Build tool, never installed.
#include <cstdio>
#include <set>
#include <string>

#include "request_format.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumcerrids OUT\n");
        return 2;
    }
    std::set<uint32_t> numbers;
    for (uint32_t code = 0; code <= UINT16_MAX; ++code) {
        numbers.insert(lumc::TransportMessageNumber(code, false));
        numbers.insert(lumc::TransportMessageNumber(code, true));
    }
    // Written under a temporary name, so that a failed run leaves no list for the check to trust.
    const std::string temporary = std::string(argv[1]) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) {
        std::perror(temporary.c_str());
        return 1;
    }
    for (uint32_t number : numbers)
        std::fprintf(out, "LUM%05u\n", static_cast<unsigned>(number));
    if (std::fclose(out) != 0 || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
