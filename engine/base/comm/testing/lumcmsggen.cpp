// lumcmsggen LIST OUTDIR [SUFFIX [CODESET]]: writes one catalogue file per id group of the text list
// LIST into OUTDIR, named "<LUxxx><SUFFIX>" (SUFFIX defaults to ".msg"). With CODESET the list is
// UTF-8 and each text is written in that code set (iconv's name, such as "CP932"); without it the
// texts are written as the list holds them. Build tool, never installed.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "catalogue_writer.h"
#include "code_page.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lumcmsggen LIST OUTDIR [SUFFIX [CODESET]]\n");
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
    const char* codeset = argc > 4 ? argv[4] : nullptr;
    std::map<std::string, std::vector<lumc::testing::CatalogueMessage>> files;
    for (auto& [file, message] : messages) {
        if (codeset != nullptr) {
            std::optional<std::string> converted = qv::platform::ConvertText(message.text, "UTF-8", codeset);
            if (!converted) {
                std::fprintf(stderr, "lumcmsggen: %s: message %s%03d has no %s form\n", argv[1], file.c_str(),
                             message.number, codeset);
                return 1;
            }
            message.text = std::move(*converted);
        }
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
