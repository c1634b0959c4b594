// What the layout's tests share: data items and time points built in the test, text arrays, and a
// session on the analysis-server peer with the catalogue texts of the condition files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "answer_rules.h"
#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "document/layout.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "objects/datadetailobject.h"
#include "objects/timepoint.h"
#include "scoped_machine_root.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lum_document::testing {

using Texts = LUMCArray<LUMCString, LUMCString const&>;

inline Texts MakeTexts(const std::vector<std::string>& texts) {
    Texts out;
    for (const std::string& text : texts) {
        out.Add(LUMCString(text));
    }
    return out;
}

inline std::vector<std::string> Bytes(const Texts& texts) {
    std::vector<std::string> out;
    for (const LUMCString& text : texts) {
        out.push_back(text.bytes());
    }
    return out;
}

// Aggregation method SUM: a data item with a method needs no dictionary read to describe itself.
inline constexpr unsigned short kMethodSum = 0x101;

// A data item "<id>" of table `table` with parent table `parent`, heading "<id> head", of the given
// original data type, with a method set (so it answers without the dictionary) unless `method` is 0.
inline CQDELDataDetailObjectNew* MakeItem(const std::string& id, const std::string& table, const std::string& parent,
                                          unsigned short originalType = 3, unsigned short method = kMethodSum) {
    auto* item = new CQDELDataDetailObjectNew();
    item->SetData(LUMCString(id), LUMCString(table), LUMCString(id + " head"), 0, originalType, 1);
    item->SetPTID(LUMCString(parent));
    if (method != 0) {
        item->SetForm(method);
    }
    return item;
}

// Time control points (type 6) that the test owns; link them as it needs.
struct TimePoints : std::vector<std::unique_ptr<CQDELTimePointObjectNew>> {
    explicit TimePoints(int count) {
        for (int i = 0; i < count; ++i) {
            auto point = std::make_unique<CQDELTimePointObjectNew>();
            point->SetData(static_cast<unsigned long>(500 + i), LUMCString("T" + std::to_string(i)), 0, 6, 0);
            push_back(std::move(point));
        }
    }
};

} // namespace lum_document::testing

// ---- A session on the analysis-server peer, with the catalogue texts the data items show -------------

namespace lum_document::testing {

class LayoutSessionTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kServerVersion = 80000000;

    LayoutSessionTest() : folder_(dir_.path()) {
        // The condition-file messages carry their number as their text.
        std::vector<lumc::testing::CatalogueMessage> messages;
        for (int n = 119; n <= 140; ++n) {
            messages.push_back({n, 'I', "message " + std::to_string(n)});
        }
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
    }

    // A session logged on to the peer whose `rules` win over the road fixture's; null when the logon
    // failed.
    CZovEdizSession* Session(const std::string& rules = {}) { return logon_.Open(kServerVersion, rules); }
    std::string Path(const char* name) { return dir_.Path(name); }

private:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
};

} // namespace lum_document::testing
