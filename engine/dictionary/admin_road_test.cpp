// An outside administration tool's round on the road fixture: table conditions, the quota
// settings and the dictionary's backups and status.
#include <gtest/gtest.h>

#include <string>

#include "dictionary_test_support.h"
#include "road_fixture.h"

namespace lumvw::testing {
namespace {

// Adds nothing to its base; cv_, rcode_ and the message buffers used below come from
// DictionaryTest.
class AdminRoadTest : public DictionaryTest {};

TEST_F(AdminRoadTest, ConditionsQuotasAndBackupsOnTheRoadFixture) {
    StartServer(RoadFixture());
    // Taken once the server runs, so the comparison at the end shows whether the calls left a
    // segment behind.
    const uint64_t live = LiveSegments();
    int32_t available = 0, detail = 0;
    ASSERT_EQ(DICAPIsTableCondAvailable(cv_, &rcode_, 8, 0, &available, &detail, msgId_, msgText_), 1);
    EXPECT_EQ(detail, 102);

    void* ca = nullptr;
    uint32_t done = 0;
    int32_t n[9] = {}, count = 0;
    char t[5][LUMVW_TEXT_SIZE] = {};
    DICAPGetTableCond(cv_, &rcode_, &done, 0, &ca, "ROAD", "SALES", &n[0], &n[1], &n[2], &n[3], &n[4], t[0], &n[5],
                      t[1], &n[6], t[2], t[3], t[4], &count, &n[7], &n[8], msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(n[8], 9);
    EXPECT_STREQ(t[0], "REGION");
    EXPECT_STREQ(t[4], "REGION = 'EAST'");
    // The same arguments again, with the state kept in ca: the one condition has been handed out,
    // so 10 reports the end.
    DICAPGetTableCond(cv_, &rcode_, &done, 0, &ca, "ROAD", "SALES", &n[0], &n[1], &n[2], &n[3], &n[4], t[0], &n[5],
                      t[1], &n[6], t[2], t[3], t[4], &count, &n[7], &n[8], msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    // Operations 1 and 2 form one round over ca, which must be null again afterwards.
    for (int32_t op : {1, 2}) {
        DICAPAddTableCond(cv_, &rcode_, &done, op, &ca, "ROAD", "SALES", 1, 2, 3, 4, 5, "REGION", 6, "", 7, "", "=",
                          "REGION = 'WEST'", msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }
    EXPECT_EQ(ca, nullptr);

    char name[LUMVW_TEXT_SIZE] = "";
    // Two identical calls return different names because ca carries the position from one to the
    // next. The operation 3 that follows ends the list with rcode 0.
    for (const char* schema : {"DREXWDB", "ROAD"}) {
        DICAPGetSchemaListForQuota(cv_, &rcode_, 1, &ca, &count, name, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
        EXPECT_STREQ(name, schema);
    }
    DICAPGetSchemaListForQuota(cv_, &rcode_, 3, &ca, &count, name, msgId_, msgText_);
    EXPECT_EQ(rcode_, 0);
    for (int32_t op : {1, 2}) {
        DICAPUpdateQuotaInfo(cv_, &rcode_, op, &ca, 1, 1024, "alice", "ROAD", 0, msgId_, msgText_);
        ASSERT_EQ(rcode_, 0) << msgText_;
    }

    char backup[LUMVW_TEXT_SIZE] = "", path[LUMVW_TEXT_SIZE] = "";
    DICAPGetBackupListEx(cv_, &rcode_, 0, 0, 1, &ca, 0, backup, path, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_STREQ(backup, "BK20261215");
    EXPECT_STREQ(path, "/var/lumc/backup/1");
    DICAPGetBackupListEx(cv_, &rcode_, 0, 0, 2, &ca, 0, backup, path, msgId_, msgText_);
    EXPECT_EQ(rcode_, 10);
    uint32_t job = 0;
    int32_t status = 0;
    // The condition calls above share this variable, and the polling loop stops on a nonzero
    // value.
    done = 0;
    DICAPGetDictionaryStatus(cv_, &rcode_, &job, &done, &status, msgId_, msgText_);
    // Polls until done is set, with job carried between calls. An error ends the loop early, and
    // the limit of 100000 keeps a status that never completes from hanging the test.
    for (int i = 0; i < 100000 && rcode_ == 0 && done == 0; ++i)
        DICAPGetDictionaryStatus(cv_, &rcode_, &job, &done, &status, msgId_, msgText_);
    ASSERT_EQ(rcode_, 0) << msgText_;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DictionaryBlocks().size(), 6u);
    EXPECT_EQ(LiveSegments(), live);
}

} // namespace
} // namespace lumvw::testing
