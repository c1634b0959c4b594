// The control-point interface class on small test subclasses: the public type with its dump lines,
// the base answers, the MFC forms over the engine forms, construction, copy and destruction with
// their trace records, the existence check, the refusal of a deleted object and the free conditions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumcmfc_convert.h"
#include "lumvw.h"
#include "mfc_types.h"
#include "objects/controlpoint.h"
#include "objects_test_support.h"
#include "session/session.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;

// Record ids by which the tests filter the trace. They have to equal the ids the control point
// writes, since Records() returns just the records with the ids it is given.
constexpr unsigned kConstructor = 3000;
constexpr unsigned kDestructor = 3001;
constexpr unsigned kCheckExist = 3053;

using TextList = CControlPoint::TextList;
using IdList = CControlPoint::IdList;
using WordList = CControlPoint::WordList;

// Keeps the order of the arguments and repeated texts, which the free-condition test relies on
// when it passes "2001" twice.
TextList Texts(std::initializer_list<const char*> texts) {
    TextList out;
    for (const char* text : texts)
        out.Add(LUMCString(text));
    return out;
}

// Overrides nothing: the base's answers.
class BarePoint : public CControlPoint {
public:
    // The class-name member is reached through a subclass, so the tests can compare the text that
    // the constructors build up.
    const LUMCString& Chain() const { return m_strClassName; }
    // The four fields, for setting and comparing.
    TextList& TimeData() { return m_arrAvailableTimeData; }
    // Like its neighbours it returns a reference to the field itself, so an assignment such as
    // p.TimeGroup() = Texts({...}) changes the object and not a copy.
    TextList& TimeGroup() { return m_arrAvailableTimeGroup; }
    LUMCString& ConditionText() { return m_strSetCondition; }
    TextList& Conditions() { return m_arrSetCondition; }
};

// The dictionary type, heading, exist flag and session of an implementation.
class NamedPoint : public BarePoint {
public:
    // The session is held as a bare pointer and never deleted here, so the caller keeps it alive
    // as long as the point. Null is accepted, as the type-mapping test shows.
    NamedPoint(unsigned short type, const char* head, int exist, CZovEdizSession* session)
        : type_(type), head_(head), exist_(exist), session_(session) {}
    // GetControlPointType is not overridden; it derives its answer from this value, so a test
    // picks a mapping by choosing the constructor's first argument.
    unsigned short GetType() override { return type_; }
    // GetName is left to the base, yet the exist test expects the heading "Month" from it, so the
    // base name follows this override. The same text ends up in CheckExist's trace record.
    LUMCString GetHead() override { return head_; }
    // CheckExist turns this into its bool: 1 gives true and 0 gives false.
    int GetExistFlag() override { return exist_; }
    CZovEdizSession* GetSession() override { return session_; }

private:
    unsigned short type_;
    LUMCString head_;
    int exist_;
    CZovEdizSession* session_;
};

// Engine forms of the array operations whose MFC forms the base converts.
class EngineFormsPoint : public BarePoint {
public:
    using CControlPoint::GetCategoryInfo;
    using CControlPoint::GetCondInfo;
    using CControlPoint::GetRoute;
    using CControlPoint::GetRouteArray;
    using CControlPoint::SetCategoryInfo;
    using CControlPoint::SetCondInfo;
    using CControlPoint::SetRoute;

