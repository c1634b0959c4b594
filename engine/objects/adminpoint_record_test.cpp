// The control point's record "LAPO": exact bytes by save catalog version, the sort lines with and
// without a session, the links and display columns by unique id, reading of older versions, refusals,
// the emptied lists of a damaged record, and every version read back as written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "adminpoint_test_support.h"
#include "session/session.h"

namespace {

using lumo::testing::CountedColumn;
using lumo::testing::LoadRecord;
using lumo::testing::PointProbe;
using lumo::testing::RaisedBy;
using lumo::testing::SavedRecord;

// Every field of the record, for comparing.
struct RecordFields {
    // The members stand in the order of the record's lines, and RecordPoint::Fields fills them by
    // position. Two neighbours of one type, such as sortKey and sortOrder, could be swapped there
    // without a compile error.
    std::uint32_t viewPoint;
    std::string head;
    unsigned short type;
    std::uint32_t dataType;
    // Holds the list of ids and not the columns themselves; saving fills it from the columns, and
    // loading fills it from the record.
    std::vector<unsigned> columnUids;
    unsigned short master, sortFlag;
    std::uint32_t sortKey, sortOrder;
    int sortAuto;
    std::vector<unsigned long> cateIds;
    std::vector<unsigned short> cateKinds;
    std::vector<unsigned long> catePlaces;
    std::vector<unsigned short> condFlags;
    std::vector<std::string> routeKeys, routes, routeHeadings, routeComments;
    unsigned parentUid, childUid;
    std::string path;
    int recordDate, fixedItem, dispTotal;
    unsigned short baseCase, whereIn;
    int dispAsData, requiredCond, condTrueFalse;
    std::string extra1, extra2;
    int extraInt1, extraInt2;
    // Compares all members, so a new one takes part at once. The output operator below has to be
    // extended by hand.
    bool operator==(const RecordFields&) const = default;
};

// Each value is followed by a comma, so the ids 7 and 8 come out as {7,8,} and an empty list as
// {}.
template <class T> void Put(std::ostream& out, const std::vector<T>& values) {
    out << "{";
    for (const T& v : values)
        out << v << ",";
    out << "} ";
}
// Readable in a failure message: the fields in order.
std::ostream& operator<<(std::ostream& out, const RecordFields& f) {
    // The test library finds this operator by itself and uses it to print both sides of a failed
    // comparison.
    out << f.viewPoint << " " << f.head << " " << f.type << " " << f.dataType << " ";
    Put(out, f.columnUids);
    out << f.master << " " << f.sortFlag << " " << f.sortKey << " " << f.sortOrder << " " << f.sortAuto << " ";
    Put(out, f.cateIds);
    Put(out, f.cateKinds);
    Put(out, f.catePlaces);
    Put(out, f.condFlags);
    Put(out, f.routeKeys);
    Put(out, f.routes);
    Put(out, f.routeHeadings);
    Put(out, f.routeComments);
    return out << f.parentUid << " " << f.childUid << " " << f.path << " " << f.recordDate << " " << f.fixedItem << " "
               << f.dispTotal << " " << f.baseCase << " " << f.whereIn << " " << f.dispAsData << " " << f.requiredCond
               << " " << f.condTrueFalse << " " << f.extra1 << " " << f.extra2 << " " << f.extraInt1 << " "
               << f.extraInt2;
}

template <class List> auto ListValues(const List& list) {
    // An indexed element may be a constant reference, which a vector cannot hold; the decayed type
    // is the plain value.
    std::vector<std::decay_t<decltype(list[0])>> out(list.begin(), list.end());
    return out;
}
std::vector<std::string> ListTexts(const CControlPoint::TextList& list) {
    std::vector<std::string> out;
    for (const LUMCString& text : list)
        out.push_back(text.bytes());
    return out;
}
// The value type is deduced from the braces, so all values of one call must have the same type. It
// need not be the list's own type, as Add converts.
template <class List, class T> void Fill(List* list, std::initializer_list<T> values) {
    for (const T& value : values)
        list->Add(value);
}

// A control point whose every record field a test can set and read.
class RecordPoint : public PointProbe {
public:
    using PointProbe::PointProbe;

