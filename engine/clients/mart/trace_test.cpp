// The dump-log records of the Essbase and mart functions and the debug trace of the XML mart, with
// both traces on; no record holds a password.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "debug_trace.h"
#include "error_log.h"
#include "mart_test_support.h"
#include "scoped_machine_root.h"

namespace lumvw_mart::testing {
namespace {

std::string ReadAll(const std::string& path) {
    return qv::testing::ReadFile(path);
}

// The texts of the dump log's records of `source`, without their "[ source : line=N ]  " lead.
std::vector<std::string> Records(const std::string& log, const std::string& source) {
    // Filters the log line by line, in file order. Dropping the line number lets the expected
    // texts stay the same when code moves within its source. A record with a line break inside its
    // text yields just its first line.
    std::vector<std::string> out;
    std::istringstream in(log);
    const std::string lead = "[ " + source + " : line=";
    for (std::string line; std::getline(in, line);) {
        // Looks at position 0 only, so a record that merely quotes the lead further along is not
        // taken.
        if (line.rfind(lead, 0) != 0)
            continue;
        // The 4 skips the marker itself, so "[ vw_ess_api : line=470 ]  [DICAPLoginEssbase] end."
        // leaves the text from "[DICAPLoginEssbase]" on.
        const size_t end = line.find(" ]  ");
        out.push_back(line.substr(end + 4));
    }
    return out;
}

// Points both traces at files under dir_, so that a test can read back what its own calls wrote.
// The setup has to be done before StartServer, whose logon already runs client code.
class TraceTest : public MartTest {
protected:
    void SetUp() override {
        trace_ = dir_.path() + "/trace.log";
        env_.Set("PUMCJDBG", trace_);
        env_.Set("PUMCJLVL", "9");
        env_.Set("QD_LOG_DUMP", "1");
        env_.Set("QD_LOG_DIRECTORY", dir_.path());
        // The resets follow the environment settings, so that neither trace goes on with state
        // from before them.
        lumc::ResetDebugTraceForTest();
        lumc::ResetErrorLogForTest();
    }
    void TearDown() override {
        // The base checks come first, on the state the test left; the resets then keep that trace
        // state from reaching the next test.
        MartTest::TearDown();
        lumc::ResetDebugTraceForTest();
        lumc::ResetErrorLogForTest();
    }
    // Path of the debug trace; the dump log is read from the same directory as LumcD_.log.
    std::string trace_;
};

// Runs the Essbase and mart functions against one peer, places a forced-disconnection message by
// hand, then reads both files back. The Essbase records are compared as a complete, ordered list;
// the mart and XML records are only looked up, so extra ones or another order do not fail here.
TEST_F(TraceTest, EssbaseRecordsAreExactAndNoTraceHoldsAPassword) {
    // Logout is the one call given a failure, status 8, so that the long form of the end record
    // with message id and text appears too.
    StartServer(MartAnswer("in", 4095, 1).Status(0, 40).str() +
                MartAnswer("out", 4095, 2).Status(8, 40, "LUM13009E", "not logged on").str() +
                MartAnswer("apps", 4095, 3).List({{NameEntry("Sample")}}).str() +
                MartAnswer("dbs", 4095, 4).List({{NameEntry("Basic")}}).str() +
                MartAnswer("c5", 4095, 5).Status(0, 40).str() + MartAnswer("c6", 4095, 6).Status(0, 40).str() +
                MartAnswer("c7", 4095, 7).Status(0, 40).str() + MartAnswer("v30", 4080, 8).Result(1, 0).str() +
                MartAnswer("v60", 4080, 10).Status(0, 48).Results(1, 0).str() +
                MartAnswer("pc", 4081, 1).Status(0, 48).str() + MartAnswer("xml", 4083, 1).Status(0, 48).str());
    DICAPLoginEssbase(cv_, &rcode_, "essrv", "bob", "EssPw1", msgId_, msgText_);
    DICAPLogoutEssbase(cv_, &rcode_, msgId_, msgText_);
    void* ca = nullptr;
    char name[LUMVW_MART_ESSBASE_NAME_SIZE];
    // Each list holds one entry and is asked twice: the first call hands it out with rcode 0, the
    // second ends with rcode 10 and no name. Reading to the end also gives back the segments that
    // TearDown counts, and leaves ca at null for the database list.
    DICAPGetEssbaseAppList(cv_, &rcode_, &ca, name, msgId_, msgText_);
    DICAPGetEssbaseAppList(cv_, &rcode_, &ca, name, msgId_, msgText_);
    DICAPGetEssbaseDbsList(cv_, &rcode_, &ca, "Sample", name, msgId_, msgText_);
    DICAPGetEssbaseDbsList(cv_, &rcode_, &ca, "Sample", name, msgId_, msgText_);
    DICAPCreateEssbaseCube(cv_, &rcode_, "Sample", "Basic", 2, "/d", msgId_, msgText_);
    DICAPCreateEssbaseCube_1(cv_, &rcode_, "Sample", "Basic", 1, "/d", 31, "RS", "RT", msgId_, msgText_);
    DICAPCreateEssbaseCube_2(cv_, &rcode_, "Sample", "Basic", 1, "/d", 31, nullptr, 0, nullptr, "RS", "RT", msgId_,
                             msgText_);
    uint32_t r1 = 0, r2 = 0;
    DICAPCreateDatamart_V30L20(cv_, &rcode_, &r1, &r2, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", "SELECT 1", 0, 0,
                               0, 0, "N7", 0, 0, "RS", "RT", nullptr, "martusr", "MartPw2", msgId_, msgText_);
    DICAPCreateDatamart_V60L10(cv_, &rcode_, &r1, &r2, 1, "DB", "N2", "N3", 5, "SCH", "MART", "SRC", "SELECT 1", 0, 0,
                               0, 0, "N7", 0, 0, 0, 0, "RS", "RT", nullptr, "martusr", "MartPw3", msgId_, msgText_);
    DICAPCreatePowerCube(cv_, &rcode_, "cube", "/o", "/w", "RS", "RT", 1, 2, "YYYY", "dt", 0, msgId_, msgText_);
    // The trace prints the address of this head, not its content, so the same pointer is formatted
    // again for the comparison at the end.
    const std::vector<uint32_t> head = {0, 0};
    const auto* info = reinterpret_cast<const MartHeadInfo*>(head.data());
    DICAPCreateXML(cv_, &rcode_, 1, 0, "ae", "ac", "SRC", nullptr, 0, 0, "RS", "RT", info, "root", 0, "rec", 0, 0, 0, 0,
                   "dir", "/x", "/o", "res", 0, msgId_, msgText_);
    // rcode_ is overwritten by each call, so this speaks for the XML call alone; the Essbase
    // results are checked through their end records.
    EXPECT_EQ(rcode_, 0) << msgText_;

    {
        Call call(cv_, &rcode_, msgId_, msgText_, kOpXml, kSubOnly);
        AnswerChain answer(cv_);
        ASSERT_TRUE(call.Exchange(Request(kOpXml, kSubOnly, 84), &answer));
        // The message goes in after a good exchange and before the answer is taken, so
        // TakeMartAnswer meets a status 0 answer together with a message. The LUM17254E record
        // looked up below comes from this.
        CallTestAccess::DeliverTransportMessage(call, "LUM17254E", "forced");
        call.TakeMartAnswer(AnswerBlock(answer.first()), kMartMessageAt);
    }

    const std::string dump = ReadAll(dir_.path() + "/LumcD_.log");
    const std::string debug = ReadAll(trace_);
    // Both files are searched for the three passwords passed to the calls and for the one
    // StartServer logs on with.
    for (const std::string* file : {&dump, &debug}) {
        for (const char* secret : {"EssPw1", "MartPw2", "MartPw3", "secret"})
            EXPECT_EQ(file->find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(dump.find("\n<< MART >>\n"), std::string::npos) << "the records stand under component 4's section";
    // A kept context prints as its address.
    std::vector<std::string> ess;
    // The printed context differs from run to run and can be negative. The pattern wants a first
    // digit from 1 to 9, so ca=0, the start of a list, stays as it is while ca=-1843 becomes
    // ca=<kept>.
    for (const auto& r : Records(dump, "vw_ess_api"))
        ess.push_back(std::regex_replace(r, std::regex("ca=-?[1-9][0-9]*"), "ca=<kept>"));
    EXPECT_EQ(ess,
              (std::vector<std::string>{
                  "[DICAPLoginEssbase] start Server=essrv, UserName=bob",
                  "[DICAPLoginEssbase] end. rcode=0",
                  "[DICAPLogoutEssbase] start",
                  "[DICAPLogoutEssbase] end. rcode=8, msgid=LUM13009E, msg=not logged on",
                  "[DICAPGetEssbaseAppList] start. ca=0",
                  "[DICAPGetEssbaseAppList] end. rcode=0, AppName=Sample",
                  "[DICAPGetEssbaseAppList] start. ca=<kept>",
                  "[DICAPGetEssbaseAppList] end. rcode=10, AppName=",
                  "[DICAPGetEssbaseDbsList] start. ca=0, AppName=Sample",
                  "[DICAPGetEssbaseDbsList] end. rcode=0, DbName=Basic",
                  "[DICAPGetEssbaseDbsList] start. ca=<kept>, AppName=Sample",
                  "[DICAPGetEssbaseDbsList] end. rcode=10, DbName=",
                  "[DICAPCreateEssbaseCube] start. AppName=Sample, DbName=Basic, Option=2, Directory=/d",
                  "[DICAPCreateEssbaseCube] end. rcode=0",
                  "[DICAPCreateEssbaseCube_1] start. AppName=Sample, DbName=Basic, Option=1, Directory=/d, key_id=31",
                  "[DICAPCreateEssbaseCube_1]        result_Schema=RS, result_Table=RT",
                  "[DICAPCreateEssbaseCube_1] end. rcode=0",
                  "[DICAPCreateEssbaseCube_2] start. AppName=Sample, DbName=Basic, Option=1, Directory=/d, key_id=31",
                  "[DICAPCreateEssbaseCube_2]        ptrCrossHead=0, n_of_hyoto=0, result_Schema=RS, result_Table=RT",
                  "[DICAPCreateEssbaseCube_2] end. rcode=0",
              }))
        << dump;
    const auto mart = Records(dump, "vw_mart_api");
    for (const char* record : {"[DICAPCreateDatamart_V30L20] start.", "[DICAPCreateDatamart_V30L20] userid=martusr",
                               "[DICAPCreateDatamart_V30L20] password=xxxx", "[DICAPCreateDatamart_V60L10] start.",
                               "[DICAPCreateDatamart_V60L10] end. rcode=0", "[DICAPCreatePowerCube] start.",
                               "[DICAPCreatePowerCube] para2. time_format=(YYYY) time_col=(2) drillthrough=(dt)",
                               "[VS_MART_SetErrorMsg] No error message.",
                               "[VS_MART_SetErrorMsg] \x8b\xad\x90\xa7\x90\xd8\x92\x66(LUM17254E)"})
        EXPECT_NE(std::find(mart.begin(), mart.end(), record), mart.end()) << record;

    char address[32];
    // Gives lowercase hex without a 0x lead, the form expected after "head_info = ".
    std::snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info)));
    const std::vector<std::string> steps = {
        "start.",           "ASGSG0 start. Select = NULL",        "Data -> Server", "wait start", "wait end..",
        "end... rcode = 0", std::string("head_info = ") + address};
    for (const std::string& record : steps)
        EXPECT_NE(debug.find("Morvenda_Mart ( DICAPCreateXML() ) " + record), std::string::npos) << record;
}

} // namespace
} // namespace lumvw_mart::testing
