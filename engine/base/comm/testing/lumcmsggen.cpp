// lumcmsggen LIST OUTDIR [SUFFIX]: writes one catalogue file per id group of the text list LIST
// into OUTDIR, named "<LUxxx><SUFFIX>" (SUFFIX defaults to ".msg"). Test tool, never installed.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "catalogue_writer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lumcmsggen LIST OUTDIR [SUFFIX]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::pair<std::string, lumc::testing::CatalogueMessage>> messages;
    std::string error;
    if (!in || !lumc::testing::ParseMessageList(text.str(), &messages, &error)) {
        std::fprintf(stderr, "lumcmsggen: %s: %s\n", argv[1], error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    std::map<std::string, std::vector<lumc::testing::CatalogueMessage>> files;
    for (auto& [file, message] : messages) {
        files[file].push_back(message);
    }
    const std::string suffix = argc > 3 ? argv[3] : ".msg";
    for (const auto& [file, group] : files) {
        const std::string path = std::string(argv[2]) + "/" + file + suffix;
        if (!lumc::testing::WriteCatalogue(path, group)) {
            std::fprintf(stderr, "lumcmsggen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