    // Reads the members directly. That shows the ids as they were loaded, before anything has
    // turned them into links between points.
    RecordFields Fields() const {
        return {m_dwViewPointId,
                m_strHead.bytes(),
                m_nType,
                m_dwDataType,
                ListValues(m_arrDisprayUID),
                m_nMaster,
                m_nLoadedSortFlag,
                m_dwLoadedSortKey,
                m_dwLoadedSortOrder,
                m_iSortAuto,
                ListValues(m_arrCateID),
                ListValues(m_arrCateKind),
                ListValues(m_arrCatePos),
                ListValues(m_arrCondPos),
                ListTexts(m_arrRouteKey),
                ListTexts(m_arrRoute),
                ListTexts(m_arrRouteHeading),
                ListTexts(m_arrRouteComment),
                m_uParentAdminUID,
                m_uChildAdminUID,
                m_strPathInDimension.bytes(),
                m_iIsRecordDate,
                m_iFixedItem,
                m_iIsDispTotal,
                m_nBaseCaseType,
                m_nWhereInCondType,
                m_iIsDispAsData,
                m_iIsRequiredCond,
                m_iCond_TrueFalse,
                m_strExtra1.bytes(),
                m_strExtra2.bytes(),
                m_iExtra1,
                m_iExtra2};
    }

    // Distinct values in every field, two display columns with unique ids 7 and 8, a parent with id 2.
    void FillAll(CQDELAdminPointObjectNew* parent, int* destroyed) {
        // The unique id is the record's first line, written by the base class ahead of the tag.
        SetUID(5);
        // The data type 6 comes before the type 3 in this call, but after it in the record.
        SetData(1001, LUMCString("Area name"), 6, 3, 2);
        for (std::uint32_t uid : {7u, 8u}) {
            // The number given to the constructor is 70 or 80, so a record that used it in place
            // of the unique id would not match.
            auto* column = new CountedColumn(uid * 10, destroyed);
            column->SetUID(uid);
            AddColumn(column);
        }
        m_nMaster = 1;
        // These three are the sort lines of a point without a session; with one, they are not
        // written.
        m_nLoadedSortFlag = 0;
        m_dwLoadedSortKey = 12;
        m_dwLoadedSortOrder = 1;
        // A new point has 1 here, so a reader that skipped the line would be noticed.
        m_iSortAuto = 0;
        // The second value is the largest of 32 bits, which a signed reading would turn negative.
        Fill(&m_arrCateID, {10ul, 4294967295ul});
        Fill(&m_arrCateKind, {1, 2});
        // The cast gives both values the same type, without which the call would not compile. The
        // constant appears in the record as 4294967294.
        Fill(&m_arrCatePos, {0ul, static_cast<unsigned long>(ZOV_HIDDEN_PLACE2)});
        Fill(&m_arrCondPos, {1, 0});
        m_arrRouteKey.Add(LUMCString("K1"));
        m_arrRoute.Add(LUMCString("R1"));
        m_arrRouteHeading.Add(LUMCString("H 1"));
        // A line break inside a text: the record's texts cannot be read by simply taking a line.
        m_arrRouteComment.Add(LUMCString("C\n1"));
        // May be null; the record then carries the number for no point, 4294967295.
        SetParentViewPoint(parent);
        m_strPathInDimension = LUMCString("a/b");
        // Neither 0 nor 1 on purpose of the comparison: it is saved as 1 and so reads back as 1,
        // not 5.
        m_iIsRecordDate = 5;
        m_iFixedItem = 0;
        m_iIsDispTotal = 1;
        m_nBaseCaseType = 2;
        m_nWhereInCondType = 1;
        m_iIsDispAsData = 1;
        m_iIsRequiredCond = 1;
        m_iCond_TrueFalse = 2;
        m_strExtra1 = LUMCString("x1");
        m_strExtra2 = LUMCString("");
        // A negative number, to show that this line keeps its sign.
        m_iExtra1 = -3;
        m_iExtra2 = 4;
    }
    // The two lists run in parallel: one index picks a key and its order, and the writer takes it
    // only if it lies within both.
    void SetSortKeys(std::initializer_list<unsigned long> ids, std::initializer_list<unsigned long> orders) {
        Fill(&m_arrSortKeyId, ids);
        Fill(&m_arrSortKeyOrder, orders);
    }
    void SetExtras(const char* text1, const char* text2, int value1, int value2) {
        m_strExtra1 = LUMCString(text1);
        m_strExtra2 = LUMCString(text2);
        m_iExtra1 = value1;
        m_iExtra2 = value2;
    }
};

// The record of FillAll's point, line by line; the lines that vary are arguments.
struct Lines {
    // The highest version, which a point with no save catalog version set also gets.
    std::string version = "23";
    std::string sort = "0\n12\n1\n";
    std::string recordDateFlag = "1";
    std::string tail = RECORD_BYTES("1\n1\n2\n\0x1\0\n\0\0\n-3\n4\n"); // lines 29, 31, 32, 33-36