    // Overriding one overload hides the base's others of the same name, so the using-declarations
    // above are needed for a call with MFC arrays on this class to reach the base's converting
    // form, which then calls this override.
    int GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                        unsigned long option) override {
        seen = {key.bytes(), reload, mode, option, labels};
        // Values are appended without clearing the list first. The caller's MFC array holds three
        // old entries and must end with two, so the MFC form has to hand over a list without them.
        order->Add(5);
        order->Add(ZOV_HIDDEN_PLACE);
        return 11;
    }
    int GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode, LUMCString& key,
                    unsigned long option) override {
        seen = {key.bytes(), reload, mode, option, labels};
        // One id against two flags: the different lengths show whether each list is converted back
        // into its own array with its own size.
        ids->Add(7);
        flags->Add(1);
        flags->Add(0);
        return 12;
    }
    int SetCategoryInfo(IdList& places) override {
        // A copy is kept, because the parameter is a reference to the caller's list and the test
        // looks at the contents after the call has returned.
        seenPlaces = places;
        return 13;
    }
    void SetCondInfo(WordList& flags) override { seenFlags = flags; }
    int GetRouteArray(TextList* keys, TextList* routes) override {
        *keys = Texts({"k1", "k2"});
        *routes = Texts({"r1", "r2"});
        return 14;
    }
    // The four texts are stored in parameter order, so two arguments swapped on the way from the
    // MFC form would show in the comparison.
    int SetRoute(LUMCString& key, LUMCString& route, LUMCString& heading, LUMCString& comment) override {
        seenRoute = {key.bytes(), route.bytes(), heading.bytes(), comment.bytes()};
        return 15;
    }
    // Each output is the key plus its own suffix. One call thus proves both that the key arrived
    // and that every result went back to the matching MFC string.
    int GetRoute(LUMCString& key, LUMCString* route, LUMCString* heading, LUMCString* comment) override {
        *route = key + "-route";
        *heading = key + "-head";
        *comment = key + "-comment";
        return 1;
    }

    // Arguments of the latest call, overwritten by each array getter. The labels pointer is kept
    // just to compare its identity; it is not followed.
    struct Seen {
        std::string key;
        int reload = 0, mode = 0;
        unsigned long option = 0;
        const PtrList* labels = nullptr;
    } seen;
    IdList seenPlaces;
    WordList seenFlags;
    std::vector<std::string> seenRoute;
};

class ControlPointTest : public lumo::testing::TracedTest {};

TEST_F(ControlPointTest, DictionaryTypeMapsToControlPointType) {
    // Seven dictionary types have a control-point type of their own. The rest answer 7, tried with
    // 0, the gaps 2 and 7 to 10, 13 just past the last mapped one, and 65535, the largest unsigned
    // short.
    struct Case {
        unsigned short dictionary;
        unsigned long type;
    } const cases[] = {{1, 3}, {3, 1}, {4, 2}, {5, 4}, {6, 5},  {11, 6}, {12, 8},   {0, 7},
                       {2, 7}, {7, 7}, {8, 7}, {9, 7}, {10, 7}, {13, 7}, {65535, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(NamedPoint(c.dictionary, "", 1, nullptr).GetControlPointType(), c.type) << c.dictionary;
    // Other calls may dump lines too, so only those naming this method are kept before counting.
    std::vector<std::string> lines;
    for (const std::string& line : DumpLines())
        if (line.find("GetControlPointType") != std::string::npos)
            lines.push_back(line);
    // Each of the 15 calls writes a Start and an End line, which makes 30. Even positions must be
    // Start and odd ones End, so no call's pair may overlap another's.
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], i % 2 == 0 ? "LUM_O - CControlPoint::GetControlPointType Start"
                                       : "LUM_O - CControlPoint::GetControlPointType End");
}

