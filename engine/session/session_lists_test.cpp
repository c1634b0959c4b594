// The session's lists over loopback: the five forms of the resource list, the remote definitions, the
// user list through the engine base, the user name in an Oracle base and the connected remote names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcmfc_convert.h"
#include "session/apiresource.h"
#include "session_resource_support.h"

namespace lumd::testing {
namespace {

using lumvw::testing::ResourceRecord;
using Lines = std::vector<std::string>;
using Texts = LUMCArray<LUMCString, const LUMCString&>;
using Numbers = LUMCArray<unsigned int, unsigned int>;

// Runs the list methods against a scripted server and compares both what they return and how many
// requests they sent. The Of overloads turn engine and MFC arrays into plain vectors, so every
// form can be held against the same expected values. Outputs often start with a stale entry, which
// shows whether a form empties, appends or leaves them alone. Counting the requests shows that
// refused calls stay local and that one request serves a whole list.
Lines Of(const Texts& texts) {
    Lines out;
    for (const LUMCString& t : texts)
        out.push_back(t.bytes());
    return out;
}
Lines Of(const CStringArray& texts) {
    Lines out;
    for (int i = 0; i < texts.GetSize(); ++i)
        out.push_back(texts.GetAt(i).bytes());
    return out;
}
std::vector<unsigned> Of(const Numbers& numbers) {
    return {numbers.begin(), numbers.end()};
}
std::vector<unsigned> Of(const CUIntArray& numbers) {
    std::vector<unsigned> out;
    for (int i = 0; i < numbers.GetSize(); ++i)
        out.push_back(numbers.GetAt(i));
    return out;
}

// Three resources listed with connect modes 1, 3 and 2; the first without a comment.
const std::string kThreeResources = ResourceList(
    {ListedResource("R1", "", 11, 1), ListedResource("R2", "second", 12, 3), ListedResource("R3", "third", 13, 2)});

TEST_F(SessionResourceTest, FourArrayFormsReportNamesForEmptyCommentsAndTheActionableModes) {
    // The same script serves all three array families below, so their results have to agree.
    CZovEdizSession& session = Open(kThreeResources);
    Texts names, comments;
    Numbers kinds, modes;
    // Older entries in a text array and a number array, to show that this form empties both kinds.
    names.Add(LUMCString("stale"));
    modes.Add(99);
    session.GetResourceList(&names, &comments, &kinds, &modes);
    EXPECT_EQ(Of(names), (Lines{"R1", "R2", "R3"}));
    // R1 has no comment on the server and gets its own name; the other two keep theirs.
    EXPECT_EQ(Of(comments), (Lines{"R1", "second", "third"}));
    EXPECT_EQ(Of(kinds), (std::vector<unsigned>{11, 12, 13}));
    EXPECT_EQ(Of(modes), (std::vector<unsigned>{1, 2})) << "mode 3 is not reported";

    CStringArray mNames, mComments;
    CUIntArray mKinds, mModes;
    mNames.Add(CString("stale"));
    session.GetResourceList(&mNames, &mComments, &mKinds, &mModes);
    EXPECT_EQ(Of(mNames), (Lines{"R1", "R2", "R3"}));
    EXPECT_EQ(Of(mComments), (Lines{"R1", "second", "third"}));
    EXPECT_EQ(Of(mKinds), (std::vector<unsigned>{11, 12, 13}));
    EXPECT_EQ(Of(mModes), (std::vector<unsigned>{1, 2}));

    std::vector<std::string> sNames{"stale"}, sComments;
    std::vector<unsigned> sKinds, sModes{7};
    session.GetResourceList(&sNames, &sComments, &sKinds, &sModes);
    EXPECT_EQ(sNames, (Lines{"R1", "R2", "R3"}));
    EXPECT_EQ(sComments, (Lines{"R1", "second", "third"}));
    EXPECT_EQ(sKinds, (std::vector<unsigned>{11, 12, 13}));
    EXPECT_EQ(sModes, (std::vector<unsigned>{1, 2}));
    // One request for each of the three forms, although each list has three records.
    EXPECT_EQ(BlocksOf(2257).size(), 3u);

    // A null output raises before anything is asked or changed.
    const Raised r = RaisedBy([&] { session.GetResourceList(&mNames, static_cast<CStringArray*>(nullptr), &mKinds, &mModes); });
    EXPECT_EQ(r.code, 49);
    EXPECT_FALSE(r.onServer);
    // The text comes from the client's own message resource, which fits onServer being false.
    EXPECT_EQ(r.message, CQDEDApiResource::LUMAPI_LoadString(session.GetCVT(), "LUM45110I", "", "").bytes());
    EXPECT_NE(r.message, "");
    // The contents of the successful call are still there: the null check runs before the outputs
    // are emptied.
    EXPECT_EQ(Of(mNames), (Lines{"R1", "R2", "R3"}));
    EXPECT_EQ(RaisedBy([&] { session.GetResourceList(&sNames, &sComments, &sKinds, static_cast<std::vector<unsigned>*>(nullptr)); }).code, 49);
    // Still three, so neither refused call reached the server.
    EXPECT_EQ(BlocksOf(2257).size(), 3u);

    session.Close();
    // The pointers are valid this time, so the closed session alone causes the refusal.
    const Raised closed = RaisedBy([&] { session.GetResourceList(&names, &comments, &kinds, &modes); });
    EXPECT_EQ(closed.code, KEST_ERROR_CONNECT);
    EXPECT_EQ(closed.message, "");
}

TEST_F(SessionResourceTest, FiveArrayFormsAppendOrEmptyAndKeepEmptyComments) {
    CZovEdizSession& session = Open(kThreeResources);
    Texts names, comments, kindNames;
    Numbers kinds, modes;
    EXPECT_EQ(session.GetResourceList(&names, &comments, &kindNames, &kinds, &modes), 1);
    // The second call uses the same arrays on purpose, to show that the engine form does not empty
    // them.
    EXPECT_EQ(session.GetResourceList(&names, &comments, &kindNames, &kinds, &modes), 1);
    EXPECT_EQ(Of(names), (Lines{"R1", "R2", "R3", "R1", "R2", "R3"})) << "the engine form appends";
    EXPECT_EQ(Of(comments), (Lines{"", "second", "third", "", "second", "third"}));
    EXPECT_EQ(Of(kindNames).at(1), "KIND12");
    // Mode 3 is kept here, unlike in the forms with four arrays.
    EXPECT_EQ(Of(modes), (std::vector<unsigned>{1, 3, 2, 1, 3, 2}));

    CStringArray mNames, mComments, mKindNames;
    CUIntArray mKinds, mModes;
    mNames.Add(CString("stale"));
    EXPECT_EQ(session.GetResourceList(&mNames, &mComments, &mKindNames, &mKinds, &mModes), 1);
    EXPECT_EQ(Of(mNames), (Lines{"R1", "R2", "R3"})) << "the MFC form empties first";
    EXPECT_EQ(Of(mComments), (Lines{"", "second", "third"}));
    EXPECT_EQ(Of(mKinds), (std::vector<unsigned>{11, 12, 13}));
    EXPECT_EQ(Of(mModes), (std::vector<unsigned>{1, 3, 2}));
    // Taken just before the refused call, so that the comparison below covers that call alone.
    const size_t asked = BlocksOf(2257).size();
    EXPECT_EQ(session.GetResourceList(&mNames, &mComments, static_cast<CStringArray*>(nullptr), &mKinds, &mModes), 0);
    EXPECT_EQ(Of(mNames), (Lines{"R1", "R2", "R3"})) << "a null output changes nothing";
    EXPECT_EQ(Of(mModes), (std::vector<unsigned>{1, 3, 2}));
    EXPECT_EQ(BlocksOf(2257).size(), asked);
}

TEST_F(SessionResourceTest, AFailingResourceListRaisesOnServerOrReturnsZero) {
    AnswerRule list("list", 2257);
    // The first answer is a complete list of two resources; the one after Then is a server error.
    // The first call therefore succeeds and the later ones fail.
    list.Form1({{ListedResource("R1", "", 11, 1), ListedResource("R2", "", 12, 2)}}, 476)
        .Then()
        .Answer(324)
        .ServerError(16, "LUM16016E", "list broken");
    CZovEdizSession& session = Open(list.str());
    Texts names, comments, kindNames;
    Numbers kinds, modes;
    EXPECT_EQ(session.GetResourceList(&names, &comments, &kindNames, &kinds, &modes), 1);
    EXPECT_EQ(session.GetResourceList(&names, &comments, &kindNames, &kinds, &modes), 0);
    // Still only the two names of the first call: the failing one added nothing and did not empty
    // the array either.
    EXPECT_EQ(Of(names), (Lines{"R1", "R2"}));
    EXPECT_NE(std::string(session.GetServerMessage()).find("list broken"), std::string::npos);
    session.ClearServerMessage();
    // The first registered message wins, so this one would become the exception's text if the
    // method did not clear the registry before asking.
    session.RegisterMessage("", "an older message");
    const Raised r = RaisedBy([&] { session.GetResourceList(&names, &comments, &kinds, &modes); });
    EXPECT_EQ(r.code, 49);
    EXPECT_TRUE(r.onServer);
    EXPECT_NE(r.message.find("list broken"), std::string::npos) << "not the older message: " << r.message;
}

TEST_F(SessionResourceTest, RemoteDefinitionsInStateOneOnly) {
    // The seventh number is the port, and the last two are the remote kind and the state. The last
    // two texts fill the stored user and password, for which GetRdaInfo has no output.
    const auto definition = [](const std::string& name, uint32_t port, uint32_t remoteKind, uint32_t state) {
        return ResourceRecord({7, 1, 0, 0, 1, 1, port, 0, remoteKind, state},
                              {name, name + " text", "TCP", name + "host", name + "ACC", "SJIS", "scott", "pwStored9"});
    };
    // Four definitions in two blocks. D2 has state 0 and sits in the middle, so the loop has to
    // skip it and still go on to the next block.
    CZovEdizSession& session = Open(AnswerRule("inf", 2200)
                                        .Form2(true, {{definition("D1", 1521, 4, 1), definition("D2", 1522, 4, 0)},
                                                      {definition("D3", 1523, 5, 1), definition("D4", 1524, 6, 1)}})
                                        .str());
    Texts names, texts, types, hosts, access, codes;
    Numbers ports, kinds;
    // Three of the four records count, since D2 is left out of the result as well as of the
    // arrays.
    EXPECT_EQ(session.GetRdaInfo(&names, &texts, &types, &hosts, &ports, &access, &codes, &kinds), 3);
    EXPECT_EQ(Of(names), (Lines{"D1", "D3", "D4"}));
    EXPECT_EQ(Of(texts), (Lines{"D1 text", "D3 text", "D4 text"}));
    EXPECT_EQ(Of(types), (Lines{"TCP", "TCP", "TCP"}));
    EXPECT_EQ(Of(hosts), (Lines{"D1host", "D3host", "D4host"}));
    // Port 1522 is missing, so the number arrays skip the same record as the text arrays and stay
    // aligned with them.
    EXPECT_EQ(Of(ports), (std::vector<unsigned>{1521, 1523, 1524}));
    EXPECT_EQ(Of(access), (Lines{"D1ACC", "D3ACC", "D4ACC"}));
    EXPECT_EQ(Of(codes), (Lines{"SJIS", "SJIS", "SJIS"}));
    EXPECT_EQ(Of(kinds), (std::vector<unsigned>{4, 5, 6}));

    CStringArray mNames, mTexts, mTypes, mHosts, mAccess, mCodes;
    CUIntArray mPorts, mKinds;
    mNames.Add(CString("stale"));
    EXPECT_EQ(session.GetRdaInfo(&mNames, &mTexts, &mTypes, &mHosts, &mPorts, &mAccess, &mCodes, &mKinds), 3);
    EXPECT_EQ(Of(mNames), (Lines{"D1", "D3", "D4"}));
    EXPECT_EQ(Of(mKinds), (std::vector<unsigned>{4, 5, 6}));
    // One request for each of the two calls: the second block of definitions needs no request of
    // its own.
    EXPECT_EQ(BlocksOf(2200).size(), 2u);
    EXPECT_EQ(BlocksOf(2200).at(0), RequestBlock(2200, 340));
}

TEST_F(SessionResourceTest, RemoteDefinitionsOfTheRoadAndAFailingList) {
    // Without rules of its own the server lists a single definition.
    CZovEdizSession& session = Open();
    Texts names, texts, types, hosts, access, codes;
    Numbers ports, kinds;
    EXPECT_EQ(session.GetRdaInfo(&names, &texts, &types, &hosts, &ports, &access, &codes, &kinds), 1);
    EXPECT_EQ(Of(names), (Lines{"ORADB"}));
    EXPECT_EQ(Of(ports), (std::vector<unsigned>{1521}));
    EXPECT_EQ(Of(kinds), (std::vector<unsigned>{4}));
    Reopen();

    CZovEdizSession& failing =
        Open(AnswerRule("inf", 2200).Answer(340).ServerError(16, "LUM16016E", "no definitions").str());
    // The error arrives before any record, so the count is 0; only the registered message below
    // tells this from an empty list.
    EXPECT_EQ(failing.GetRdaInfo(&names, &texts, &types, &hosts, &ports, &access, &codes, &kinds), 0);
    EXPECT_EQ(Of(names), (Lines{"ORADB"})) << "the engine form appends";
    EXPECT_NE(std::string(failing.GetServerMessage()).find("no definitions"), std::string::npos);
}

// The user list of the engine base, two users a block.
std::string Users(const std::string& users, const std::string& failure = {}) {
    // With two users a block, the list of three users below spans two blocks.
    return "[userlist]\nper_block = 2\n" + users + failure;
}

TEST_F(SessionResourceTest, UsersOnePerCall) {
    const std::string name254(254, 'n');
    const std::string comment256(256, 'c');
    // The third user has the longest texts tested, 254 bytes of name and 256 of comment, and
    // stands alone in the second block.
    CZovEdizSession& session = Open(
        Users("user = 1, 101, ann, first user\nuser = 2, 102, ben, \nuser = 0, 103, " + name254 + ", " + comment256 +
              "\n"),
        3, 60200000);
    // A cursor of 0 starts a list; from then on each call gets back the value the previous one
    // left.
    long rcode = -1, cursor = 0;
    int type = -1, id = -1;
    std::string name, comment;
    session.GetUserList(&rcode, &cursor, 0, 0, 7, &type, &id, &name, &comment);
    EXPECT_EQ(rcode, 0);
    EXPECT_NE(cursor, 0) << "the list stands behind the cursor";
    EXPECT_EQ(type, 1);
    EXPECT_EQ(id, 101);
    EXPECT_EQ(name, "ann");
    EXPECT_EQ(comment, "first user");
    session.GetUserList(&rcode, &cursor, 0, 0, 7, &type, &id, &name, &comment);
    EXPECT_EQ(name, "ben");
    // The second user has no comment, so the first user's text must be replaced by an empty one.
    EXPECT_EQ(comment, "");
    session.GetUserList(&rcode, &cursor, 0, 0, 7, &type, &id, &name, &comment);
    EXPECT_EQ(rcode, 0);
    EXPECT_EQ(name, name254) << "a name of 254 bytes arrives whole";
    EXPECT_EQ(comment, comment256) << "a comment of 256 bytes arrives whole";
    EXPECT_EQ(id, 103);
    session.GetUserList(&rcode, &cursor, 0, 0, 7, &type, &id, &name, &comment);
    // The end comes as an rcode of its own on a fourth call, not together with the last user.
    EXPECT_EQ(rcode, 10);
    // Back to 0, so the same variable can start the next list, as the following call does.
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(name, name254) << "the end changes no output";

    // Closed early after the first user.
    session.GetUserList(&rcode, &cursor, 0, 0, 7, &type, &id, &name, &comment);
    EXPECT_EQ(name, "ann");
    // Option 1 closes the list. The call succeeds, resets the cursor and leaves the last user's
    // values in place.
    session.GetUserList(&rcode, &cursor, 1, 0, 7, &type, &id, &name, &comment);
    EXPECT_EQ(rcode, 0);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(name, "ann");
    EXPECT_EQ(type, 1);
    // Six calls made up two lists, the first read to its end and the second closed after one user,
    // and each list cost one request.
    EXPECT_EQ(Since(), (Lines{"0x8013", "0x8013"})) << "one request per list";

    session.Close();
    EXPECT_EQ(RaisedBy([&] { session.GetUserList(&rcode, &cursor, 0, 0, 7, &type, &id, &name, &comment); }).code,
              KEST_ERROR_SESSION);
    // The session is closed here as well, yet the parameter error is raised: the null check comes
    // before the session check.
    EXPECT_EQ(RaisedBy([&] { session.GetUserList(nullptr, &cursor, 0, 0, 7, &type, &id, &name, &comment); }).code,
              KEST_ERROR_PARAM);
}

TEST_F(SessionResourceTest, UserListRefusals) {
    // A server below the required 60200000, with a user it could list, so the refusal does not
    // come from an empty list.
    CZovEdizSession& old = Open(Users("user = 1, 101, ann, x\n"), 3, 60100000);
    long rcode = -1, cursor = 0;
    int type = -1, id = -1;
    std::string name, comment;
    const Raised tooOld = RaisedBy([&] { old.GetUserList(&rcode, &cursor, 0, 0, 0, &type, &id, &name, &comment); });
    EXPECT_EQ(tooOld.code, 82);
    EXPECT_FALSE(tooOld.onServer);
    EXPECT_TRUE(Since().empty()) << "nothing asked of an old server";
    Reopen();

    // Longer than the message buffer can take, which forces the text to be cut to make room for
    // the rcode.
    const std::string longText(300, 'm');
    CZovEdizSession& failing =
        Open(Users("", "code = 16\nmsgid = LUM16016E\nmsgtext = " + longText + "\n"), 3, 60200000);
    // Must not turn up in the exception: the call clears the registry before it asks.
    failing.RegisterMessage("", "an older message");
    const Raised r = RaisedBy([&] { failing.GetUserList(&rcode, &cursor, 0, 0, 0, &type, &id, &name, &comment); });
    EXPECT_EQ(r.code, 130);
    EXPECT_TRUE(r.onServer);
    ASSERT_GE(r.message.size(), 4u);
    // The rcode stands whole at the very end, so the cut was made in the server's text and not in
    // the suffix.
    EXPECT_EQ(r.message.substr(r.message.size() - 4), "(16)") << r.message;
    EXPECT_EQ(r.message.find("older"), std::string::npos) << r.message;
    EXPECT_LE(r.message.size(), 255u) << "within the message buffer, behind the message id";
    EXPECT_EQ(cursor, 0);
    // The rcode reaches the caller's variable although the call raised.
    EXPECT_EQ(rcode, 16);
}

TEST_F(SessionResourceTest, OracleBaseUserName) {
    // Oracle usable, the base Pellarine: nothing to ask.
    CZovEdizSession& session = Open(Descriptor(1, 4));
    LUMCString name("stale");
    EXPECT_EQ(session.GetWhoAmIinOracleBase(&name), 1);
    // The result is 1, but the older text is gone: an empty name is how the caller learns that
    // Oracle is not the base.
    EXPECT_EQ(name, "");
    EXPECT_TRUE(BlocksOf(3003).empty());
    Reopen();

    // This answer to the base check makes Oracle the base database, which is the condition for
    // asking at all.
    const std::string oracleBase = AnswerRule("base", 2272).Answer(664).Text(324, "ORABASE").U32(456, 1).str();
    CZovEdizSession& oracle = Open(Descriptor(1, 4) + oracleBase);
    EXPECT_EQ(oracle.GetWhoAmIinOracleBase(&name), 1);
    EXPECT_EQ(name, "ALICE_ORA");
    CString mfc("stale");
    EXPECT_EQ(oracle.GetWhoAmIinOracleBase(&mfc), 1);
    EXPECT_STREQ(mfc, "ALICE_ORA");
    // Each call asks the server again; the name is not kept in the session.
    EXPECT_EQ(BlocksOf(3003).size(), 2u);
    EXPECT_EQ(BlocksOf(3003).at(0), RequestBlock(3003, 324));
    Reopen();

    CZovEdizSession& failing = Open(Descriptor(1, 4) + oracleBase +
                                    AnswerRule("who", 3003).Answer(324).ServerError(8, "LUM08008E", "who?").str());
    EXPECT_EQ(failing.GetWhoAmIinOracleBase(&name), 0);
    // The variable held ALICE_ORA from the session before, so the failure has emptied it.
    EXPECT_EQ(name, "");
    EXPECT_NE(std::string(failing.GetServerMessage()).find("who?"), std::string::npos);
}

TEST_F(SessionResourceTest, ConnectedRemoteNamesForMfcCallers) {
    CZovEdizSession& session = Open();
    // This name is added through the server-environment info and the next one through
    // GetResourceName; both must reach the same array.
    session.GetServerEnvInfo()->resourceNames.Add(LUMCString("ORADB"));
    CStringArray& first = session.mfc_GetResourceName();
    EXPECT_EQ(Of(first), (Lines{"ORADB"}));
    session.GetResourceName().Add(LUMCString("SQLDB"));
    CStringArray& second = session.mfc_GetResourceName();
    EXPECT_EQ(&first, &second) << "one array, replaced by every call";
    // ORADB appears only once, so the second conversion replaced the contents instead of adding to
    // them.
    EXPECT_EQ(Of(second), (Lines{"ORADB", "SQLDB"}));
    session.Close();
    EXPECT_EQ(Of(session.mfc_GetResourceName()), Lines{}) << "logoff forgets the connections";
}

} // namespace
} // namespace lumd::testing