    std::string Record() const {
        // Pieces with zero bytes go through RECORD_BYTES, since a string made from a plain literal
        // ends at the first one. An octal escape takes at most three digits, so \0007 is a zero
        // byte followed by the character 7, while \07 would be a single byte. The id list thus
        // reads 2, zero, 7, zero, 8, zero.
        return "5\n" + RECORD_BYTES("\0LAPO\0\n") + version + "\n1001\n" + RECORD_BYTES("\0Area name\0\n3\n6\n") +
               RECORD_BYTES("2\0007\0008\0\n") + "1\n" + sort + "0\n" + RECORD_BYTES("2\00010\0004294967295\0\n") +
               RECORD_BYTES("2\0001\0002\0\n") + RECORD_BYTES("2\0000\0004294967294\0\n") +
               RECORD_BYTES("2\0001\0000\0\n") +
               RECORD_BYTES("1\0\0K1\0\0\n1\0\0R1\0\0\n1\0\0H 1\0\0\n1\0\0C\n1\0\0\n") + "2\n4294967295\n" +
               RECORD_BYTES("\0a/b\0\n") + recordDateFlag + "\n0\n1\n2\n1\n" + tail;
    }
};

class AdminPointRecordTest : public lumo::testing::TracedTest {
protected:
    std::string path_ = dir_.Path("page.doc");
    // The columns are given the address of this counter, so it lives in the fixture, which
    // outlasts the points made in a test body.
    int destroyed_ = 0;
    PointProbe parent_;

