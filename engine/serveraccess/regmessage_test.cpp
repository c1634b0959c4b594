// The server-message buffer in process, and the gate table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server_version.h"
#include "serveraccess/regmessage.h"

namespace {

struct Registration {
    const char* label;
    const char* id;
    std::string text;
    int offered; // -1: the text's full length
    std::string expected;
};

// An id counts only when it begins with LU; it is cut to nine characters and followed by a line
// feed. Id, line feed and text share 255 characters: 9 + 1 + 245 with a full id, all 255 for the
// text without one. The offered length is an upper bound, and a NUL before it ends the text
// earlier.
TEST(RegisterMessageTest, WhatOneRegistrationKeeps) {
    const std::string long300(300, 'm');
    const Registration cases[] = {
        {"id and text", "LUM45157I", "abc", -1, "LUM45157I\nabc"},
        {"a short LU id whole", "LU12", "abc", -1, "LU12\nabc"},
        {"a long LU id cut to nine", "LUM45157IXYZ", "t", -1, "LUM45157I\nt"},
        {"null id: text alone", nullptr, "abc", -1, "abc"},
        {"other id: text alone", "PUM00001", "abc", -1, "abc"},
        {"empty id: text alone", "", "abc", -1, "abc"},
        {"lower-case lu is no library id", "lum45157I", "abc", -1, "abc"},
        {"300 characters cut to 255", nullptr, long300, -1, std::string(255, 'm')},
        {"with an id 245 come from the text", "LUM45157I", long300, -1, "LUM45157I\n" + std::string(245, 'm')},
        {"offered 0 keeps the id and the line feed", "LUM45157I", "abc", 0, "LUM45157I\n"},
        {"offered below the length", nullptr, "abcdef", 3, "abc"},
        {"offered beyond the NUL stops at the NUL", nullptr, "ab", 50, "ab"},
        {"negative offered", nullptr, "abc", -5, ""},
    };
    for (const Registration& c : cases) {
        // A new buffer for each case, because a filled one would refuse the next registration.
        CQDEDRegisterMessage buffer;
        // Any value but 0 will do, so that the 0 checked below must come from the call.
        int result = 77;
        // With -1 standing for the full length, the negative case has to offer another number, -5.
        const int offered = c.offered == -1 ? static_cast<int>(c.text.size()) : c.offered;
        EXPECT_EQ(buffer.RegisterMessage(&result, c.id, c.text.c_str(), offered), 0) << c.label;
        EXPECT_EQ(result, 0) << c.label;
        EXPECT_EQ(std::string(buffer.GetMessageA()), c.expected) << c.label;
    }
}

TEST(RegisterMessageTest, FirstMessageWinsUntilCleared) {
    CQDEDRegisterMessage buffer;
    EXPECT_STREQ(buffer.GetMessageA(), "") << "a new buffer is empty";
    int result = 5;
    buffer.RegisterMessage(&result, "LUM45157I", "abc", 3);
    // Set again because the first call has already made it 0.
    result = 5;
    EXPECT_EQ(buffer.RegisterMessage(&result, "LUM99999E", "second", 6), 0);
    EXPECT_EQ(result, 0) << "the result word is set also when nothing is taken";
    EXPECT_STREQ(buffer.GetMessageA(), "LUM45157I\nabc");

    CQDEDRegisterMessage copy;
    copy = buffer;
    EXPECT_STREQ(copy.GetMessageA(), "LUM45157I\nabc");
    const CQDEDRegisterMessage constructed(buffer);
    // Compares the bytes behind the NUL as well. They are defined, since the constructor zeroes
    // the whole buffer and a copy takes all of it.
    EXPECT_EQ(std::memcmp(&constructed, &buffer, sizeof buffer), 0) << "a copy is all 256 bytes";

    // Clearing frees the buffer for the next message, while the copy made above keeps the old one.
    buffer.ClearMessage();
    EXPECT_STREQ(buffer.GetMessageA(), "");
    buffer.RegisterMessage(&result, nullptr, "second", 6);
    EXPECT_STREQ(buffer.GetMessageA(), "second");
    EXPECT_STREQ(copy.GetMessageA(), "LUM45157I\nabc") << "copies are independent";
    copy = CQDEDRegisterMessage();
    EXPECT_STREQ(copy.GetMessageA(), "") << "assigning an empty buffer empties";
}

TEST(RegisterMessageTest, NullTextAndResult) {
    CQDEDRegisterMessage buffer;
    // A null text is not read even with 10 characters offered, and a null result is not written.
    // The id is still kept with its line feed.
    EXPECT_EQ(buffer.RegisterMessage(nullptr, "LU1", nullptr, 10), 0);
    EXPECT_STREQ(buffer.GetMessageA(), "LU1\n");
}

TEST(VersionGateTest, ThresholdsAndOlderCodes) {
    using lumi::Gate;
    // below is the threshold less one and at is the threshold itself, which already counts as the
    // newer form.
    struct Row {
        Gate gate;
        uint32_t below, at;
    } const rows[] = {
        {Gate::kCodesSixAndSeven, 50200009, 50200010}, {Gate::kColumnKindRow, 40299999, 40300000},
        {Gate::kItemListRequest, 50099999, 50100000},  {Gate::kCaseAndInOption, 40299999, 40300000},
        {Gate::kDateAggInfo, 50199999, 50200000},      {Gate::kAggKindAndSubTotal, 40199999, 40200000},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(lumi::IsNewerForm(r.gate, r.below)) << r.at;
        EXPECT_TRUE(lumi::IsNewerForm(r.gate, r.at)) << r.at;
        EXPECT_FALSE(lumi::IsNewerForm(r.gate, 0)) << "an unreadable version counts as 0";
    }
    // Checked while compiling, so a row switched to the other treatment stops the build.
    static_assert(lumi::GateRowOf(Gate::kDateAggInfo).unreadable == lumi::VersionUnreadable::kReported);
    static_assert(lumi::GateRowOf(Gate::kCaseAndInOption).unreadable == lumi::VersionUnreadable::kReported);
    static_assert(lumi::GateRowOf(Gate::kAggKindAndSubTotal).unreadable == lumi::VersionUnreadable::kCountsAsZero);
    // Only 6 and 7 are replaced; other codes pass through unchanged.
    EXPECT_EQ(lumi::CodeForOlderServer(6), 1);
    EXPECT_EQ(lumi::CodeForOlderServer(7), 4);
    EXPECT_EQ(lumi::CodeForOlderServer(2), 2);
}

} // namespace
