// The data item's record "LDDO": exact bytes by save catalog version, the method word and the having
// condition that older versions cannot carry, the document that newer versions need, the defaults of
// older records, the alarm rules inside the record, and damaged records refused without half-made rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "datadetail_probe.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/alarmobject.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "peer_session_test_support.h"

namespace {

using lumo::testing::LoadRecord;
using lumo::testing::RaisedBy;
using Item = CQDELDataDetailObjectNew;

// A text in its serial form, and the arrays of texts and of numbers in theirs.
std::string Serial(const std::string& bytes) {
    return '\0' + bytes + '\0';
}
std::string SerialTexts(const std::vector<std::string>& values) {
    std::string out = std::to_string(values.size()) + '\0';
    for (const std::string& v : values)
        out += Serial(v) + '\0';
    return out;
}
std::string Numbers(const std::vector<unsigned>& values) {
    std::string out = std::to_string(values.size()) + '\0';
    for (unsigned v : values)
        out += std::to_string(v) + '\0';
    return out;
}

constexpr char kAlarmChain[] = "CZovedizObject::CQDEOAlarmObjectNew::";

// One alarm rule as the item's record carries it: its class-name line, then its own record.
std::string Rule(const std::string& chain, const std::string& condition, int textColor) {
    return Serial(chain) + "\n0\n" + Serial("ALARMOBJ") + "\n13\n" + Serial(condition) + "\n1\n" + Serial("0") + "\n0\n" +
           std::to_string(textColor) + "\n65535\n3";
}

// Every line of a version-23 record by its number in the record's table. Numbers are 100 plus the
// line's number where the field allows, so that two fields read into each other's place show.
const std::map<int, std::string>& FullLines() {
    static const std::map<int, std::string> lines = {
        {1, "5"},
        {2, Serial("LDDO")},
        {3, "23"},
        {4, Serial("SALES_AMT")},
        {5, Serial("SALES.ORDERS")},
        {6, Serial("SALES.HEAD")},
        {7, Serial("REL 7")},
        {8, Serial("Amount\nnet")},
        {9, "285"},
        {10, "110"},
        {11, "111"},
        {12, "112"},
        {13, "113"},
        {14, Serial("100")},
        {15, "115"},
        {16, Serial("2000")},
        {17, "117"},
        {18, "118"},
        {19, "119"},
        {20, SerialTexts({"A", "B"})},
        {21, "121"},
        {22, "1"},
        {23, "123"},
        {24, "124"},
        {25, "125"},
        {26, "-126"},
        {27, "127"},
        {28, Serial("10")},
        {29, "129"},
        {30, Serial("")},
        {31, "131"},
        {32, "132"},
        {33, SerialTexts({"H"})},
        {34, "134"},
        {35, "135"},
        {36, "136"},
        {37, "137"},
        {38, "2"},
        {39, Rule(kAlarmChain, "> 5", 255) + "\n" + Rule(kAlarmChain, "< 0", 16711680)},
        {40, "140"},
        {41, "141"},
        {42, "142"},
        {43, "143"},
        {44, "144"},
        {45, "145"},
        {46, "146"},
        {47, "147"},
        {48, "148"},
        {49, "149"},
        {50, "150"},
        {51, "151"},
        {52, Serial("reserve 52")},
        {53, Serial("?+?")},
        {54, "154"},
        {55, "155"},
        {56, Numbers({1, 3})},
        {57, Serial("web 57")},
        {58, Serial("reserve 58")},
        {59, "159"},
        {60, "160"},
        {61, Serial("reserve 61")},
        {62, Serial("reserve 62")},
        {63, Serial("reserve 63")},
        {64, Serial("reserve 64")},
        {65, "-165"},
        {66, "166"},
        {67, "167"},
        {68, "168"},
        {69, "169"},
        {70, "170"},
        {71, "171"},
        {72, Serial("/data/cond 72.csv")},
        {73, "173"},
        {74, "174"},
        {75, "175"},
    };
    return lines;
}

// The last line a record of each version carries.
constexpr int kLastOf15 = 43;
constexpr int kLastOf16 = 48;
constexpr int kBeforeThePosition = 54; // where a write without a document stops
constexpr int kLastOf17 = 56;
constexpr int kLastOf21 = 60;
constexpr int kLastOf22 = 75;

// The record of lines 1 to `last` with the version line `version` and the lines of `changed`.
std::string Record(const std::string& version, int last, const std::map<int, std::string>& changed = {}) {
    std::string out;
    for (const auto& [number, bytes] : FullLines()) {
        if (number > last)
            break;
        const auto change = changed.find(number);
        out += (number == 3 ? version : change != changed.end() ? change->second : bytes) + "\n";
    }
    return out;
}

// The having condition's lines (27 to 34) of an item that has none.
const std::map<int, std::string> kNoHaving = {{27, "0"}, {28, Serial("")}, {29, "0"},       {30, Serial("")},
                                              {31, "0"}, {32, "0"},   {33, SerialTexts({})}, {34, "0"}};

// The fields of the having condition, to see that the item keeps them.
std::vector<long long> Having(const DataDetailProbe& in) {
    return {in.Number("having"), in.Number("having op 1"), in.Number("having op 2"), in.Number("having char data kind"),
            in.Number("having condition type")};
}

// The seven values of an alarm rule, comparable.
using RuleValues = std::tuple<std::string, int, std::string, int, int, int, int>;
std::vector<RuleValues> Rules(const DataDetailProbe& in) {
    std::vector<RuleValues> out;
    for (void* entry : in.Alarms()) {
        auto* rule = static_cast<CQDEOAlarmObjectNew*>(entry);
        LUMCString first, second;
        int kind1 = 0, kind2 = 0;
        rule->GetAlarmCondition(first, &kind1, second, &kind2);
        out.emplace_back(first.bytes(), kind1, second.bytes(), kind2, rule->GetTextColor(), rule->GetBkColor(),
                         rule->GetImageIndex());
    }
    return out;
}

// How often an alarm rule began to read or write its record.
size_t RuleRecords(const std::vector<std::string>& dump) {
    size_t count = 0;
    for (const std::string& line : dump)
        count += line == "LUM_O - CQDEOAlarmObjectNew::Serialize2 Start" ? 1 : 0;
    return count;
}

class DataDetailRecordTest : public lumo::testing::TracedTest {
protected:
    // What `item` writes, and the code it raised (-1 for none).
    std::pair<std::string, int> Saved(Item& item) {
        int code = -1;
        {
            std::fstream out(path_, std::ios::out | std::ios::binary | std::ios::trunc);
            code = RaisedBy([&] { item.Serialize2(&out, 1); }).code;
        }
        return {qv::testing::ReadFile(path_), code};
    }
    // The code reading `bytes` into `item` raised (-1 for none).
    int Loaded(Item& item, const std::string& bytes) {
        return RaisedBy([&] { LoadRecord(item, path_, bytes); }).code;
    }