    // The id 2 is the parent line that Lines::Record expects.
    AdminPointRecordTest() { parent_.SetUID(2); }
};

TEST_F(AdminPointRecordTest, WrittenLinesFollowTheSaveCatalogVersion) {
    // The two extra texts, the second empty, and the two extra numbers from FillAll.
    const std::string extras = RECORD_BYTES("\0x1\0\n\0\0\n-3\n4\n");
    struct Case {
        unsigned short catalog;
        const char* version;
        std::string tail;
    } const cases[] = {
        {0xFFFF, "23", "1\n1\n2\n" + extras},
        {23, "23", "1\n1\n2\n" + extras},
        {22, "22", "1\n1\n2\n" + extras},
        {21, "21", "1\n1\n" + extras},
        {20, "21", "1\n1\n" + extras},
        {19, "19", "1\n1\n"},
        {18, "18", "1\n1\n"},
        {17, "17", "1\n0\n1\n"}, // the number the reader skips, then the required condition
        {16, "16", "1\n"},
        {14, "14", "1\n"},
        {13, "13", ""},
        {12, "12", ""},
    };
    // Walks down through the versions: the tail loses its third number below 22, the extras below
    // 21, the required condition below 17 and the display option below 14. Catalog 20 is the one
    // that is written under another number, 21.
    for (const Case& c : cases) {
        RecordPoint point;
        point.FillAll(&parent_, &destroyed_);
        point.SetSaveCatalogVersion(c.catalog);
        Lines expected;
        expected.version = c.version;
        expected.tail = c.tail;
        EXPECT_EQ(SavedRecord(point, path_), expected.Record()) << c.catalog;
        // Only the unset value is replaced in the point, by 23. Catalog 20 stays 20 in the point
        // and its columns, though its record says 21.
        const unsigned short settled = c.catalog == 0xFFFF ? 23 : c.catalog;
        EXPECT_EQ(point.GetSaveCatalogVersion(), settled) << c.catalog;
        for (CQDELDisprayColObjectNew* column : point.ColumnList())
            EXPECT_EQ(column->GetSaveCatalogVersion(), settled) << c.catalog << ": the columns are saved alike";
        // FillAll does not fill this list. Saving has just rebuilt it from the two columns, and
        // the link ids below were taken from the linked points in the same way.
        EXPECT_EQ(point.Fields().columnUids, (std::vector<unsigned>{7, 8}));
        EXPECT_EQ(point.GetParentAdimnUID(), 2u);
        EXPECT_EQ(point.GetChildAdimnUID(), ZOV_NONE_ID);
    }
}

TEST_F(AdminPointRecordTest, TooOldCatalogVersionIsRefusedAfterTheUniqueId) {
    RecordPoint point;
    point.FillAll(&parent_, &destroyed_);
    // One below the oldest version that can be written.
    point.SetSaveCatalogVersion(11);
    std::string written;
    const auto raised = RaisedBy([&] { written = SavedRecord(point, path_); });
    EXPECT_EQ(raised.code, 79);
    EXPECT_EQ(raised.message, "");
    EXPECT_FALSE(raised.onServer);
    // The base class writes the unique id before the version is checked, and the refusal does not
    // take that line back.
    EXPECT_EQ(qv::testing::ReadFile(path_), "5\n");
}

// A new control point: no columns, no links, no sort choice, empty lists.
TEST_F(AdminPointRecordTest, NewPointRecord) {
    PointProbe point;
    // The sort lines are 1 and twice 4294967295, which means no choice, and the two links are
    // 4294967295 as well. An empty list is a 0 and a zero byte. The automatic sort, the total
    // display and the last of the five short numbers before the tail start at 1.
    EXPECT_EQ(
        SavedRecord(point, path_),
        RECORD_BYTES("0\n\0LAPO\0\n23\n0\n\0\0\n0\n0\n0\0\n0\n1\n4294967295\n4294967295\n1\n0\0\n0\0\n0\0\n0\0\n"
                     "0\0\n0\0\n0\0\n0\0\n4294967295\n4294967295\n\0\0\n0\n0\n1\n0\n1\n0\n0\n0\n\0\0\n\0\0\n0\n0\n"));
}

// Bound to a session the point saves its own choice; without one, what it read.
TEST_F(AdminPointRecordTest, SortLinesWithAndWithoutSession) {
    // Declared before the points that hold its address, so that it is destroyed after them.
    CZovEdizSession session;
    struct Case {
        CZovEdizSession* session;
        unsigned short index;
        const char* lines;
    } const cases[] = {
        {&session, 0xFFFF, "1\n4294967295\n4294967295\n"},
        {&session, 2, "0\n13\n1\n"},
        {&session, 0, "0\n11\n0\n"},
        {&session, 3, "1\n4294967295\n4294967295\n"}, // outside the keys it holds
        {nullptr, 2, "0\n12\n1\n"},
        {nullptr, 0xFFFF, "0\n12\n1\n"},
    };
    for (const Case& c : cases) {
        RecordPoint point(c.session);
        point.FillAll(&parent_, &destroyed_);
        point.SetSortKeys({11, 12, 13}, {0, 0, 1});
        // Index 3 equals the length of the lists and is the first one outside them; the writer
        // then saves no choice.
        point.SetSortIndex(c.index);
        Lines expected;
        expected.sort = c.lines;
        EXPECT_EQ(SavedRecord(point, path_), expected.Record()) << c.index;
    }
}

// Records of every version written one after the other read back with every field the version
// carries; the lines it does not carry take the reader's defaults. Reading the second record proves
// that the first took exactly its own lines.
TEST_F(AdminPointRecordTest, EveryVersionReadsBackAsWritten) {
    // Starts at the oldest version the writer accepts and ends at the highest.
    for (unsigned short catalog = 12; catalog <= 23; ++catalog) {
        RecordPoint first;
        first.FillAll(&parent_, &destroyed_);
        first.SetSaveCatalogVersion(catalog);
        RecordPoint second;
        // Without a parent, so the two records also cover both forms of the parent line.
        second.FillAll(nullptr, &destroyed_);
        second.SetUID(6);
        // The display option is written as a full number, not as a flag: 7 has to come back as 7.
        second.SetIsDispAsData(7);
        second.SetExtras("y", "z", 8, 9);
        second.SetSaveCatalogVersion(catalog);
        {
            // The inner block closes the file, which brings the buffered bytes to disk before it
            // is opened for reading.
            std::fstream out(path_, std::ios::out | std::ios::binary | std::ios::trunc);
            first.Serialize2(&out, 1);
            second.Serialize2(&out, 1);
        }
        std::fstream in(path_, std::ios::in | std::ios::binary);
        for (RecordPoint* source : {&first, &second}) {
            RecordPoint back;
            // Mode 1 writes and any other value reads. The stream stays where the first record
            // ended, so the second pass depends on it.
            back.Serialize2(&in, 0);
            // Taken after saving, because the column and link ids are set by the writer.
            RecordFields expected = source->Fields();
            const unsigned short version = catalog == 20 ? 21 : catalog;
            expected.recordDate = expected.recordDate != 0 ? 1 : 0; // saved as a flag
            if (version < 14)
                expected.dispAsData = 0;
            if (version < 17)
                expected.requiredCond = 0;
            if (version < 22)
                expected.condTrueFalse = 0;
            // The reader leaves these four alone in older versions, so the values expected are
            // those of a new point.
            if (version < 21)
                std::tie(expected.extra1, expected.extra2, expected.extraInt1, expected.extraInt2) =
                    std::make_tuple("", "", 0, 0);
            EXPECT_EQ(back.Fields(), expected) << catalog;
            EXPECT_EQ(back.GetUID(), source->GetUID()) << catalog;
        }
    }
}

TEST_F(AdminPointRecordTest, OlderVersionsAndFlagLines) {
    struct Case {
        const char* version;
        std::string tail;
        int dispAsData, requiredCond, condTrueFalse;
    } const cases[] = {
        {"13", "", 0, 0, 0},
        {"15", "1\n", 1, 0, 0},
        {"17", "1\n99\n1\n", 1, 1, 0},
        {"19", "1\n1\n", 1, 1, 0},
        {"22", RECORD_BYTES("1\n1\n2\n\0x1\0\n\0\0\n-3\n4\n"), 1, 1, 2},
    };
    for (const Case& c : cases) {
        Lines record;
        record.version = c.version;
        // Were one line too many or too few read, the number read at the end of the loop would not
        // be 12345.
        record.tail = c.tail + "12345\n"; // the next record's first line
        RecordPoint point;
        // Values that must not survive: the reader sets these three to 0 when the version lacks
        // their lines. The extras set below are treated differently and keep what they held.
        point.SetIsDispAsData(5);
        point.SetIsRequiredCond(5);
        point.SetCondMode(5);
        point.SetExtras("keep", "this", 6, 7);
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out << record.Record();
        }
        std::fstream in(path_, std::ios::in | std::ios::binary);
        point.Serialize2(&in, 0);
        const RecordFields got = point.Fields();
        EXPECT_EQ(got.dispAsData, c.dispAsData) << c.version;
        EXPECT_EQ(got.requiredCond, c.requiredCond) << c.version;
        EXPECT_EQ(got.condTrueFalse, c.condTrueFalse) << c.version;
        const bool extras = std::string(c.version) == "22";
        EXPECT_EQ(std::tie(got.extra1, got.extra2, got.extraInt1, got.extraInt2),
                  extras ? std::make_tuple(std::string("x1"), std::string(""), -3, 4)
                         : std::make_tuple(std::string("keep"), std::string("this"), 6, 7))
            << c.version;
        // Packs the three sort lines into one number: 0 * 100 + 12 * 10 + 1 = 121.
        EXPECT_EQ(got.sortFlag * 100 + got.sortKey * 10 + got.sortOrder, 121u) << "loaded as read";
        int next = 0;
        in >> next;
        EXPECT_EQ(next, 12345) << c.version << ": the record took exactly its own lines";
    }

