// Test support of the data-item interface's public operations: data items of a given column built by
// the test (numeric, character, calculated, of a text database), a session on the analysis-server
// peer of a chosen server version, and a message catalogue with the texts the operations show.
//
//   class MyTest : public lumo::testing::DataItemTest {};
//   TEST_F(MyTest, X) {
//       auto item = Item(kDecimalColumn);                  // no session
//       auto text = Item(kCharColumn, TextDatabase());     // bound to a text-database session
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "datadetail_probe.h"
#include "objects/datadetailobject.h"
#include "objects_test_support.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lumo::testing {

using DataItemObject = CQDELDataDetailObjectNew;
using StringArray = CDataItem::StringArray;

// A column of the dictionary: its data type, precision and scale.
struct Column {
    uint16_t type;
    uint16_t precision;
    uint16_t scale;
};
inline constexpr Column kSmallintColumn{1, 5, 0};
inline constexpr Column kIntegerColumn{2, 10, 0};
inline constexpr Column kDecimalColumn{3, 10, 2};
inline constexpr Column kFloatColumn{5, 15, 0};
inline constexpr Column kCharColumn{6, 20, 0};

// The stored form codes the tests set directly.
inline constexpr uint16_t kFormSum = 0x101;
inline constexpr uint16_t kFormCount = 0x105;
inline constexpr uint16_t kFormMax = 0x103;
inline constexpr uint16_t kFormNop = 0x11C;

// The catalogue texts of the type names and of the too-long condition strings.
inline std::vector<lumc::testing::CatalogueMessage> DataItemMessages() {
    std::vector<lumc::testing::CatalogueMessage> out = {
        {48, 'I', "Number"},  {49, 'I', "Text"},    {50, 'I', "Wide text"}, {51, 'I', "SMALLINT"},
        {52, 'I', "INTEGER"}, {53, 'I', "NUMERIC"}, {54, 'I', "DECIMAL"},   {55, 'I', "FLOAT"},
        {56, 'I', "CHAR"},    {57, 'I', "VARCHAR"}, {58, 'I', "NCHAR"},     {59, 'I', "NVARCHAR"},
    };
    // The condition-file messages: their number as the text, so a test can tell them apart.
    for (int n = 119; n <= 140; ++n)
        out.push_back({n, 'I', "message " + std::to_string(n)});
    return out;
}

class DataItemTest : public TracedTest {
protected:
    static constexpr uint32_t kServerVersion = 80000000;

    DataItemTest() : folder_(dir_.path()) {
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), DataItemMessages()));
    }

    // A session logged on to the peer with `version` (the session of a previous call is closed).
    CZovEdizSession* Session(uint32_t version = kServerVersion) { return logon_.Open(version); }
    // A session whose dictionary is a text database.
    CZovEdizSession* TextDatabase() {
        CZovEdizSession* session = Session();
        if (session != nullptr)
            session->SetDictionaryStatus(0x2000);
        return session;
    }

    // An item of `column` aggregated by SUM, bound to `session` (may be null).
    static std::unique_ptr<DataItemObject> Item(Column column, CZovEdizSession* session = nullptr) {
        auto item = std::make_unique<DataItemObject>(session, nullptr);
        item->SetData(LUMCString("ITEM1"), LUMCString("SALES.ORDERS"), LUMCString("Sales"), 0, column.type, 1);
        DataDetailProbe in(*item);
        in.SetNumber("position", column.precision);
        in.SetNumber("place", column.scale);
        in.SetNumber("form", kFormSum);
        return item;
    }
    // An item of a text database: its stored database type is 8.
    static std::unique_ptr<DataItemObject> TextItem(Column column, CZovEdizSession* session) {
        auto item = Item(column, session);
        DataDetailProbe(*item).SetNumber("database type", 8);
        return item;
    }
    static std::unique_ptr<DataItemObject> CalculatedItem() {
        auto item = std::make_unique<DataItemObject>();
        item->SetAsExpObject();
        return item;
    }

    static std::vector<std::string> Bytes(const StringArray& values) {
        std::vector<std::string> out;
        for (int i = 0; i < values.GetSize(); ++i)
            out.push_back(values.GetAt(i).bytes());
        return out;
    }

    // The texts of the records of `function`, in order, with their kinds.
    std::vector<std::pair<unsigned, std::string>> RecordTexts(unsigned function) const {
        std::vector<std::pair<unsigned, std::string>> out;
        for (const TraceRecord& r : Records({function}))
            out.emplace_back(r.kind, r.text);
        return out;
    }

private:
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
};

} // namespace lumo::testing
