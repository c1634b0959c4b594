// What the tests of a data item's record dates and dictionary information share: the data-item
// tests' items, trace and catalogue, items of a table and column built by the test, and a session
// logged on to the analysis-server peer with the answers of tests/data/road/dataitem_info.fixture in
// front of the road fixture.
//
//   class MyTest : public lumo::testing::DataItemDictionaryTest {};
//   TEST_F(MyTest, X) {
//       auto level = DictionaryItem("LEVEL", Session());   // GOODS.STOCK, described by the fixture
//       ... Asked(1205) ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dataitem_test_support.h"

namespace lumo::testing {

// The base's own peer stays closed: its session is this one's.
class DataItemDictionaryTest : public DataItemTest {
protected:
    static constexpr uint32_t kDictionaryFunc = 0x99999999;

    void TearDown() override {
        if (const serverpeer::ServerPeer* peer = logon_.StartedPeer()) {
            EXPECT_EQ(peer->log().Count(serverpeer::RecordKind::kUnmatched), 0u) << "a request went unanswered";
        }
    }

    // A session on the peer that answers from the data items' fixture, then the road's.
    CZovEdizSession* Session() {
        std::string path = LUMVW_ROAD_FIXTURE;
        path.replace(path.rfind('/') + 1, std::string::npos, "dataitem_info.fixture");
        const std::string rules = qv::testing::ReadFile(path);
        EXPECT_FALSE(rules.empty()) << path;
        return logon_.Open(kServerVersion, rules);
    }

    // Item `id` of `table` over a column of `column`, aggregated by SUM, bound to `session`.
    static std::unique_ptr<DataItemObject> DictionaryItem(const char* id, CZovEdizSession* session,
                                                          const char* table = "GOODS.STOCK",
                                                          Column column = kDecimalColumn) {
        auto item = Item(column, session);
        item->SetData(LUMCString(id), LUMCString(table), LUMCString(std::string("Item ") + id), 0, column.type, 1);
        return item;
    }

    // How many dictionary requests of `op` the peer has received.
    size_t Asked(uint16_t op) const { return logon_.BlocksAsked(kDictionaryFunc, op); }

private:
    lumd::testing::PeerSession logon_;
};

} // namespace lumo::testing
