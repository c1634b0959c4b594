// The data-item interface class on small test subclasses: the base answers of every virtual
// operation, the MFC forms over the engine forms, construction, copy and destruction with their trace
// records and the destroyed mark.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mfc_types.h"
#include "objects/controlpoint.h"
#include "objects/dataitem.h"
#include "objects_test_support.h"

namespace {

using lumo::testing::Raised;
using lumo::testing::RaisedBy;
using lumo::testing::TracePointer;

// Function numbers under which the constructor and the destructor write their trace records.
constexpr unsigned kConstructor = 4000;
constexpr unsigned kDestructor = 4001;

using StringArray = CDataItem::StringArray;

// Copies the elements out in order, empty ones included, so that a list can be compared with a
// plain vector.
std::vector<std::string> Bytes(const StringArray& values) {
    std::vector<std::string> out;
    for (int i = 0; i < values.GetSize(); ++i)
        out.push_back(values.GetAt(i).bytes());
    return out;
}

// Overrides nothing: the base's answers.
class BareItem : public CDataItem {
public:
    // Opens the class-name chain to the checks; derived classes append their own element to it.
    const LUMCString& Chain() const { return m_strClassName; }
};

// An implementation's class-name element behind the interface's.
class NamedItem : public BareItem {
public:
    // Runs after the base constructors, so this element ends up last in the chain.
    NamedItem() { m_strClassName += "CTestItem::"; }
};

// Engine forms of the operations whose MFC forms the base converts; records what reached them.
class EngineFormsItem : public BareItem {
public:
    using CDataItem::GetDataDetail;
    using CDataItem::GetID;
    using CDataItem::GetPTID;
    using CDataItem::GetTID;
    using CDataItem::SetDataDetail;
    using CDataItem::SetHead;

    // Overriding one form of a name hides the base's other forms of it. The using-declarations
    // above bring the MFC forms back, so they can be called on this class directly.
    void SetDataDetail(unsigned short form, LUMCString& value1, unsigned short op1, LUMCString& value2,
                       unsigned short op2) override {
        seen = {std::to_string(form), value1.bytes(), std::to_string(op1), value2.bytes(), std::to_string(op2)};
    }
    void SetDataDetail(unsigned short& kind, StringArray& values) override {
        seenKind = kind;
        seen = Bytes(values);
    }
    void SetHead(LUMCString head) override { seen = {head.bytes()}; }
    // The two texts are appended to what comes in instead of replacing it. An MFC form that passed
    // its caller's old text on would therefore give "stalelow" and not "low".
    int GetDataDetail(unsigned short& form, LUMCString& value1, unsigned short& op1, LUMCString& value2,
                      unsigned short& op2) override {
        form = 3;
        value1 = value1 + "low";
        op1 = 4;
        value2 = value2 + "high";
        op2 = 5;
        return 21;
    }
    // These three append for the same reason as GetDataDetail.
    void GetPTID(LUMCString* id) override { *id = *id + "parent"; }
    void GetTID(LUMCString& id) override { id = id + "table"; }
    void GetID(LUMCString& id) override { id = id + "item"; }

