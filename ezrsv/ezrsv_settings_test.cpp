// The settings reader: every key of the name, in every section of the name, in the file's order.
#include "ezrsv_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scoped_machine_root.h"
#include "server_harness.h"

namespace {

TEST(ForEachSetting, EveryKeyOfTheNameInFileOrder) {
    qv::testing::TempDir dir;
    const std::string path = dir.Path("qvezrconf.ini");
    struct Row {
        const char* text; // nullptr: no file
        std::vector<std::string> values;
    };
    const Row rows[] = {
        {nullptr, {}},
        {"[Other]\nKey=o\n", {}},
        {"[Retrieval]\nKey=a\nOther=x\nKey=\nkey=c\n", {"a", ""}},
        {"[Retrieval]\nKey=a\n[Other]\nKey=o\n[Retrieval]\nKey=b\n", {"a", "b"}},
        {"[RetrievalMore]\nKey=m\n[retrieval]\nKey=l\n", {}},
        {"[Retrieval]\nKey=a\nno equals sign\n", {}}, // a file the reader refuses gives nothing
    };
    for (const Row& r : rows) {
        unlink(path.c_str());
        if (r.text != nullptr)
            qv::ezrsv::testing::WriteFile(path, r.text);
        std::vector<std::string> values;
        qv::ezrsv::ForEachSetting(path.c_str(), "Retrieval", "Key", [&](const char* v) { values.emplace_back(v); });
        EXPECT_EQ(values, r.values) << (r.text != nullptr ? r.text : "no file");
    }
}

} // namespace
