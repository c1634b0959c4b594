// The lists: one request, one entry per call from the kept chain, its end and its failures.
#include <string>
#include <vector>

#include "mart_test_support.h"

namespace lumvw_mart::testing {
namespace {

class ListTest : public MartTest {
protected:
    // Reads the schema list to its end; the names in order, and the rcode that ended it.
    std::vector<std::string> ReadSchemas(int32_t* endRcode, int max = 20) {
        std::vector<std::string> names;
        void* ca = nullptr;
        for (int i = 0; i < max; ++i) {
            char name[LUMVW_MART_NAME_SIZE] = "";
            DICAPInfSchemaEx(cv_, &rcode_, 1, &ca, "DB", name, msgId_, msgText_);
            if (rcode_ != 0)
                break;
            EXPECT_NE(ca, nullptr);
            names.push_back(name);
        }
        EXPECT_EQ(ca, nullptr) << "the context is null once the list ends";
        *endRcode = rcode_;
        return names;
    }
    char name_[LUMVW_MART_NAME_SIZE] = "kept";
};

TEST_F(ListTest, AnEmptyListEndsOnTheFirstCall) {
    StartServer(MartAnswer("s", 4080, 5).List({{}}).str());
    int32_t end = 0;
    EXPECT_TRUE(ReadSchemas(&end).empty());
    EXPECT_EQ(end, 10);
    EXPECT_STREQ(msgText_, "");
    EXPECT_EQ(MartBlocks().size(), 1u);
}

TEST_F(ListTest, TwoBlocksOfTwoEntriesGiveFourEntriesFromOneRequest) {
    StartServer(MartAnswer("s", 4080, 5)
                    .List({{NameEntry("ALPHA"), NameEntry("BE")}, {NameEntry(""), NameEntry(std::string(39, 'D'))}})
                    .str());
    int32_t end = 0;
    const auto names = ReadSchemas(&end);
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BE", "", std::string(39, 'D')}));
    EXPECT_EQ(end, 10);
    EXPECT_EQ(MartBlocks().size(), 1u) << "the first call sends the only request";
}

// The value forms, and two lists read at once with two contexts.
TEST_F(ListTest, ValuesAndTwoListsAtOnce) {
    StartServer(
        MartAnswer("db", 4080, 3).List({{ValueNameEntry(1, "ORCL"), ValueNameEntry(0, "PEL")}}).str() +
        MartAnswer("sp", 4080, 4).List({{TwoValuesNameEntry(7, 8, "USERS")}, {TwoValuesNameEntry(9, 10, "T")}}).str());
    void* databases = nullptr;
    void* spaces = nullptr;
    uint32_t value = 99, v1 = 99, v2 = 99;
    DICAPInfDatabaseEx(cv_, &rcode_, 1, &databases, name_, &value, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name_, "ORCL");
    EXPECT_EQ(value, 1u);
    DICAPInfDBSpaceEx(cv_, &rcode_, 1, &spaces, "ORCL", name_, &v1, &v2, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(name_, "USERS");
    EXPECT_EQ(v1, 7u);
    EXPECT_EQ(v2, 8u);
    DICAPInfDatabaseEx(cv_, &rcode_, 1, &databases, name_, &value, msgId_, msgText_);
    EXPECT_STREQ(name_, "PEL");
    EXPECT_EQ(value, 0u);
    DICAPInfDBSpaceEx(cv_, &rcode_, 1, &spaces, "ORCL", name_, &v1, &v2, msgId_, msgText_);
    EXPECT_STREQ(name_, "T");
    EXPECT_EQ(v2, 10u);
    DICAPInfDatabaseEx(cv_, &rcode_, 1, &databases, name_, &value, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(databases, nullptr);
    EXPECT_STREQ(name_, "T") << "no entry, the name untouched";
    EXPECT_EQ(value, 0u);
    DICAPInfDBSpaceEx(cv_, &rcode_, 1, &spaces, "ORCL", name_, &v1, &v2, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    EXPECT_EQ(spaces, nullptr);
    EXPECT_EQ(MartBlocks().size(), 2u);
}

// Names that do not fit the caller's buffer, and entries or counts outside their block, end the
// list with 16; the chain is freed (the fixture checks the segments) and the context is null.
TEST_F(ListTest, BadEntriesEndTheListWithSixteen) {
    std::string pastEnd = Le16(9) + "abc"; // announces 9 characters, holds 3
    StartServer(
        MartAnswer("s", 4080, 5)
            .List({{NameEntry("ok"), NameEntry(std::string(40, 'N'))}})
            .Then()
            .List({{NameEntry("ok"), pastEnd}})
            .Then()
            .List({{NameEntry("ok")}}, {3})
            .Then()
            .List({{NameEntry("ok")}}, {-1})
            .Then()
            .List({{Le16(0xFFFF)}})
            .str() +
        MartAnswer("app", 4095, 3).List({{NameEntry(std::string(11, 'A')), NameEntry(std::string(12, 'B'))}}).str());
    const struct {
        const char* what;
        size_t entries;
        const char* text;
    } cases[] = {
        {"a 40-character mart-list name", 1, "longer than 39"},
        {"an entry running past its block", 1, "Malformed"},
        {"an entry count beyond the block", 1, "Malformed"},
        {"a negative entry count", 0, "Malformed"},
        {"a negative name length", 0, "Malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t end = 0;
        EXPECT_EQ(ReadSchemas(&end).size(), c.entries);
        EXPECT_EQ(end, 16);
        EXPECT_STREQ(msgId_, "");
        EXPECT_NE(std::string(msgText_).find(c.text), std::string::npos) << msgText_;
    }
    void* ca = nullptr;
    char app[LUMVW_MART_ESSBASE_NAME_SIZE] = "";
    DICAPGetEssbaseAppList(cv_, &rcode_, &ca, app, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_EQ(std::string(app), std::string(11, 'A'));
    DICAPGetEssbaseAppList(cv_, &rcode_, &ca, app, msgId_, msgText_);
    EXPECT_EQ(rcode_, 16) << "a 12-character Essbase name";
    EXPECT_EQ(ca, nullptr);
    EXPECT_NE(std::string(msgText_).find("longer than 11"), std::string::npos) << msgText_;
}

// A failed first answer: the mart lists take the message at 52 as the mart answers do, the Essbase
// lists from 56 and 66; no context is kept.
TEST_F(ListTest, FailedAnswersCarryTheServersMessage) {
    StartServer(MartAnswer("t", 4080, 6).Status(8, 52, "LUM12001E", "no such schema").str() +
                MartAnswer("db", 4095, 4).Status(-3, 52, "LUM13002E", "no application").str());
    void* ca = nullptr;
    DICAPInfTableEx(cv_, &rcode_, 1, &ca, "DB", "SCH", name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 8);
    EXPECT_STREQ(msgId_, "LUM12001E");
    EXPECT_STREQ(msgText_, "no such schema");
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(name_, "kept");
    char db[LUMVW_MART_ESSBASE_NAME_SIZE] = "kept";
    DICAPGetEssbaseDbsList(cv_, &rcode_, &ca, "App", db, msgId_, msgText_);
    EXPECT_EQ(rcode_, -3);
    EXPECT_STREQ(msgId_, "LUM13002E");
    EXPECT_STREQ(msgText_, "no application");
    EXPECT_EQ(ca, nullptr);
    EXPECT_STREQ(db, "kept");
}

// A caller that stops early keeps the chain in its context; the client's stop frees it.
TEST_F(ListTest, AListLeftUnreadStaysInItsContext) {
    StartServer(MartAnswer("s", 4080, 11).List({{NameEntry("A"), NameEntry("B")}}).str());
    SkipSegmentCheck();
    void* ca = nullptr;
    DICAPInfMartSchema(cv_, &rcode_, 1, &ca, "DB", name_, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    EXPECT_STREQ(name_, "A");
    EXPECT_NE(ca, nullptr);
    EXPECT_GT(LiveSegments(), baseline_);
}

} // namespace
} // namespace lumvw_mart::testing
