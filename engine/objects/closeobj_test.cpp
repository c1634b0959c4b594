// The closing-date object: its defaults, the settings fetched for its route, the oldest and latest
// dates fetched once and forgotten by clearing, the refusals without a time point owner, assignment
// and the record "LCLO".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "objects/closeobject.h"
#include "objects/timepoint.h"
#include "objects/timetemplate.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"

namespace {

using lumo::testing::AnswerRule;
using lumo::testing::Field;
using lumo::testing::Le16;
using lumo::testing::Le32;
using lumo::testing::RaisedBy;

constexpr std::uint16_t kCloseDateOp = 3210;
constexpr std::uint16_t kAvailableOp = 3211;
// A nonzero number, so that its four bytes in the request show that the view point was taken from
// the owner.
constexpr std::uint32_t kCloseViewPoint = 9;

// One date as the reply carries it: four 16-bit fields and 8 zero bytes, 16 bytes in all, so the
// latest date begins 16 bytes after the oldest.
std::string CloseDateBytes(std::uint16_t form, std::uint16_t unit, std::uint16_t year, std::uint16_t month) {
    return Le16(form) + Le16(unit) + Le16(year) + Le16(month) + std::string(8, '\0');
}
// The settings take 24 bytes, 2 + 2 + 20; placed at offset 420 they end exactly at 444, the length
// given for the reply.
std::string SettingsBytes(std::uint16_t startMonth, std::uint16_t startDay) {
    return Le16(startMonth) + Le16(startDay) + std::string(20, '\0');
}
// The request of a closing-date or available-time read for the route key "sales.orders", route "rel".
std::string RouteFields(std::uint32_t viewPoint) {
    // The key is split at its dot into two fields of 40 bytes. With 4 bytes for the view point and
    // 80 for the route that makes 164, the length the tests cut from the request at offset 324.
    return Field("sales", 40) + Field("orders", 40) + Le32(viewPoint) + Field("rel", 80);
}

// A time point that answers no time-point class test.
class OtherPoint : public CQDELTimePointObjectNew {
public:
    // Assigned, not appended: this replaces the chain the base constructors built, so IsKindOf no
    // longer finds the time point class although the C++ type still derives from it.
    // TimeObjectCheck then gives 4.
    OtherPoint() { m_strClassName = "CZovedizObject::CControlPoint::CQDELAdminPointObjectNew::"; }
};

// The record of an object through a document stream of its own.
class RecordFile {
public:
    explicit RecordFile(const std::string& path) : path_(path) {}
    std::string Write(CZovedizObject& object) {
        {
            // The inner block closes the stream, so the whole record is on disk before it is read
            // back.
            std::fstream out(path_, std::ios::out | std::ios::binary | std::ios::trunc);
            object.Serialize2(&out, 1);
        }
        return qv::testing::ReadFile(path_);
    }
    void Read(CZovedizObject& object, const std::string& bytes) {
        {
            // Closed by its block as well, so that the reading stream below sees all the bytes.
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::fstream in(path_, std::ios::in | std::ios::binary);
        object.Serialize2(&in, 0);
    }

private:
    std::string path_;
};

class CloseObjectTest : public lumo::testing::PeerSessionTest {
protected:
    std::string Path(const char* name) { return files_.Path(name); }
    // A closing-date object of the route "sales.orders" / "rel", owned by `owner`.
    static void Route(CQDELCloseObjectNew& object, CQDELTimePointObjectNew* owner) {
        // SetCloseInfo takes its texts by non-const reference, so they must be named variables. It
        // leaves the owner alone, which is why the link is set separately.
        LUMCString key("sales.orders"), route("rel"), head("Orders"), comment("by order date");
        object.SetCloseInfo(key, route, DICCloseDateInfo{}, head, comment);
        object.SetTimeObject(owner);
    }
    qv::testing::TempDir files_;
};

// The out parameters start with values the object does not hold, so each check proves that the
// getter wrote them.
TEST_F(CloseObjectTest, NewObjectHoldsNothingAndAsksNothingWithoutRefresh) {
    CQDELCloseObjectNew object;
    EXPECT_EQ(object.IsKindOf(LUMCString("CQDELCloseObjectNew")), 1);
    int use = -1;
    object.GetUse(&use);
    EXPECT_EQ(use, 0);
    LUMCString key("x"), route("x"), head("x"), comment("x");
    DICCloseDateInfo settings;
    std::memset(&settings, 0xFF, sizeof settings);
    object.GetCloseInfo(&key, &route, &settings, &head, &comment);
    EXPECT_EQ(key.bytes() + route.bytes() + head.bytes() + comment.bytes(), "");
    EXPECT_EQ(settings.startMonth + settings.startDay + settings.effectiveStartMonth, 0) << "zero settings";
    // Only a non-null marker: it is overwritten by the getter and never dereferenced.
    CQDELTimePointObjectNew* owner = reinterpret_cast<CQDELTimePointObjectNew*>(1);
    object.GetTimeObject(&owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(object.GetSession(), nullptr);

    int status = 77;
    DICDateInfo date{1, 1, 1, 1, 1, {1, 1, 1}};
    // With refresh 0 the empty cache counts as readable: the result is 1 and the date is all zero.
    // A caller must look at the year to know whether there is a date.
    EXPECT_EQ(object.GetOldDate(&status, &date, 0), 1);
    EXPECT_EQ(date.year, 0);
    EXPECT_EQ(date.form + date.unit + date.month + date.day, 0);
    EXPECT_EQ(status, 77) << "no fetch, no status";
    EXPECT_EQ(object.GetLastDate(&status, &date, 0), 1);
    EXPECT_EQ(status, 77);
}

TEST_F(CloseObjectTest, DatesAreFetchedOnceForBothAndAgainAfterClearing) {
    // The three answers are used in order: both dates, a refusal, then other dates. Each call that
    // reaches the server moves on by one, so a wrong use of the cache would show as a wrong date
    // or count.
    AnswerRule available("available", kAvailableOp);
    const std::string dates = CloseDateBytes(0, 4, 2001, 4) + CloseDateBytes(0, 4, 2005, 3);
    available.Answer(444).Bytes(324, dates + std::string(56, '\0')).Then();
    available.Answer(312).ServerError(8, "LUM00008E", "no data").Then();
    available.Answer(444).Bytes(324, CloseDateBytes(0, 4, 2002, 1) + CloseDateBytes(0, 4, 2006, 12)).Repeat("last");
    CZovEdizSession* session = Session(available.str());
    ASSERT_NE(session, nullptr);
    CQDELTimePointObjectNew owner(session);
    owner.SetViewPointId(kCloseViewPoint);
    CQDELCloseObjectNew object(session);
    Route(object, &owner);

    int status = 0;
    DICDateInfo date{};
    ASSERT_EQ(object.GetOldDate(&status, &date, 1), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(date.year * 100 + date.month, 200104);
    // The refresh flag is 1 here too, but the year 2001 cached by the call before keeps CachedDate
    // from asking again.
    ASSERT_EQ(object.GetLastDate(&status, &date, 1), 1);
    EXPECT_EQ(date.year * 100 + date.month, 200503);
    ASSERT_EQ(BlocksOf(kAvailableOp).size(), 1u) << "the latest date came from the cache";
    EXPECT_EQ(BlocksOf(kAvailableOp)[0].substr(324, 164), RouteFields(kCloseViewPoint));

    // Clearing sets both years to 0, which reopens the cache, but it also empties the key and the
    // route. They must be set again before the next request.
    object.DeleteContents();
    Route(object, &owner);
    status = 0;
    date.year = 1234;
    EXPECT_EQ(object.GetLastDate(&status, &date, 1), 0) << "the server refuses the second fetch";
    // The status tells only what the owner is and is written before the request goes out, so it is
    // 1 even when the server refuses. Success is told by the return value.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(date.year, 1234) << "not written on failure";
    EXPECT_STREQ(session->GetServerMessage(), "LUM00008E\nno data");
    EXPECT_EQ(object.GetOldDate(&status, &date, 1), 1) << "nothing was cached: fetched again";
    EXPECT_EQ(date.year * 100 + date.month, 200201);
    EXPECT_EQ(BlocksOf(kAvailableOp).size(), 3u);
}

TEST_F(CloseObjectTest, DatesWithoutATimePointOwnerAreRefused) {
    CZovEdizSession session;
    OtherPoint other;
    struct Case {
        const char* name;
        CQDELTimePointObjectNew* owner;
        // Selects the getter, and with it the internal error expected: each getter passes its own
        // number.
        bool latest;
        int status;
        int internalError;
    } const cases[] = {
        {"no owner, oldest", nullptr, false, 2, 0x3B000000},
        {"no owner, latest", nullptr, true, 2, 0x3B001000},
        {"not a time point", &other, false, 4, 0x3B000000},
    };
    for (const Case& c : cases) {
        CQDELCloseObjectNew object(&session);
        Route(object, c.owner);
        // Cleared for each case, so that a number left by the case before cannot satisfy the
        // check.
        session.SetInternalErrorInfo(0, LUMCString());
        int status = 0;
        DICDateInfo date{};
        date.year = 77;
        const int result = c.latest ? object.GetLastDate(&status, &date, 1) : object.GetOldDate(&status, &date, 1);
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(date.year, 77) << c.name;
        int code = 0;
        LUMCString text("x");
        session.GetInternalErrorInfo(&code, &text);
        EXPECT_EQ(code, c.internalError) << c.name;
        EXPECT_EQ(text.bytes(), "") << c.name;
    }
    // The owner is checked before the session, so the status is still 2 when there is no session
    // to hold the error.
    CQDELCloseObjectNew alone;
    int status = 0;
    DICDateInfo date{};
    EXPECT_EQ(alone.GetOldDate(&status, &date, 1), 0) << "no session to record in";
    EXPECT_EQ(status, 2);

    CQDELTimeTemplateObjectNew time;
    EXPECT_EQ(alone.CheckTimeObject(&time), 1) << "a time template is a time point";
    EXPECT_EQ(alone.CheckTimeObject(&other), 4);
    EXPECT_EQ(alone.CheckTimeObject(nullptr), 2);
}

TEST_F(CloseObjectTest, InitializeFetchesTheRoutesSettingsWithTheOwnersViewPoint) {
    AnswerRule close("close", kCloseDateOp);
    close.Answer(444).Bytes(420, SettingsBytes(4, 21)).Then();
    close.Answer(312).ServerError(8, "LUM00008E", "no table");
    CZovEdizSession* session = Session(close.str());
    ASSERT_NE(session, nullptr);
    CQDELTimePointObjectNew owner(session);
    owner.SetViewPointId(kCloseViewPoint);
    // Built without a session: the one used for the request is the one Initialize receives and
    // keeps.
    CQDELCloseObjectNew object;
    Route(object, &owner);

    EXPECT_EQ(object.Initialize(session), 1);
    EXPECT_EQ(object.GetSession(), session);
    DICCloseDateInfo settings{};
    object.GetCloseDate(&settings);
    EXPECT_EQ(settings.startMonth * 100 + settings.startDay, 421);
    ASSERT_EQ(BlocksOf(kCloseDateOp).size(), 1u);
    EXPECT_EQ(BlocksOf(kCloseDateOp)[0].substr(324, 164), RouteFields(kCloseViewPoint));

    // Settings are not cached as the dates are: each Initialize with a session and a time point
    // owner sends a request, and this one meets the refusal.
    EXPECT_EQ(object.Initialize(session), 0);
    EXPECT_STREQ(session->GetServerMessage(), "LUM00008E\nno table");

    CQDELCloseObjectNew orphan;
    Route(orphan, nullptr);
    EXPECT_EQ(orphan.Initialize(session), 0) << "no owner to name the view point";
    // The two requests are the answered and the refused one; the orphan sent none.
    EXPECT_EQ(BlocksOf(kCloseDateOp).size(), 2u);
}

TEST_F(CloseObjectTest, AssignmentTakesTheFieldsTheOwnerAndTheSessionButKeepsItsIdentity) {
    CZovEdizSession session;
    CQDELTimePointObjectNew owner;
    CQDELCloseObjectNew source(&session);
    Route(source, &owner);
    source.SetUse(1);
    // Only the oldest date is set. Its year alone makes the cache readable, so GetOldDate below
    // answers with refresh 1 and sends no request.
    source.SetOldDate(DICDateInfo{0, 4, 2001, 4, 0, {0, 0, 0}});
    source.SetUID(5);
    CQDELCloseObjectNew target;
    // The two objects get different numbers, 5 and 8, because operator= copies only the fields of
    // its own class and must leave the base's UID as it was.
    target.SetUID(8);
    target = source;

    LUMCString key, route, head, comment;
    DICCloseDateInfo settings{};
    target.GetCloseInfo(&key, &route, &settings, &head, &comment);
    EXPECT_EQ(key.bytes() + "|" + route.bytes() + "|" + head.bytes() + "|" + comment.bytes(),
              "sales.orders|rel|Orders|by order date");
    CQDELTimePointObjectNew* linked = nullptr;
    target.GetTimeObject(&linked);
    EXPECT_EQ(linked, &owner);
    EXPECT_EQ(target.GetSession(), &session);
    int use = 0, status = 0;
    target.GetUse(&use);
    EXPECT_EQ(use, 1);
    DICDateInfo date{};
    EXPECT_EQ(target.GetOldDate(&status, &date, 1), 1);
    EXPECT_EQ(date.year, 2001) << "the cached date came along";
    EXPECT_EQ(target.GetUID(), 8u);

    target.DeleteContents();
    target.GetCloseInfo(&key, &route, &settings, &head, &comment);
    EXPECT_EQ(key.bytes() + route.bytes() + head.bytes() + comment.bytes(), "");
    target.GetUse(&use);
    EXPECT_EQ(use, 0);
    target.GetTimeObject(&linked);
    EXPECT_EQ(linked, &owner) << "clearing keeps the owner link";
    EXPECT_EQ(target.GetSession(), &session);
}

TEST_F(CloseObjectTest, RecordHoldsTheRouteTextsAndTheUseMark) {
    CQDELCloseObjectNew object;
    // The record has no place for the owner, so none is needed to write it.
    Route(object, nullptr);
    object.SetUse(1);
    object.SetUID(3);
    RecordFile file(Path("lclo"));
    const std::string bytes = file.Write(object);
    // The leading 3 is the UID, written by the base class before the tag. The texts contain zero
    // bytes, so the length must come from sizeof, less the literal's own terminator; a plain
    // conversion would stop after "3\n".
    const char expected[] = "3\n\0LCLO\0\n13\n\0sales.orders\0\n\0rel\0\n\0Orders\0\n\0by order date\0\n1\n";
    EXPECT_EQ(bytes, std::string(expected, sizeof expected - 1));

    // A code of -1 stands for a read that raised nothing. 17 is the highest version accepted, and
    // 18 is the first one refused.
    struct Case {
        const char* version;
        int code;
    } const cases[] = {{"13", -1}, {"17", -1}, {"0", -1}, {"18", 76}};
    for (const Case& c : cases) {
        std::string edited = bytes;
        // The search includes both line feeds so that only the version line matches; the + 1 steps
        // over the first. Two characters are replaced, so "0" makes the record one byte shorter.
        edited.replace(edited.find("\n13\n") + 1, 2, c.version);
        CQDELCloseObjectNew back;
        EXPECT_EQ(RaisedBy([&] { file.Read(back, edited); }).code, c.code) << c.version;
        if (c.code != -1)
            continue;
        LUMCString key, route, head, comment;
        DICCloseDateInfo settings{};
        back.GetCloseInfo(&key, &route, &settings, &head, &comment);
        EXPECT_EQ(key.bytes() + "|" + route.bytes() + "|" + head.bytes() + "|" + comment.bytes(),
                  "sales.orders|rel|Orders|by order date");
        int use = 0;
        back.GetUse(&use);
        EXPECT_EQ(use, 1);
        EXPECT_EQ(back.GetUID(), 3u);
    }
    std::string otherTag = bytes;
    // The new tag has the same length, so the tag itself is the only thing the reader can object
    // to.
    otherTag.replace(otherTag.find("LCLO"), 4, "LCLX");
    CQDELCloseObjectNew back;
    EXPECT_EQ(RaisedBy([&] { file.Read(back, otherTag); }).code, 76);
}

} // namespace