    std::string path_ = dir_.Path("page.doc");
};

// ---- Writing ------------------------------------------------------------------------------------

TEST_F(DataDetailRecordTest, EachVersionWritesItsLines) {
    struct Case {
        unsigned short catalog;
        const char* version;
        int last;
    } const cases[] = {{12, "12", kLastOf15}, {15, "15", kLastOf15}, {16, "16", kLastOf16}};
    for (const Case& c : cases) {
        Item item;
        ASSERT_EQ(Loaded(item, Record("23", kLastOf22)), -1);
        item.SetSaveCatalogVersion(c.catalog);
        EXPECT_EQ(Saved(item), std::make_pair(Record(c.version, c.last), -1)) << c.catalog;
    }
}

// From version 17 the record holds the item's position in its page's data list, which only the
// item's document can tell: without one the write stops with 31 after the lines before it.
TEST_F(DataDetailRecordTest, NewerVersionsNeedTheDocument) {
    struct Case {
        unsigned short catalog;
        std::string bytes;
        int code;
        unsigned short stored;
    } const cases[] = {
        {17, Record("17", kBeforeThePosition), 31, 17},
        {20, Record("21", kBeforeThePosition), 31, 20},
        {0xFFFF, Record("23", kBeforeThePosition), 31, 23},
        {11, "5\n", 79, 11},
        {0, "5\n", 79, 0},
    };
    for (const Case& c : cases) {
        Item item;
        ASSERT_EQ(Loaded(item, Record("23", kLastOf22)), -1);
        item.SetSaveCatalogVersion(c.catalog);
        EXPECT_EQ(Saved(item), std::make_pair(c.bytes, c.code)) << c.catalog;
        EXPECT_EQ(item.GetSaveCatalogVersion(), c.stored) << c.catalog;
    }
}

TEST_F(DataDetailRecordTest, Method284IsSavedAs259BelowVersion18) {
    struct Case {
        unsigned short catalog;
        std::string bytes;
    } const cases[] = {
        {16, Record("16", kLastOf16, {{9, "259"}})},
        {17, Record("17", kBeforeThePosition, {{9, "259"}})},
        {18, Record("18", kBeforeThePosition, {{9, "284"}})},
    };
    for (const Case& c : cases) {
        Item item;
        ASSERT_EQ(Loaded(item, Record("23", kLastOf22, {{9, "284"}})), -1);
        item.SetSaveCatalogVersion(c.catalog);
        EXPECT_EQ(Saved(item).first, c.bytes) << c.catalog;
        EXPECT_EQ(DataDetailProbe(item).Number("form"), 284) << "the item keeps its method";
    }
}

TEST_F(DataDetailRecordTest, AnItemWithTwoAlarmRulesReadsBackAsWritten) {
    Item item;
    DataDetailProbe in(item);
    in.SetEveryField(3);
    in.SetNumber("record date", 1);
    for (int i = 0; i < 2; ++i) {
        auto* rule = new CQDEOAlarmObjectNew();
        rule->SetAlarmCondition(LUMCString(i == 0 ? ">= 1\n000" : ""), i + 2, LUMCString("0"), i);
        rule->SetTextColor(-1);
        rule->SetImageIndex(i + 7);
        in.Alarms().Add(rule);
    }
    item.SetSaveCatalogVersion(16);
    const auto [bytes, code] = Saved(item);
    ASSERT_EQ(code, -1);

    Item back;
    DataDetailProbe out(back);
    ASSERT_EQ(Loaded(back, bytes), -1);
    EXPECT_EQ(Rules(out), Rules(in));
    EXPECT_EQ(out.Number("load version"), 16);
    // Every field of the record's lines up to version 16; the rest is not in such a record.
    const std::vector<std::string> notCarried = {"load version",
                                                 "data kind",
                                                 "dictionary type",
                                                 "data type",
                                                 "place",
                                                 "position",
                                                 "attribute",
                                                 "exist",
                                                 "max cell length",
                                                 "state",
                                                 "default date year",
                                                 "default date month",
                                                 "default date day",
                                                 "date year",
                                                 "date month",
                                                 "date day",
                                                 "digit limit",
                                                 "mask mode",
                                                 "save version",
                                                 "rounding",
                                                 "required",
                                                 "display result",
                                                 "true false",
                                                 "true false saved",
                                                 "condition file use",
                                                 "condition file start",
                                                 "condition file end",
                                                 "condition file column",
                                                 "used in expressions",
                                                 "index on data field",
                                                 "reserve int 1",
                                                 "reserve int 2",
                                                 "reserve long 1",
                                                 "reserve long 2",
                                                 "reserve long 3",
                                                 "database type",
                                                 "group id"};
    for (const auto& [name, value] : in.Numbers()) {
        if (std::find(notCarried.begin(), notCarried.end(), name) == notCarried.end()) {
            EXPECT_EQ(out.Number(name), value) << name;
        }
    }
    for (const char* name : {"id", "table id", "head", "condition value 1", "condition value 2", "having value 1",
                             "having value 2", "parent table id", "relation id", "char data", "having char data"})
        EXPECT_EQ(out.Text(name), in.Text(name)) << name;
}

// ---- The having condition of a character item ---------------------------------------------------

class DataDetailRecordSessionTest : public lumo::testing::PeerSessionTest {};

// Older versions carry no having condition for a character column: the record gets an empty one, and
// the item keeps its own (saving a copy in an older format must not change the open document).
TEST_F(DataDetailRecordSessionTest, OlderVersionsWriteNoHavingForCharacterItems) {
    CZovEdizSession* session = Session(lumo::testing::DataItemDescription("NOTE", "Note", "", 82, 40, 0, 3) +
                                       lumo::testing::DataItemDescription("AMOUNT", "Amount", "", 40, 11, 2, 1));
    ASSERT_NE(session, nullptr);
    qv::testing::TempDir dir;
    const std::string path = dir.Path("page.doc");
    struct Case {
        const char* column;
        unsigned short catalog;
        std::string bytes;
        int code;
    } const cases[] = {
        {"NOTE", 16,
         Record("16", kLastOf16,
                [] {
                    auto changed = kNoHaving;
                    changed[4] = Serial("NOTE");
                    changed[9] = "261";
                    return changed;
                }()),
         -1},
        {"NOTE", 18, Record("18", kBeforeThePosition, {{4, Serial("NOTE")}, {9, "261"}}), 31},
        {"AMOUNT", 16, Record("16", kLastOf16, {{4, Serial("AMOUNT")}, {9, "261"}}), -1},
    };
    for (const Case& c : cases) {
        Item item;
        DataDetailProbe in(item);
        lumo::testing::LoadRecord(item, path, Record("23", kLastOf22, {{4, Serial(c.column)}, {9, "261"}}));
        ASSERT_EQ(item.Initialize(session, nullptr), 1) << c.column;
        const std::vector<long long> having = Having(in);
        const std::vector<std::pair<std::string, std::string>> texts = in.Texts();
        item.SetSaveCatalogVersion(c.catalog);
        {
            std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
            EXPECT_EQ(RaisedBy([&] { item.Serialize2(&out, 1); }).code, c.code);
        }
        EXPECT_EQ(qv::testing::ReadFile(path), c.bytes) << c.column << " " << c.catalog;
        EXPECT_EQ(Having(in), having) << c.column << " " << c.catalog;
        EXPECT_EQ(in.Texts(), texts) << c.column << " " << c.catalog;
    }
}

// ---- Reading ------------------------------------------------------------------------------------

TEST_F(DataDetailRecordTest, ANewestRecordGivesEveryField) {
    Item item;
    DataDetailProbe in(item);
    ASSERT_EQ(Loaded(item, Record("23", kLastOf22)), -1);
    EXPECT_EQ(item.GetUID(), 5u);
    const std::vector<std::pair<std::string, long long>> numbers = {
        {"load version", 23},
        {"form", 285},
        {"accuracy type", 110},
        {"accuracy precision", 111},
        {"accuracy scale", 112},
        {"comma", 113},
        {"condition op 1", 115},
        {"condition op 2", 117},
        {"width", 118},
        {"char data kind", 119},
        {"condition type", 121},
        {"record date", 1},
        {"sort 1", 123},
        {"sort 2", 124},
        {"sort 3", 125},
        {"into mode", -126},
        {"having", 127},
        {"having op 1", 129},
        {"having op 2", 131},
        {"having char data kind", 132},
        {"having condition type", 134},
        {"alarm normal cell", 135},
        {"alarm total", 136},
        {"alarm reserve", 137},
        {"rank type", 140},
        {"rank divide", 141},
        {"difference", 142},
        {"detail sort", 143},
        {"compare previous", 144},
        {"prev count", 145},
        {"prev unit", 146},
        {"prev method", 147},
        {"prev unit kind", 148},
        {"rounding", 149},
        {"required", 150},
        {"display result", 151},
        {"used in expressions", 154},
        {"index on data field", 155},
        {"reserve int 1", 159},
        {"reserve int 2", 160},
        {"reserve long 1", -165},
        {"reserve long 2", 166},
        {"reserve long 3", 167},
        {"true false", 168},
        {"database type", 169},
        {"group id", 170},
        {"condition file use", 171},
        {"condition file start", 173},
        {"condition file end", 174},
        {"condition file column", 175},
    };
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(in.Number(name), value) << name;
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"id", "SALES_AMT"},
        {"table id", "SALES.ORDERS"},
        {"table comment", ""},
        {"head", "Amount\nnet"},
        {"condition value 1", "100"},
        {"condition value 2", "2000"},
        {"having value 1", "10"},
        {"having value 2", ""},
        {"parent table id", "SALES.HEAD"},
        {"relation id", "REL 7"},
        {"condition file path", "/data/cond 72.csv"},
        {"reserve 1", "reserve 52"},
        {"expression format", "?+?"},
        {"web data", "web 57"},
        {"reserve 2", "reserve 58"},
        {"reserve 3", "reserve 61"},
        {"reserve 4", "reserve 62"},
        {"reserve 5", "reserve 63"},
        {"reserve 6", "reserve 64"},
        {"char data", "A|B"},
        {"having char data", "H"},
    };
    EXPECT_EQ(in.Texts(), texts);
    EXPECT_EQ(Rules(in),
              (std::vector<RuleValues>{{"> 5", 1, "0", 0, 255, 65535, 3}, {"< 0", 1, "0", 0, 16711680, 65535, 3}}));
    // Positions only: the page makes the links once all its items are loaded.
    EXPECT_EQ(std::vector<unsigned>(in.UsedIds().begin(), in.UsedIds().end()), (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(item.GetSizeUseDataObjects(), 0);
}

// What an older record lacks: the previous-period and calculated-item lines take fixed values, the
// newer lines keep what the item held, except the true/false mode.
TEST_F(DataDetailRecordTest, OlderRecordsGiveTheirDefaults) {
    struct Field {
        const char* name;
        long long read;    // from the record
        long long missing; // when the version lacks the line; kHeld: the value the item held
    };
    constexpr long long kHeld = -999;
    const std::vector<Field> prevPeriod = {{"compare previous", 144, 0},
                                           {"prev count", 145, 0},
                                           {"prev unit", 146, 0},
                                           {"prev method", 147, 0},
                                           {"prev unit kind", 148, 0}};
    const std::vector<Field> expression = {{"rounding", 149, 0},
                                           {"required", 150, 0},
                                           {"display result", 151, 1},
                                           {"used in expressions", 154, 0},
                                           {"index on data field", 155, 0}};
    const std::vector<Field> webData = {{"reserve int 1", 159, kHeld}, {"reserve int 2", 160, kHeld}};
    const std::vector<Field> condFile = {{"true false", 168, 0},
                                         {"database type", 169, kHeld},
                                         {"group id", 170, kHeld},
                                         {"reserve long 1", -165, kHeld},
                                         {"condition file column", 175, kHeld}};
    struct Case {
        const char* version;
        int last;
    } const cases[] = {{"15", kLastOf15}, {"16", kLastOf16}, {"17", kLastOf17}, {"21", kLastOf21}, {"22", kLastOf22}};
    for (const Case& c : cases) {
        Item item;
        DataDetailProbe in(item);
        for (const auto* group : {&prevPeriod, &expression, &webData, &condFile})
            for (const Field& f : *group)
                in.SetNumber(f.name, 77);
        in.UsedIds().Add(9);
        ASSERT_EQ(Loaded(item, Record(c.version, c.last)), -1) << c.version;
        EXPECT_EQ(in.Number("load version"), std::stoi(c.version));
        const int version = std::stoi(c.version);
        const std::pair<const std::vector<Field>*, int> groups[] = {
            {&prevPeriod, 16}, {&expression, 17}, {&webData, 21}, {&condFile, 22}};
        for (const auto& [group, from] : groups)
            for (const Field& f : *group) {
                const long long expected = version >= from ? f.read : f.missing == kHeld ? 77 : f.missing;
                EXPECT_EQ(in.Number(f.name), expected) << f.name << " at " << c.version;
            }
        EXPECT_EQ(in.Text("expression format"), version >= 17 ? "?+?" : "") << c.version;
        EXPECT_EQ(in.UsedIds().GetSize(), version >= 17 ? 3 : 0) << "appended to what was held";
    }
}

TEST_F(DataDetailRecordTest, OnlyARecordDateOf1IsInUse) {
    for (const auto& [line, flag] : std::vector<std::pair<std::string, long long>>{{"0", 0}, {"1", 1}, {"2", 0}}) {
        Item item;
        DataDetailProbe in(item);
        in.SetNumber("record date", 1);
        ASSERT_EQ(Loaded(item, Record("15", kLastOf15, {{22, line}})), -1);
        EXPECT_EQ(in.Number("record date"), flag) << line;
    }
}

// ---- Damaged records ----------------------------------------------------------------------------

TEST_F(DataDetailRecordTest, BadRecordsAreRefusedWithoutHalfMadeRules) {
    const std::string otherClass = Rule("CZovedizObject::CQDEOANDORObjectNew::", "x", 1);
    struct Case {
        const char* what;
        std::string bytes;
        size_t ruleRecords; // alarm rules that began to read
    } const cases[] = {
        {"another tag", Record("23", kLastOf22, {{2, Serial("LDCO")}}), 0},
        {"a newer version", Record("24", kLastOf22), 0},
        {"a second rule of another class",
         Record("23", kLastOf22, {{39, Rule(kAlarmChain, "a", 1) + "\n" + otherClass}}), 1},
        {"a first rule of another class",
         Record("23", kLastOf22, {{39, otherClass + "\n" + Rule(kAlarmChain, "a", 1)}}), 0},
        {"a negative count", Record("23", kLastOf22, {{38, "-1"}}), 0},
        {"a count the stream cannot hold", Record("23", kLastOf22, {{38, "100000"}}), 0},
        {"more rules than there are", Record("23", kLastOf22, {{38, "3"}}), 2},
    };
    for (const Case& c : cases) {
        Item item;
        const size_t before = RuleRecords(DumpLines());
        EXPECT_EQ(Loaded(item, c.bytes), 76) << c.what;
        EXPECT_EQ(DataDetailProbe(item).Alarms().GetSize(), 0) << c.what;
        EXPECT_EQ(RuleRecords(DumpLines()) - before, c.ruleRecords) << c.what;
    }
}

// A use count below 0 is refused as damage, where a count of 0 and more is taken as it stands.
TEST_F(DataDetailRecordTest, ANegativeUseCountIsRefused) {
    for (const char* count : {"-1", "-2147483648"}) {
        Item item;
        EXPECT_EQ(Loaded(item, Record("23", kLastOf22, {{54, count}})), 76) << count;
    }
    Item item;
    ASSERT_EQ(Loaded(item, Record("23", kLastOf22, {{54, "0"}})), -1);
    EXPECT_EQ(item.GetIsUsedInExpression(), 0);
}

// A record cut anywhere is refused; rules read whole before the cut stay, a rule cut is not kept.
TEST_F(DataDetailRecordTest, ACutRecordIsRefused) {
    const std::string record = Record("23", kLastOf22);
    const size_t rulesEnd = Record("23", 39).size();
    for (size_t size = 0; size < record.size(); ++size) {
        Item item;
        ASSERT_EQ(Loaded(item, record.substr(0, size)), 76) << size;
        ASSERT_EQ(DataDetailProbe(item).Alarms().GetSize(), size < rulesEnd ? 0 : 2) << size;
    }
}

// ---- The position in a document ------------------------------------------------------------------

// A document of two pages whose data lists the test fills; the lists own their items.
class DataDetailDocumentTest : public DataDetailRecordTest {
protected:
    DataDetailDocumentTest() { doc_.AddDocument(); }
    CQDEPDataListNew* DataList(int page) {
        LUMCArray<void*, void*> pages;
        doc_.GetDocumentPageArray(&pages);
        return static_cast<CZovEdizDocPageNew*>(pages[page])->GetLayoutObject()->GetDataList();
    }
    // A data item of the document read from `bytes`, placed at the end of page `page`'s list (-1: none).
    Item* Place(int page, const std::string& bytes) {
        auto* item = new Item(nullptr, &doc_);
        EXPECT_EQ(Loaded(*item, bytes), -1);
        if (page >= 0)
            DataList(page)->GetDataArray()->Add(item);
        else
            loose_.emplace_back(item);
        return item;
    }

    CZovEdizDoc doc_;
    std::vector<std::unique_ptr<Item>> loose_;
};

// Line 55 is the item's place in the first page whose data list holds it, 0 in none; the version
// gates hold as without a document.
TEST_F(DataDetailDocumentTest, TheRecordCarriesThePositionInItsPage) {
    const std::map<int, std::string> plain = {{9, "261"}};
    Place(0, Record("23", kLastOf22, plain));
    Place(1, Record("23", kLastOf22, plain));
    Item* item = Place(1, Record("23", kLastOf22, plain));
    Item* loose = Place(-1, Record("23", kLastOf22, plain));
    struct Case {
        Item* item;
        unsigned short catalog;
        std::string bytes;
        unsigned short stored;
    } const cases[] = {
        {item, 0xFFFF, Record("23", kLastOf22, {{9, "261"}, {55, "2"}}), 23},
        {item, 20, Record("21", kLastOf21, {{9, "261"}, {55, "2"}}), 20},
        {item, 17, Record("17", kLastOf17, {{9, "261"}, {55, "2"}}), 17},
        {loose, 17, Record("17", kLastOf17, {{9, "261"}, {55, "0"}}), 17},
    };
    for (const Case& c : cases) {
        c.item->SetSaveCatalogVersion(c.catalog);
        EXPECT_EQ(Saved(*c.item), std::make_pair(c.bytes, -1)) << c.catalog;
        EXPECT_EQ(c.item->GetSaveCatalogVersion(), c.stored) << c.catalog;
    }
    EXPECT_EQ(DataDetailProbe(*item).Number("index on data field"), 2);
}

// A calculated item's used items are written as their places in its list and, read into another
// document, turn back into that document's items.
TEST_F(DataDetailDocumentTest, ACalculatedItemIsRelinkedInTheDocumentThatReadsIt) {
    const std::map<int, std::string> plain = {{9, "261"}};
    Item* first = Place(0, Record("23", kLastOf22, plain));
    Item* second = Place(0, Record("23", kLastOf22, plain));
    Item* calculated = Place(0, Record("23", kLastOf22));
    calculated->RemoveAllUseDataObjects();
    calculated->AddUseDataObjects(second);
    calculated->AddUseDataObjects(first);
    // The active page's list serves an item no page holds.
    Item* loose = Place(-1, Record("23", kLastOf22));
    loose->RemoveAllUseDataObjects();
    loose->AddUseDataObjects(first);

    const std::string written = Saved(*calculated).first;
    EXPECT_NE(written.find("\n3\n" + Numbers({2, 1}) + "\n"), std::string::npos) << "position 3, items 2 and 1";
    EXPECT_NE(Saved(*loose).first.find("\n0\n" + Numbers({1}) + "\n"), std::string::npos);
    // A used item the list does not hold: the positions the item holds are written as they are.
    Item* stranger = Place(-1, Record("23", kLastOf22));
    stranger->RemoveAllUseDataObjects();
    stranger->AddUseDataObjects(loose);
    EXPECT_NE(Saved(*stranger).first.find("\n0\n" + Numbers({1, 3}) + "\n"), std::string::npos);

    CZovEdizDoc other;
    CQDEPDataListNew* list = other.GetActiveDocument()->GetLayoutObject()->GetDataList();
    for (Item* source : {first, second, calculated}) {
        auto* copy = new Item(nullptr, &other);
        ASSERT_EQ(Loaded(*copy, Saved(*source).first), -1);
        list->GetDataArray()->Add(copy);
    }
    Item *readFirst = nullptr, *readSecond = nullptr, *readCalculated = nullptr;
    list->GetObjectA(0, &readFirst);
    list->GetObjectA(1, &readSecond);
    list->GetObjectA(2, &readCalculated);
    ASSERT_EQ(readCalculated->ExpIdArrayToObArray(list), 1);
    ASSERT_EQ(readCalculated->GetSizeUseDataObjects(), 2);
    EXPECT_EQ(readCalculated->GetAtUseDataObjects(0), readSecond);
    EXPECT_EQ(readCalculated->GetAtUseDataObjects(1), readFirst);
}

} // namespace
