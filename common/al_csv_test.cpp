#include "al_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every field of the line, as the item reader hands them out until it reaches the terminator;
// the last entry is the field read at the terminator itself.
std::vector<std::string> Fields(std::string line) {
    std::vector<std::string> fields;
    char* cursor = line.data();
    char out[64];
    while (true) {
        bool at_end = *cursor == '\0';
        int n = ALGetCSVItem(&cursor, out, sizeof out);
        fields.push_back(n < 0 ? "<" + std::to_string(n) + ">" : std::string(out));
        if (n >= 0) {
            EXPECT_EQ(static_cast<size_t>(n), fields.back().size());
        }
        if (n < 0 || at_end) break;
    }
    return fields;
}

TEST(ALGetCSVItem, FieldsOfALine) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,\"b,c\",\"d\"\"e\",,f", {"a", "b,c", "d\"e", "", "f", ""}},
        {"\"ab\"cd", {"abcd", ""}},
        {"x\r\ny", {"x", "", "y", ""}},                 // CR ends the field, the LF gives an empty one
        {"\"a\r\nb\",c", {"a\r\nb", "c", ""}},          // inside quotes CR LF belong to the field
        {"a\"b,c\"d", {"ab", "cd", ""}},                // unquoted field: a comma always ends it
        {"a\"\"b", {"a\"b", ""}},                       // doubled quote in an unquoted field
        {"\"\",\"\"\"\"", {"", "\"", ""}},              // empty quoted field, quoted single quote
        {"\"a\"\"\"", {"a\"", ""}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Fields(c.line), c.fields) << c.line;
}

TEST(ALGetCSVItem, FieldThatDoesNotFit) {
    struct Case {
        const char* line;
        int size;
        int result;
        const char* out;
        size_t cursor;  // offset of the cursor afterwards
    } cases[] = {
        {"0123456789", 10, -2, "012345678", 9}, {"0123456789", 11, 10, "0123456789", 10},
        {"0123456789,x", 11, 10, "0123456789", 11}, {"\"ab\"", 3, 2, "ab", 4},
        {"\"a\"\"b\"", 3, -2, "a\"", 4}, {"abc", 1, -2, "", 0},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        char* cursor = line.data();
        char out[16] = "untouched";
        EXPECT_EQ(ALGetCSVItem(&cursor, out, c.size), c.result) << c.line << " " << c.size;
        EXPECT_STREQ(out, c.out) << c.line << " " << c.size;
        EXPECT_EQ(static_cast<size_t>(cursor - line.data()), c.cursor) << c.line << " " << c.size;
    }
}

TEST(ALGetCSVItem, NullArguments) {
    char line[] = "a";
    char* cursor = line;
    char* none = nullptr;
    char out[4];
    EXPECT_EQ(ALGetCSVItem(nullptr, out, 4), -1);
    EXPECT_EQ(ALGetCSVItem(&none, out, 4), -1);
    EXPECT_EQ(ALGetCSVItem(&cursor, nullptr, 4), -1);
    EXPECT_EQ(cursor, line);
}

}  // namespace
