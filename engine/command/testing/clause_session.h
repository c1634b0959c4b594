// Test fixture of the clause objects that read a session: a session logged on to the analysis-server
// peer (alice / secret, the road fixture) whose server reports the version a case asks for, and a
// LUM45 catalogue of the total labels in the working folder.
//
//   class MyTest : public lumz::testing::ClauseSessionTest {};
//   TEST_F(MyTest, X) {
//       CZovEdizSession* session = Session(50200010);
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "scoped_machine_root.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lumz::testing {

class ClauseSessionTest : public ::testing::Test {
protected:
    ClauseSessionTest() : folder_(dir_.path()) { SetLabels("Total", "Subtotal", "Bottom"); }

    // The catalogue texts of LUM45002I (total), LUM45003I (subtotal) and LUM45004I (bottom total).
    void SetLabels(const std::string& total, const std::string& subtotal, const std::string& bottom) {
        ASSERT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"),
                                                  {{2, 'I', total}, {3, 'I', subtotal}, {4, 'I', bottom}}));
    }

    // A session logged on to a peer of server version `version` (the one of the previous call is
    // closed first); null when the logon failed (the case then fails).
    CZovEdizSession* Session(uint32_t version) { return logon_.Open(version); }

private:
    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    lumd::testing::PeerSession logon_;
};

} // namespace lumz::testing