TEST_F(ControlPointTest, BaseAnswersOfTheVirtualOperations) {
    BarePoint p;
    IdList ids;
    WordList words;
    CControlPoint::PtrList pointers;
    LUMCString key("k");
    DICDateInfo date{};
    DICCloseDateInfo close{};
    // Marker values that no call may change. Several calls in the table and below receive these
    // addresses, and the sum is checked once at the end.
    int y = -9, m = -9, d = -9;
    // Answers of different types are widened to long long so one loop can compare them; pointers
    // are first reduced to a null test. The group text is only shown when a case fails.
    struct Case {
        const char* group;
        std::function<long long()> call;
        long long answer;
    } const cases[] = {
        {"0", [&] { return p.GetType(); }, 0},
        {"0", [&] { return p.GetDicType(); }, 0},
        {"0", [&] { return p.GetDispray(&pointers, 1); }, 0},
        {"0", [&] { return p.CreateDisplayObject(); }, 0},
        {"0", [&] { return p.CheckDispColOb(nullptr); }, 0},
        {"0", [&] { return p.GetCategoryInfo(5L, &ids, &pointers, 1, 0, key, 0); }, 0},
        {"0", [&] { return p.GetCategoryInfo(&ids, &pointers, 1, 0, key, 0); }, 0},
        {"0", [&] { return p.GetCondInfo(5L, &ids, &words, &pointers, 1, 0, key, 0); }, 0},
        {"0", [&] { return p.GetCondInfo(&ids, &words, &pointers, 1, 0, key, 0); }, 0},
        {"0", [&] { return p.GetCateIDNum(); }, 0},
        {"0", [&] { return p.SetCategoryInfo(ids); }, 0},
        {"0", [&] { return p.GetDataType(); }, 0},
        {"0", [&] { return p.GetDefaultRecordDate(&y, &m, &d); }, 0},
        {"0", [&] { return p.GetSortAuto(); }, 0},
        {"0", [&] { return p.GetAllFlagAgg() + p.GetAllFlagCond(); }, 0},
        {"0", [&] { return p.GetRecordDate(&y, &m, &d, 1); }, 0},
        {"0", [&] { return p.GetIsRecordDate(); }, 0},
        {"0", [&] { return p.GetCloseDate(&y, &close); }, 0},
        {"0", [&] { return p.GetViewPointId(); }, 0},
        {"0", [&] { return p.GetIsDispTotal(); }, 0},
        {"0", [&] { return p.GetExistFlag(); }, 0},
        {"0", [&] { return p.GetCondTrueFalse(); }, 0},
        {"0", [&] { return p.GetControlPointType(); }, 7},
        {"false", [&] { return p.CanUseDisplayTotalLabelOption(0); }, 0},
        {"false", [&] { return p.GetDisplayTotalLabelOption(0); }, 0},
        {"false", [&] { return p.IsNumType(0); }, 0},
        {"false", [&] { return p.GetRequiredCondFlag(); }, 0},
        {"false", [&] { return p.CanUseOriginalDataTypeOption(); }, 0},
        {"false", [&] { return p.GetOriginalDataTypeOption(); }, 0},
        {"false", [&] { return p.IsSetCondition(); }, 0},
        {"false", [&] { return p.GetIsStartTimeSpecified(); }, 0},
        {"empty", [&] { return static_cast<long long>(p.GetWebData(0).size()); }, 0},
        {"empty", [&] { return p.GetHead().GetLength() + p.GetName().GetLength(); }, 0},
        {"null", [&] { return p.GetSession() != nullptr; }, 0},
        {"null", [&] { return p.GetDocument() != nullptr; }, 0},
        {"null", [&] { return p.GetControlPointInfoPtr() != nullptr; }, 0},
        {"-1", [&] { return p.GetUseIndex(); }, -1},
        {"1", [&] { return p.GetIsUseCase(); }, 1},
    };
    // GetControlPointType answers 7 although its group says "0": the base's GetType gives 0, and
    // dictionary type 0 maps to 7.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.answer) << c.group;

    // Nothing: outputs and the object stay as they were.
    p.Conditions() = Texts({"a"});
    // From here each output gets recognisable contents before the calls, so that both a write and
    // a clearing would be noticed.
    LUMCString out("keep");
    TextList headings = Texts({"h"});
    std::vector<std::string> data{"d"}, groups{"g"};
    // Each of the three lists gets exactly one entry. The later total of 3 therefore also proves
    // that the getters in the table above added nothing.
    ids.Add(3);
    words.Add(4);
    pointers.Add(&p);
    date.year = 1999;
    DICDateInfo dates[4] = {date, date, date, date};
    DICCloseTimeInfo closeTime{{1, 2, 3, 4, 5}};
    p.GetCategory2(0, 0, 0, &out);
    p.GetRouteHeading(&headings);
    p.GetAvailableTimeInfo(&data, &groups);
    p.GetOldestTime(0, &y, &m, &d);
    p.GetLatestTime(0, &y, &m, &d);
    p.GetCondPos(&words);
    p.GetCatePos(&ids);
    p.GetCanUseCloseObject(&y, &pointers);
    p.GetDateAgg(&dates[0], &dates[1], &dates[2], &dates[3], &m, 0);
    p.GetDateCond(&dates[0], &dates[1], &dates[2], &dates[3], &m, 0);
    p.GetDateAgg(&dates[0], &dates[1]);
    p.GetDateCond(&dates[0], &dates[1]);
    p.GetSoutaiDateAgg(&dates[0], &dates[1]);
    p.GetSoutaiDateCond(&dates[2], &dates[3]);
    p.GetDefaultCloseTime(&closeTime);
    p.GetCloseTime(&closeTime);
    p.SetDisplayTotalLabelOption(0, true);
    p.SetRequiredCondFlag(true);
    p.SetOriginalDataTypeOption(true);
    p.SetWebData(0, "w");
    p.InitializeCategory(1);
    p.ChangeCategory2Inside("x", 0, 0, 0, true);
    p.ChangeCondition2Inside("x", 0, 0);
    p.ResetCateID();
    p.CopyToCond();
    p.SetCondInfo(words);
    p.SetAllFlagAgg(1);
    p.SetAllFlagCond(1);
    p.SetDateAgg(date, date);
    p.SetDateCond(date, date);
    p.SetSoutaiDateAgg(date, date);
    p.SetSoutaiDateCond(date, date);
    // The value differs from the base answer of -1, so a setter that stored it would be noticed
    // when GetUseIndex is asked again. SetIsUseCase(0) below works the same way against the answer
    // 1.
    p.SetUseIndex(4);
    p.SetRecordDate(2000, 1, 1);
    p.SetSortAuto(1);
    p.SetSession(nullptr);
    p.SetDocument(nullptr);
    p.SetFixedItem(1);
    p.SetIsDispTotal(1);
    p.CreateControlPointInfo();
    p.SetCondTrueFalse(1);
    p.SetIsStartTimeSpecified(true);
    p.SetDefaultCloseTime(closeTime);
    p.SetCloseTime(closeTime);
    p.SetIsUseCase(0);
    EXPECT_EQ(out.bytes(), "keep");
    EXPECT_EQ(headings, Texts({"h"}));
    EXPECT_EQ(data, std::vector<std::string>{"d"});
    EXPECT_EQ(groups, std::vector<std::string>{"g"});
    // Three untouched markers of -9 give -27.
    EXPECT_EQ(y + m + d, -27);
    EXPECT_EQ(ids.GetSize() + words.GetSize() + pointers.GetSize(), 3);
    for (const DICDateInfo& each : dates)
        EXPECT_EQ(each.year, 1999);
    EXPECT_EQ(closeTime.values[4], 5);
    EXPECT_EQ(p.Conditions(), Texts({"a"}));
    EXPECT_EQ(p.GetUseIndex(), -1);
    EXPECT_EQ(p.GetIsUseCase(), 1);
    EXPECT_EQ(p.Chain().bytes(), "CZovedizObject::CControlPoint::");
}