    // Only a saved 1 sets the flag; 2 and 65535 read as 0, although the writer turns any non-zero
    // value into 1.
    for (const char* flag : {"0", "1", "2", "65535"}) {
        Lines record;
        record.recordDateFlag = flag;
        RecordPoint point;
        LoadRecord(point, path_, record.Record());
        EXPECT_EQ(point.Fields().recordDate, std::string(flag) == "1" ? 1 : 0) << flag;
    }
}

TEST_F(AdminPointRecordTest, OtherTagAndNewerVersionAreRefused) {
    const std::string good = Lines().Record();
    std::string otherTag = good;
    // Swaps the tag for another of the same length, so nothing else in the record moves.
    otherTag.replace(otherTag.find("LAPO"), 4, "LDDO");
    Lines newer;
    // One above the highest version that can be read.
    newer.version = "24";
    for (const std::string& bytes : {otherTag, newer.Record()}) {
        RecordPoint point;
        point.SetData(3, LUMCString("kept"), 1, 1, 1);
        const auto raised = RaisedBy([&] { LoadRecord(point, path_, bytes); });
        EXPECT_EQ(raised.code, 76);
        EXPECT_EQ(raised.message, "");
        EXPECT_EQ(point.Fields().head, "kept") << "nothing of the part was read";
        // The id was replaced all the same: the base class reads it before the tag is looked at,
        // so a refused record still changes the point.
        EXPECT_EQ(point.GetUID(), 5u);
    }
}

