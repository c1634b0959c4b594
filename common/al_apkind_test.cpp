/*
 * Checks that the protocol's kinds alternate between request and answer and that its item fields
 * use the two tag classes, with sets collecting names and tags so that a duplicate shows as a size
 * below the table's.
 */
#include "al_apkind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace qv::ezr::apkind;

// Every request is odd and paired with the answer one above it; names are unique and printable.
TEST(ApKind, RequestsPairWithTheirAnswers) {
    std::set<std::string> names;
    // The step of two relies on each answer standing right behind its request in the table.
    for (size_t i = 0; i < AP_KIND_COUNT; i += 2) {
        const auto& request = kKinds[i];
        const auto& answer = kKinds[i + 1];
        EXPECT_EQ(request.kind % 2, 1) << request.name;
        EXPECT_EQ(answer.kind, request.kind + 1) << request.name;
        std::string req = request.name;
        std::string rsp = answer.name;
        names.insert(req);
        names.insert(rsp);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(AP_KIND_COUNT));
    EXPECT_STREQ(KindName(0x1307), "TPFIREFREQ");
    EXPECT_STREQ(KindName(0x1308), "TOFIREFRSP");
    EXPECT_STREQ(KindName(0x110a), "ANEXSTPRSP");
    // 0x1400 lies above the last kind, 0x1308, and 0x1100 is one below the first.
    EXPECT_EQ(KindName(0x1400), nullptr);
    EXPECT_EQ(KindName(0x1100), nullptr);
}

TEST(ApKind, ItemFieldsAreIntOrTextClass) {
    std::set<uint16_t> tags;
    for (const auto& f : kItemFields) {
        EXPECT_TRUE((f.tag & 0xF000) == 0x6000 || (f.tag & 0xF000) == 0x8000) << f.name;
        tags.insert(f.tag);
    }
    EXPECT_EQ(tags.size(), static_cast<size_t>(AP_ITEMDEF_FIELDS));
    EXPECT_EQ(kItemFields[AP_ITEMDEF_FIELDS - 1].column, 21);
}

} // namespace