TEST_F(ControlPointTest, MfcFormsCallTheEngineForms) {
    EngineFormsPoint p;
    CControlPoint::PtrList labels;
    CDWordArray ids;
    // Three old entries against an engine result of two, so the array must shrink as well as be
    // overwritten.
    ids.Add(99);
    ids.Add(98);
    ids.Add(97);
    CString key("key");
    EXPECT_EQ(p.GetCategoryInfo(&ids, &labels, 1, 2, key, 3), 11);
    ASSERT_EQ(ids.GetSize(), 2) << "sized to the engine result";
    EXPECT_EQ(ids.GetAt(0), 5u);
    // The engine's hidden-place mark has to arrive in the unsigned 32-bit element with all bits
    // set.
    EXPECT_EQ(ids.GetAt(1), 0xFFFFFFFFu);
    EXPECT_EQ(p.seen.key, "key");
    EXPECT_EQ(p.seen.labels, &labels) << "the labels pass unchanged";
    // Reload 1 and mode 2 add up to 3.
    EXPECT_EQ(p.seen.reload + p.seen.mode, 3);
    EXPECT_EQ(p.seen.option, 3u);

    CWordArray flags;
    flags.Add(9);
    // The same id array is reused with its two entries from the previous call and must come back
    // with one.
    EXPECT_EQ(p.GetCondInfo(&ids, &flags, &labels, 4, 5, key, 6), 12);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids.GetAt(0), 7u);
    ASSERT_EQ(flags.GetSize(), 2);
    // Weighting the first flag by ten checks the order too: 1 then 0 gives 10, while the reverse
    // would give 1.
    EXPECT_EQ(flags.GetAt(0) * 10 + flags.GetAt(1), 10);

    // The opposite direction: the MFC array is the input and the engine form must receive an equal
    // list, hidden mark included.
    CDWordArray places;
    places.Add(ZOV_HIDDEN_PLACE2);
    places.Add(2);
    EXPECT_EQ(p.SetCategoryInfo(places), 13);
    IdList expectedPlaces;
    expectedPlaces.Add(ZOV_HIDDEN_PLACE2);
    expectedPlaces.Add(2);
    EXPECT_EQ(p.seenPlaces, expectedPlaces);
    CWordArray condFlags;
    condFlags.Add(0);
    condFlags.Add(1);
    p.SetCondInfo(condFlags);
    EXPECT_EQ(p.seenFlags.GetSize(), 2);
    EXPECT_EQ(p.seenFlags[1], 1);

    CStringArray keys, routes;
    // An old key that must be gone afterwards, as the engine result replaces the whole array.
    keys.Add("old");
    EXPECT_EQ(p.GetRouteArray(&keys, &routes), 14);
    ASSERT_EQ(keys.GetSize(), 2);
    EXPECT_EQ(std::string(keys.GetAt(1)), "k2");
    ASSERT_EQ(routes.GetSize(), 2);
    EXPECT_EQ(std::string(routes.GetAt(0)), "r1");

    CString route("R"), heading("H"), comment("C");
    EXPECT_EQ(p.SetRoute(key, route, heading, comment), 15);
    EXPECT_EQ(p.seenRoute, (std::vector<std::string>{"key", "R", "H", "C"}));
    CString gotRoute, gotHeading, gotComment;
    EXPECT_EQ(p.GetRoute(key, &gotRoute, &gotHeading, &gotComment), 1);
    EXPECT_EQ(std::string(gotRoute), "key-route");
    EXPECT_EQ(std::string(gotHeading), "key-head");
    EXPECT_EQ(std::string(gotComment), "key-comment");

    // Over the base's engine forms: 0, and the MFC arrays emptied to the engine's result.
    BarePoint bare;
    // The id array still holds the 7 from the earlier call, so size 0 shows that it was really
    // emptied.
    EXPECT_EQ(bare.GetCategoryInfo(&ids, &labels, 1, 0, key, 0), 0);
    EXPECT_EQ(ids.GetSize(), 0);
    EXPECT_EQ(bare.GetRouteArray(&keys, &routes), 0);
    EXPECT_EQ(keys.GetSize() + routes.GetSize(), 0);
    EXPECT_EQ(bare.GetRoute(key, &gotRoute, &gotHeading, &gotComment), 0);
    // The string held "key-route" until now. The MFC form writes its result back even though the
    // engine form supplied no text.
    EXPECT_EQ(std::string(gotRoute), "");
}