// A record cut anywhere from line 7 on leaves the heading, the lists and the path empty; one cut in
// lines 3 to 6 keeps what the point held after the lines read.
TEST_F(AdminPointRecordTest, DamagedRecordEmptiesTheLists) {
    const std::string good = Lines().Record();
    // The list of column ids, the first line whose damage makes the reader empty the point's lists
    // and texts.
    const std::size_t line7 = good.find(RECORD_BYTES("2\0007\0008\0\n"));
    // Not found is the largest number, and adding 1 to it gives 0. The loop below would then run
    // once on the whole, undamaged record.
    ASSERT_NE(line7, std::string::npos);
    // Cuts at every seventh byte, in the middle of lines too. The condition leaves at least the
    // last two bytes off.
    for (std::size_t cut = line7; cut + 1 < good.size(); cut += 7) {
        RecordPoint point;
        // Fills the category, condition and route lists first, so that finding them empty shows
        // the reader cleared them.
        point.FillAll(&parent_, &destroyed_);
        LUMCString oldPath("old/path");
        point.SetPathInDimension(oldPath);
        EXPECT_EQ(RaisedBy([&] { LoadRecord(point, path_, good.substr(0, cut)); }).code, 76) << cut;
        const RecordFields got = point.Fields();
        // The heading was read in full before the damage and is emptied nevertheless.
        EXPECT_EQ(got.head, "") << cut;
        EXPECT_TRUE(got.columnUids.empty() && got.cateIds.empty() && got.cateKinds.empty() && got.catePlaces.empty() &&
                    got.condFlags.empty())
            << cut;
        EXPECT_TRUE(got.routeKeys.empty() && got.routes.empty() && got.routeHeadings.empty() &&
                    got.routeComments.empty())
            << cut;
        EXPECT_EQ(got.path, "") << cut;
        EXPECT_EQ(got.viewPoint, 1001u) << cut << ": lines 3 to 6 stay as read";
    }
}

TEST_F(AdminPointRecordTest, ReadingAppendsToTheListsItHolds) {
    RecordPoint point;
    // An entry from before the load. The reader does not clear the lists, so a point that is
    // loaded twice holds the entries of both records, the older ones first.
    point.Ids().Add(99);
    point.RouteKeys().Add(LUMCString("K0"));
    LoadRecord(point, path_, Lines().Record());
    const RecordFields got = point.Fields();
    EXPECT_EQ(got.cateIds, (std::vector<unsigned long>{99, 10, 4294967295ul}));
    EXPECT_EQ(got.routeKeys, (std::vector<std::string>{"K0", "K1"}));
    EXPECT_EQ(got.head, "Area name") << "a text is replaced";
    // Loading sets only the ids of the linked points. The pointers stay as they were, and saving
    // in this state would write the ids anew from the pointers, here as no parent.
    EXPECT_EQ(got.parentUid, 2u);
    EXPECT_EQ(got.childUid, ZOV_NONE_ID);
    EXPECT_EQ(point.GetParentViewPoint(), nullptr) << "the page links the points after loading";
}

} // namespace
