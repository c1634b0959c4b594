// Message texts of the search command: the catalogue form and the exact fallback of 03006.
#include "morvsel_msg.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

namespace {

using namespace qv::morvsel;

// What qevaCmdPutMsg writes for the arguments, read back from a temporary stream.
template <typename... Args> std::string Put(const char* number, int argc, Args... args) {
    // The stream is opened for update, so the text can be read back with no named file to remove.
    FILE* stream = tmpfile();
    qevaCmdPutMsg(stream, nullptr, number, argc, args...);
    std::string text(4096, '\0');
    // Going from writing to reading needs a reposition, which rewind gives. The resize then trims
    // the 4096 bytes to what fread got, so a longer message would come back cut.
    rewind(stream);
    text.resize(fread(text.data(), 1, text.size(), stream));
    fclose(stream);
    return text;
}

const std::string kFallback = "xmorv: ERROR: 03006: An attempt to get the message and error level has failed. "
                              "Internal code = ";

TEST(PutMsg, CatalogueTextWithLevelWordAndArguments) {
    EXPECT_EQ(Put("05514", 4, 7, "/q", "query definition file", kEngineName),
              "xmorv: ERROR: 05514: There is a syntax error in the file. Line number = 7; File name = /q; "
              "File type = query definition file. (select)\n");
    EXPECT_EQ(Put("01001", 2, kCommandName, "x"), "xmorv: INFO: 01001: usage: morvselect x\n");
}

TEST(PutMsg, FallbackForABadNumberOrArguments) {
    // Each row passes two arguments, and argc tells how many of them count. The first two numbers
    // fail on their form, while the last two have five digits and fall back for another reason.
    const struct {
        const char* number;
        int argc;
        std::string shown;
    } rows[] = {{"5514", 1, "5514"}, {"0551x", 1, "0551x"}, {"05103", 1, "05103"}, {"05008", 2, "05008"}};
    for (const auto& r : rows)
        EXPECT_EQ(Put(r.number, r.argc, kEngineName, kEngineName), kFallback + r.shown + ".\n") << r.number;
}

} // namespace