    // Holds the arguments of the latest setter call only, since each setter replaces the whole
    // list.
    std::vector<std::string> seen;
    unsigned short seenKind = 0;
};

class DataItemTest : public lumo::testing::TracedTest {};

// Goes in two passes: first the operations with a result, which must answer zero, null or an empty
// text, then those without one, which must leave their outputs and the object untouched. One
// object serves both passes, so a setter that stored something could show up in the closing
// checks.
TEST_F(DataItemTest, BaseAnswersOfTheVirtualOperations) {
    BareItem p;
    StringArray strings;
    CDataItem::PointerArray pointers;
    LUMCString text("t");
    unsigned short u = 0;
    int n = 0;
    // Results of different types are brought to one number: texts count by their length and the
    // session by whether it is not null. Zero is then the right answer in every row, and the name
    // tells which row failed.
    struct Case {
        const char* name;
        std::function<long long()> call;
    } const cases[] = {
        {"IsExpDataItem", [&] { return p.IsExpDataItem(); }},
        {"GetExpression", [&] { return static_cast<long long>(p.GetExpression().size()); }},
        {"SetExpression", [&] { return p.SetExpression("a+b"); }},
        {"GetRequiredCondFlag", [&] { return p.GetRequiredCondFlag(); }},
        {"CanUseRounding", [&] { return p.CanUseRounding(); }},
        {"GetRounding", [&] { return p.GetRounding(); }},
        {"GetWebData", [&] { return static_cast<long long>(p.GetWebData().size()); }},
        {"GetIsUsedInExpression", [&] { return p.GetIsUsedInExpression(); }},
        {"IsSetCondition", [&] { return p.IsSetCondition(); }},
        {"GetCondTrueFalse", [&] { return p.GetCondTrueFalse(); }},
        {"GetGroupId", [&] { return p.GetGroupId(); }},
        {"GetForm", [&] { return p.GetForm(); }},
        {"GetDataTypeOriginal", [&] { return p.GetDataTypeOriginal(); }},
        {"GetPosition", [&] { return p.GetPosition(); }},
        {"GetPlace", [&] { return p.GetPlace(); }},
        {"GetIsRecordDate", [&] { return p.GetIsRecordDate(); }},
        {"GetRecordDate", [&] { return p.GetRecordDate(&n, &n, &n, 1); }},
        {"GetWidth", [&] { return p.GetWidth(); }},
        {"GetComma", [&] { return p.GetComma(); }},
        {"GetIntoMode", [&] { return p.GetIntoMode(); }},
        {"GetDefaultRecordDate", [&] { return p.GetDefaultRecordDate(&n, &n, &n); }},
        {"GetHead", [&] { return p.GetHead().GetLength(); }},
        {"GetConditionType", [&] { return p.GetConditionType(&n, &n, &n, &n); }},
        {"GetDataDetail", [&] { return p.GetDataDetail(u, text, u, text, u); }},
        {"GetCharDataKind", [&] { return p.GetCharDataKind(); }},
        {"GetCharDataString", [&] { return p.GetCharDataString(&strings); }},
        {"GetConditionTypeHaving", [&] { return p.GetConditionTypeHaving(&n, &n, &n, &n, &n); }},
        {"GetDataDetailHaving", [&] { return p.GetDataDetailHaving(u, text, u, text, u); }},
        {"GetDataDetailHaving(list)", [&] { return p.GetDataDetailHaving(&u, &pointers); }},
        {"GetCharDataKindHaving", [&] { return p.GetCharDataKindHaving(); }},
        {"GetCharDataStringHaving", [&] { return p.GetCharDataStringHaving(&strings); }},
        {"GetSession", [&] { return p.GetSession() != nullptr; }},
        {"GetDetailSortType", [&] { return p.GetDetailSortType(); }},
        {"GetExistFlag", [&] { return p.GetExistFlag(); }},
        {"GetIsCompPrev", [&] { return p.GetIsCompPrev(); }},
        {"getFullPath", [&] { return p.getFullPath("/a", "b").GetLength(); }},
        {"getRelativePath", [&] { return p.getRelativePath("/a", "/a/b").GetLength(); }},
        {"getFileDir", [&] { return p.getFileDir("/a/b").GetLength(); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), 0) << c.name;

    // Nothing: outputs and the object stay as they were.
    std::vector<std::string> names{"n"}, aliases{"a"}, values{"v"};
    // Each output gets a recognisable value before the calls, because an untouched output can only
    // be proved if it held something beforehand.
    std::string plus = "keep";
    // Together these make -15, the sum checked at the end; an output reset to 0 would change it,
    // for example to -14 if the first one were cleared.
    int ints[5] = {-1, -2, -3, -4, -5};
    unsigned short words[3] = {7, 8, 9};
    LUMCString out("keep");
    CString mfcOut("keep");
    // A single element gives the list operations something they could wrongly clear or add to.
    strings.Add(LUMCString("s"));
    p.GetDataItemListForExp(&names, &aliases);
    p.GetNamePlus(&plus);
    p.GetORForm(&ints[0], &ints[1], &ints[2]);
    p.GetSortInformation(&words[0], &words[1], &words[2]);
    p.GetAccuracy(&words[0], &words[1], &words[2]);
    p.GetPTID(&out);
    p.GetTID(out);
    p.GetID(out);
    p.GetFootStringHaving(&out, 10);
    p.GetRankInfo(&ints[0], &ints[1], &ints[2], &ints[3]);
    p.GetDiffOption(&ints[4]);
    p.GetPrevAggInfo(&ints[0], &ints[1], &ints[2], &ints[3]);
    p.GetUseReadCondFile(ints[4]);
    p.GetImportedCondFilePath(out);
    p.ReadCondition("file.csv", 1, 2, 3, values, 0);
    p.GetConditionStringsAtExecutionTime(strings);
    // The setters get values other than the defaults, so that a base that kept one would no longer
    // match the empty object expected below.
    p.SetRequiredCondFlag(true);
    p.SetRounding(2);
    p.SetWebData("w");
    p.SetCondTrueFalse(1);
    p.SetConditionType(1, 1, 1, 1);
    p.SetDataDetail(1, text, 2, text, 3);
    p.SetDataDetail(u, strings);
    p.SetRecordDate(2000, 1, 1);
    p.SetSortInformation(1, 2, 3);
    p.SetForm(1);
    p.SetORFrom(1, 1, 1);
    p.SetComma(1);
    p.SetWidth(10);
    p.SetIntoMode(1);
    p.SetAccuracy(1, 2, 3);
    p.SetHead(LUMCString("h"));
    p.SetHead(CString("h"));
    p.SetConditionTypeHaving(1, 1, 1, 1, 1);
    p.SetDataDetailHaving(1, text, 2, text, 3);
    p.SetDataDetailHaving(u, strings);
    p.SetIsHaving(1);
    p.SetSession(nullptr);
    p.SetRankInfo(1, 1, 1, 1);
    p.SetDiffOption(1);
    p.SetDetailSortType(1);
    p.SetIsCompPrev(1);
    p.SetPrevAggInfo(1, 1, 1, 1);
    p.SetUseReadCondFile(1);
    p.CheckImportedCondFileParam("file.csv", 1, 2, 3);
    p.SetImportedCondFilePath(out);
    p.CheckImportedCondFilePath("file.csv");
    p.SetConditionStringsAtExecutionTime(strings);
    // The exception to the untouched outputs: the MFC form converts an engine string that starts
    // empty and writes it back, so "keep" is lost even though the engine form does nothing.
    p.GetPTID(&mfcOut);
    EXPECT_EQ(names, std::vector<std::string>{"n"});
    EXPECT_EQ(aliases, std::vector<std::string>{"a"});
    EXPECT_EQ(values, std::vector<std::string>{"v"});
    EXPECT_EQ(plus, "keep");
    EXPECT_EQ(ints[0] + ints[1] + ints[2] + ints[3] + ints[4], -15);
    // Packs the three words into one number, 7 * 100 + 8 * 10 + 9, so a changed or swapped word is
    // noticed.
    EXPECT_EQ(words[0] * 100 + words[1] * 10 + words[2], 789);
    EXPECT_EQ(out.bytes(), "keep");
    EXPECT_EQ(std::string(mfcOut), "") << "the MFC form hands back the engine form's empty answer";
    EXPECT_EQ(Bytes(strings), std::vector<std::string>{"s"});
    EXPECT_EQ(text.bytes(), "t");
    EXPECT_EQ(p.GetSession(), nullptr);
    // Without an override the chain ends at the interface's own element, and none of the setters
    // above has touched it.
    EXPECT_EQ(p.Chain().bytes(), "CZovedizObject::CDataItem::");
}

// Follows the conversion both ways: the arguments of the setters must reach the engine forms
// unchanged, and what the engine forms answer must come back in the MFC strings together with the
// return value.
TEST_F(DataItemTest, MfcFormsCallTheEngineForms) {
    EngineFormsItem p;
    CStringArray three;
    three.Add("first");
    // The comma and the empty last element would give a wrong list if the conversion joined the
    // texts and split them again, or dropped empty ones.
    three.Add("second, with a comma");
    three.Add("");
    unsigned short kind = 6;
    p.SetDataDetail(kind, three);
    EXPECT_EQ(p.seenKind, 6);
    EXPECT_EQ(p.seen, (std::vector<std::string>{"first", "second, with a comma", ""})) << "every element, in order";

    CString low("10"), high("20");
    // With CString arguments this picks the MFC form, which must end in the override taking engine
    // strings. The numbers 1, 2 and 3 differ so that a mix-up of form and operators shows.
    p.SetDataDetail(1, low, 2, high, 3);
    EXPECT_EQ(p.seen, (std::vector<std::string>{"1", "10", "2", "20", "3"}));
    p.SetHead(CString("Sales"));
    EXPECT_EQ(p.seen, std::vector<std::string>{"Sales"});

    // The outputs come from empty engine strings, whatever the MFC strings held.
    unsigned short form = 0, op1 = 0, op2 = 0;
    // Old contents that must not reach the engine form, whose override would append to them.
    CString value1("stale"), value2("stale");
    // The 21 is the override's own result, handed through by the MFC form.
    EXPECT_EQ(p.GetDataDetail(form, value1, op1, value2, op2), 21);
    // Form 3 and operators 4 and 5 packed as 3 * 100 + 4 * 10 + 5, which also shows that each
    // landed in its own output.
    EXPECT_EQ(form * 100 + op1 * 10 + op2, 345);
    EXPECT_EQ(std::string(value1), "low");
    EXPECT_EQ(std::string(value2), "high");
    CString parent("stale"), table("stale"), item("stale");
    p.GetPTID(&parent);
    p.GetTID(table);
    p.GetID(item);
    EXPECT_EQ(std::string(parent), "parent");
    EXPECT_EQ(std::string(table), "table");
    EXPECT_EQ(std::string(item), "item");
}

TEST_F(DataItemTest, ConstructionAndDestructionRecordsAndTheChain) {
    std::string self;
    {
        // The inner block ends the object's life before the records are checked, so the
        // destructor's are among them.
        NamedItem p;
        // Taken while the object lives, because the check after the block compares the records
        // with this text.
        self = TracePointer(&p);
        EXPECT_EQ(p.Chain().bytes(), "CZovedizObject::CDataItem::CTestItem::");
        // The class test finds the interface's element although a derived class has added its own
        // after it.
        EXPECT_EQ(p.IsKindOf("CDataItem::"), 1);
        // A new item starts with the unique id 0.
        EXPECT_EQ(p.GetUID(), 0u);
    }
    // Expects the records of both functions for this object, written without a session.
    ExpectSessionlessFrame({kConstructor, kDestructor}, self);
}

TEST_F(DataItemTest, CopyTakesChainAndIdWithoutTraceAndAssignmentTakesTheRoot) {
    NamedItem source;
    source.SetUID(17);
    // The source's constructor has already written records, so the copy is judged by whether the
    // count stays the same and not by there being none.
    const std::size_t before = Records({kConstructor}).size();
    NamedItem copy(source);
    EXPECT_EQ(Records({kConstructor}).size(), before) << "a copy writes no trace";
    EXPECT_EQ(copy.Chain().bytes(), source.Chain().bytes());
    EXPECT_EQ(copy.GetUID(), 17u);
    // The target is of the base class and starts with an id of its own, so the 17 can only have
    // come through the assignment.
    BareItem target;
    target.SetUID(3);
    target = copy;
    EXPECT_EQ(target.GetUID(), 17u);
}

// A guarded call through the stale pointer, as a caller holding one makes it. The registry is one for
// every interface object; the control point's existence check is a guarded entry that reads nothing
// of an address the registry does not hold, and would read the freed object if it still did.
__attribute__((no_sanitize("vptr"))) bool CheckExistStale(std::uintptr_t address) {
    // The cast goes to a class the object never was, and the memory may be freed. The sanitizer's
    // vptr check is off for this function because it would inspect the object itself, before the
    // call gets the chance to refuse the address.
    return reinterpret_cast<CControlPoint*>(address)->CheckExist();
}

TEST_F(DataItemTest, DeletedDataItemLeavesTheRegistry) {
    auto* p = new NamedItem;
    // The address is taken as a number before the delete, since a pointer value may no longer be
    // used once its object is gone.
    const std::uintptr_t address = lumo::testing::StaleAddress(p);
    delete p;
    // The refusal has to come from the lookup of the address: the memory behind it no longer holds
    // an object that could answer.
    const Raised refused = RaisedBy([&] { CheckExistStale(address); });
    EXPECT_EQ(refused.code, 1);
    const auto records = Records({3053});
    // Stops here on any other count, since the checks below index the second record.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, 4u);
    // A session other than null would have had to be read from the deleted object.
    EXPECT_EQ(records[1].session, TracePointer(nullptr)) << "refused without reading the object";
}

// With the trace file limited to types up to START_FUNCTION2, the constructor's and destructor's
// starts (type 5) come in and their ends (type 6) stay out.
class DataItemTypesTest : public lumo::testing::TracedTest {
protected:
    // Hands the name of the highest trace type to the fixture, which sets the limit before the
    // test body runs.
    DataItemTypesTest() : TracedTest("START_FUNCTION2") {}
};

// The object lives in a block of its own, so the destructor has written its records before they
// are read.
TEST_F(DataItemTypesTest, ConstructorAndDestructorWriteTheSecondKind) {
    { BareItem p; }
    for (unsigned id : {kConstructor, kDestructor}) {
        const auto records = Records({id});
        // Two records per function must get through the limit although the ends are left out.
        ASSERT_EQ(records.size(), 2u) << id;
        // Checks the sum and not the order of the two kinds: 0 and 2 would pass either way round,
        // and so would 1 and 1.
        EXPECT_EQ(records[0].kind + records[1].kind, 2u) << id;
    }
}

} // namespace
