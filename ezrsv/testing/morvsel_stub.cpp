// A stand-in of the search command for the retrieval server's tests, installed as
// <bin>/morvSelect.dll/morvSelect. It takes the server's options (-s -i -q -o), reads the data
// file from the input definition file and the result path from the output definition file, and
// acts by the first line of <machine root>/morvsel_stub whose first word occurs in the data
// file's path ("*" for any):
//   <word> sleep <ms>            sleeps, then copies
//   <word> fail <status> <text>  writes the text and a line feed to standard error, exits
//   <word> copy                  copies the data file to the result (also without any line)
// Each run first appends "<pid> <data file path>" and a line feed to <machine root>/morvsel_stub.log
// and writes its PATH to <machine root>/morvsel_stub.path.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The path between the first two double quotes of the text.
std::string Quoted(const std::string& text) {
    size_t open = text.find('"');
    size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

} // namespace

int main(int argc, char** argv) {
    std::string in_def, out_def;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-i") == 0)
            in_def = argv[i + 1];
        if (strcmp(argv[i], "-o") == 0)
            out_def = argv[i + 1];
    }
    std::string data = Quoted(ReadAll(in_def));
    std::string result = Quoted(ReadAll(out_def));
    const char* root = getenv("QV_MACHINE_ROOT");
    {
        std::ofstream started(std::string(root != nullptr ? root : "") + "/morvsel_stub.log", std::ios::app);
        started << getpid() << " " << data << "\n";
        const char* path = getenv("PATH");
        std::ofstream(std::string(root != nullptr ? root : "") + "/morvsel_stub.path", std::ios::trunc)
            << (path != nullptr ? path : "");
    }
    std::istringstream control(ReadAll(std::string(root != nullptr ? root : "") + "/morvsel_stub"));
    std::string line;
    while (std::getline(control, line)) {
        std::istringstream words(line);
        std::string match, action;
        words >> match >> action;
        if (match != "*" && data.find(match) == std::string::npos)
            continue;
        if (action == "sleep") {
            long ms = 0;
            words >> ms;
            usleep(static_cast<useconds_t>(ms) * 1000);
        } else if (action == "fail") {
            int status = 1;
            std::string text;
            words >> status;
            std::getline(words >> std::ws, text);
            fprintf(stderr, "%s\n", text.c_str());
            return status;
        }
        break;
    }
    std::ofstream out(result, std::ios::binary | std::ios::trunc);
    out << ReadAll(data);
    return out ? 0 : 1;
}