TEST_F(ControlPointTest, ConstructionAndDestructionRecords) {
    std::string self;
    {
        BarePoint p;
        // The address text is taken while the object lives, because the records are compared after
        // the block has ended.
        self = TracePointer(&p);
        EXPECT_EQ(p.Chain().bytes(), "CZovedizObject::CControlPoint::");
        EXPECT_EQ(p.ConditionText().bytes(), "");
        EXPECT_EQ(p.Conditions().GetSize() + p.TimeData().GetSize() + p.TimeGroup().GetSize(), 0);
    }
    // Must stay outside the block: the destructor's record exists only once the object is gone.
    ExpectSessionlessFrame({kConstructor, kDestructor}, self);
}

// A copy has the same root and fields; assigning it back gives the source again. Neither writes a
// record.
TEST_F(ControlPointTest, CopyAndAssignmentTakeRootAndFields) {
    BarePoint source;
    source.SetUID(17);
    source.TimeData() = Texts({"route A", "route B"});
    source.TimeGroup() = Texts({"comment A", "comment B"});
    source.ConditionText() = "x,y";
    source.Conditions() = Texts({"x", "y"});
    // Counted after the source is built, because its default construction writes a record of its
    // own.
    const std::size_t before = Records({kConstructor}).size();

    BarePoint copy(source);
    // This check has to come before the target below is built, since that default construction
    // adds another record.
    EXPECT_EQ(Records({kConstructor}).size(), before) << "a copy writes no trace";
    EXPECT_EQ(copy.Chain().bytes(), source.Chain().bytes());
    EXPECT_EQ(copy.GetUID(), 17u);
    EXPECT_EQ(copy.TimeData(), source.TimeData());
    EXPECT_EQ(copy.TimeGroup(), source.TimeGroup());
    EXPECT_EQ(copy.ConditionText().bytes(), "x,y");
    EXPECT_EQ(copy.Conditions(), source.Conditions());

    BarePoint target;
    target.SetUID(3);
    // The target starts with a different id and condition list, so equality afterwards proves that
    // the assignment replaced them and did not append.
    target.Conditions() = Texts({"other"});
    target = copy;
    EXPECT_EQ(target.GetUID(), 17u);
    EXPECT_EQ(target.TimeData(), source.TimeData());
    EXPECT_EQ(target.TimeGroup(), source.TimeGroup());
    EXPECT_EQ(target.ConditionText().bytes(), source.ConditionText().bytes());
    EXPECT_EQ(target.Conditions(), source.Conditions());
    EXPECT_EQ(target.Chain().bytes(), source.Chain().bytes());
}

