// What the command objects' peer tests share: the session fixture with a short poll interval, the
// commands sent since a point, and the engine-typed values as standard ones.
//
//   class MyTest : public lumz::testing::CommandObjectTest {};
//   TEST_F(MyTest, X) {
//       OpenRoad(rules);
//       const size_t before = Commands().size();
//       ...
//       EXPECT_EQ(CommandsSince(before), (Lines{"0x302 LUMIMZ CALC"}));
//   }
#pragma once

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "command/newclass.h"
#include "command_test_support.h"

namespace lumz::testing {

using lumd::testing::Lines;

class CommandObjectTest : public lumd::testing::CommandSessionTest {
protected:
    void SetUp() override { lumd::SetCommandPollIntervalForTest(std::chrono::milliseconds(5)); }
    KEST_EXECSTATE_STRUCT& State() { return *session_->GetExecStatePtr(); }
    // The command lines of Commands() from line `from` on.
    Lines CommandsSince(size_t from) const {
        const Lines all = Commands();
        return Lines(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
};

inline std::string Name(CQDEZNewClass& object) {
    LUMCString name;
    object.GetAggTableName(&name);
    return static_cast<const char*>(name);
}

inline std::vector<std::string> Strings(const CQDEZNewClass::TextList& list) {
    std::vector<std::string> out;
    for (const LUMCString& s : list)
        out.emplace_back(static_cast<const char*>(s));
    return out;
}

inline CQDEZNewClass::TextList List(std::initializer_list<const char*> texts) {
    CQDEZNewClass::TextList list;
    for (const char* t : texts)
        list.Add(LUMCString(t));
    return list;
}

} // namespace lumz::testing