TEST_F(ControlPointTest, CheckExistAnswersTheExistFlag) {
    CZovEdizSession session;
    for (int exist : {0, 1}) {
        NamedPoint p(6, "Month", exist, &session);
        EXPECT_EQ(p.CheckExist(), exist == 1);
        EXPECT_EQ(p.GetName().bytes(), "Month");
    }
    const auto records = Records({kCheckExist});
    ASSERT_EQ(records.size(), 4u) << "one START and one END per call";
    // The flag 0 runs first, hence "return false" before "return true". A START record carries the
    // heading and an END record the answer.
    const char* texts[] = {"ControlPoint:Month", "return false", "ControlPoint:Month", "return true"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, i % 2 == 0 ? 1u : 2u) << i;
        EXPECT_EQ(records[i].session, TracePointer(&session)) << i;
        EXPECT_EQ(records[i].text, texts[i]) << i;
    }
}

// A call through the stale pointer of a deleted control point, as a caller holding one makes it; the
// sanitizer's own type check of the call is off here, so what is checked is that the control point
// reads nothing of the freed object.
__attribute__((no_sanitize("vptr"))) bool CheckExistStale(std::uintptr_t address) {
    return reinterpret_cast<CControlPoint*>(address)->CheckExist();
}

// The deleted object had a session; the records go without one, so the registry no longer held it.
TEST_F(ControlPointTest, DeletedControlPointIsRefused) {
    CZovEdizSession session;
    auto* p = new NamedPoint(6, "Month", 1, &session);
    // The address is taken before the delete and kept as an integer for the later call.
    const std::uintptr_t address = lumo::testing::StaleAddress(p);
    delete p;
    const Raised refused = RaisedBy([&] { CheckExistStale(address); });
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.message, "");
    EXPECT_FALSE(refused.onServer);
    const auto records = Records({kCheckExist});
    ASSERT_EQ(records.size(), 2u) << "its START, one ERROR, no END";
    EXPECT_EQ(records[0].kind, 1u);
    // The heading is missing here, whereas a live point would give "ControlPoint:Month": nothing
    // was read from the object.
    EXPECT_EQ(records[0].text, "ControlPoint:");
    EXPECT_EQ(records[1].kind, 4u);
    // The text is compared letter by letter, so it must match the spelling the class writes.
    EXPECT_EQ(records[1].text, "INAVLID CALL");
    for (const auto& r : records) {
        EXPECT_EQ(r.session, TracePointer(nullptr));
        // Both records still name the object by its old address, which is how the trace identifies
        // the refused call.
        EXPECT_EQ(r.object, TracePointer(reinterpret_cast<const void*>(address)));
    }
}

TEST_F(ControlPointTest, GetFreeCondGivesExactlyTheFreeConditions) {
    BarePoint p;
    p.Conditions() = Texts({"2001", "2003", "2001"});
    // Four old entries against three conditions: the output must be replaced and cut down to size.
    // The repeated "2001" must survive, in its place.
    TextList out = Texts({"stale", "entries", "here", "and more"});
    p.GetFreeCond(&out);
    EXPECT_EQ(out, Texts({"2001", "2003", "2001"}));
    p.Conditions().RemoveAll();
    // With no conditions left, the three entries from the previous call have to be removed.
    p.GetFreeCond(&out);
    EXPECT_EQ(out.GetSize(), 0);
    // A null output is accepted; the call simply has to return.
    p.GetFreeCond(nullptr);
}

// With the trace file limited to types up to TRACE, the constructor's and destructor's records (types
// 5 and 6) stay out while CheckExist's (2 and 3) come in.
class ControlPointTypesTest : public lumo::testing::TracedTest {
protected:
    // The limit is handed to the base fixture at construction, which is why these tests need a
    // fixture separate from ControlPointTest.
    ControlPointTypesTest() : TracedTest("TRACE") {}
};

TEST_F(ControlPointTypesTest, ConstructorAndDestructorWriteTheSecondKind) {
    {
        // The null session does not stop CheckExist from answering. The block ends the point's
        // life, so the destructor has run before the records are read.
        NamedPoint p(1, "Area", 1, nullptr);
        EXPECT_TRUE(p.CheckExist());
    }
    EXPECT_EQ(Records({kConstructor, kDestructor}).size(), 0u);
    // The START and END of the single CheckExist call. They show that tracing was active, so the
    // zero above comes from the type limit.
    EXPECT_EQ(Records({kCheckExist}).size(), 2u);
}

} // namespace
