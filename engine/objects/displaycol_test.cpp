// Display columns: defaults, the open and selected marks, labels and their hand-outs, the control
// point check and link, assignment and copy, and the record "LDCO" as exact bytes for each save
// catalog version, read back, and refused when damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adminpoint_test_support.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/displaytime.h"
#include "objects/timepoint.h"
#include "objects_test_support.h"

namespace {

using lumo::testing::PointProbe;
using lumo::testing::RaisedBy;
using TextList = CQDELDisprayColObjectNew::TextList;

// A column whose reserved fields a test can fill and read.
class ColumnProbe : public CQDELDisprayColObjectNew {
public:
    using CQDELDisprayColObjectNew::operator=;
    // Ten different values, one negative int and one negative long among them, so a swapped pair
    // or a lost sign shows up in Reserved() and in the written record.
    void FillReserved() {
        m_strReserve1 = "r1";
        m_iReserve1 = -1;
        m_iReserve2 = 2;
        m_strReserve2 = "r2";
        m_strReserve3 = "r3";
        m_strReserve4 = "r4";
        m_strReserve5 = "r5";
        m_lReserve1 = 7;
        m_lReserve2 = -8;
        m_lReserve3 = 9;
    }
    // Joins the ten reserved fields in the order the record writes them. A column that never had
    // them set gives ",0,0,,,,,0,0,0", the text the read-back test expects for versions below 21.
    std::string Reserved() const {
        std::ostringstream out;
        out << m_strReserve1.bytes() << ',' << m_iReserve1 << ',' << m_iReserve2 << ',' << m_strReserve2.bytes() << ','
            << m_strReserve3.bytes() << ',' << m_strReserve4.bytes() << ',' << m_strReserve5.bytes() << ','
            << m_lReserve1 << ',' << m_lReserve2 << ',' << m_lReserve3;
        return out.str();
    }
    // The raw mark word, so a stray bit outside 1 (open) and 16 (selected) is noticed; the free
    // Flags() below sees only what the two getters return.
    unsigned Flags() const { return m_nFlag; }
};

TextList Texts(std::initializer_list<const char*> texts) {
    TextList out;
    for (const char* text : texts)
        out.Add(LUMCString(text));
    return out;
}

// Plain byte strings let whole label lists be compared with one EXPECT_EQ.
std::vector<std::string> Strings(const TextList& list) {
    std::vector<std::string> out;
    for (const LUMCString& text : list)
        out.push_back(text.bytes());
    return out;
}

// Works because each getter returns its mark in place, 1 for open and 16 for selected: a column
// with both gives 17.
unsigned Flags(CQDELDisprayColObjectNew& column) {
    return static_cast<unsigned>(column.GetOpenFlag() | column.GetSelectedFlag());
}

TEST(DisplayColumn, NewColumnHasItsDefaults) {
    CQDELDisprayColObjectNew column;
    // The three variables start with non-default values, so GetData passes only if it really
    // overwrites them.
    unsigned long id = 1;
    LUMCString heading("x");
    unsigned short type = 1;
    column.GetData(id, heading, type);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(heading.bytes(), "");
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(column.GetLabel().empty());
    EXPECT_EQ(column.GetAdmitOb(), nullptr);
    EXPECT_EQ(column.GetAdimnUID(), ZOV_NONE_ID);
    EXPECT_EQ(column.GetWidth(), 4294967295u);
    EXPECT_EQ(column.GetMaxCellLength(), 0);
    // A new column is open (1) and not selected (16 is clear).
    EXPECT_EQ(Flags(column), 1u);
    EXPECT_EQ(column.GetIsDispTotalLabel(), 1);
    // With this default, 65535, the record is written in version 23 and the column's version then
    // becomes 23.
    EXPECT_EQ(column.GetSaveCatalogVersion(), 0xFFFF);
    EXPECT_EQ(column.GetWebData(), "");
    EXPECT_EQ(column.GetClassNameA().bytes(), "CZovedizObject::CQDELDisprayColObjectNew::");
    // Each constructor appends its own name to the chain its base class built, so the chain reads
    // from base to derived.
    EXPECT_EQ(CQDELDisplayTimeObjectNew().GetClassNameA().bytes(),
              "CZovedizObject::CQDELDisprayColObjectNew::CQDELDisplayTimeObjectNew::");
}

TEST(DisplayColumn, OpenAndSelectedMarks) {
    struct Case {
        unsigned start;
        bool open; // else the selected mark
        int value;
        unsigned want;
    };
    // Closing a column also drops its selection (17 to 0), while opening keeps it (16 to 17).
    // Selecting never opens (0 to 16) and deselecting leaves the column open (17 to 1). Any
    // non-zero value counts as set: 5 and -1 act like 1.
    const Case cases[] = {
        {17, true, 0, 0}, {16, true, 1, 17}, {17, false, 0, 1}, {1, false, 5, 17}, {0, false, 1, 16}, {0, true, -1, 1},
    };
    for (const Case& c : cases) {
        ColumnProbe column;
        // The open mark has to be set first. For a start of 16, calling SetOpenFlag(0) after the
        // selection would clear both marks and leave 0.
        column.SetOpenFlag(c.start & 1);
        column.SetSelectedFlag(c.start & 16);
        ASSERT_EQ(column.Flags(), c.start);
        if (c.open)
            column.SetOpenFlag(c.value);
        else
            column.SetSelectedFlag(c.value);
        EXPECT_EQ(column.Flags(), c.want) << c.start << (c.open ? " open " : " selected ") << c.value;
    }
}

TEST(DisplayColumn, IdentityHeadingAndSettings) {
    PointProbe point;
    CQDELDisprayColObjectNew column;
    // One call sets id, heading, type and control point; the checks below read each back through
    // its own getter.
    column.SetData(300, LUMCString("Code"), 2, &point);
    EXPECT_EQ(column.GetId(), 300u);
    EXPECT_EQ(column.GetType(), 2);
    EXPECT_EQ(column.GetAdmitOb(), &point);
    const char* text = nullptr;
    column.GetText(&text);
    EXPECT_STREQ(text, "Code");
    LUMCString native;
    column.GetText(native);
    CString mfc;
    column.GetText(mfc);
    // The three ways to fetch the heading are joined, so one comparison covers the native, the MFC
    // and the mfc_GetHead form.
    EXPECT_EQ(native.bytes() + std::string(mfc) + std::string(column.mfc_GetHead()), "CodeCodeCode");
    CString mfcHeading("Name");
    column.SetHead(mfcHeading);
    EXPECT_EQ(column.GetHead().bytes(), "Name");

    // The exist flag is the control point's.
    column.SetExistFlag(0);
    // Checked in both directions: a value set on the column arrives at the point, and one set on
    // the point is seen through the column.
    EXPECT_EQ(point.GetExistFlag(), 0);
    point.SetExistFlag(1);
    EXPECT_EQ(column.GetExistFlag(), 1);

    // One below the default 4294967295, so the largest width that still differs from an unset one
    // must survive.
    column.SetWidth(4294967294ul);
    EXPECT_EQ(column.GetWidth(), 4294967294ul);
    column.SetWebData("web");
    EXPECT_EQ(column.GetWebData(), "web");
}

TEST(DisplayColumn, LabelsAreCopiedHandedOutAndReadByIndex) {
    CQDELDisprayColObjectNew column;
    TextList given = Texts({"A", "B"});
    column.SetLabel(given);
    // SetLabel must have copied the texts, because the caller's list changes afterwards and the
    // column still has to answer "A".
    given[0] = "changed";
    EXPECT_EQ(Strings(column.GetLabel()), (std::vector<std::string>{"A", "B"}));

    // With two labels the valid indexes are 0 and 1. Below, just past and far past the range the
    // output is emptied, not left at "stale".
    for (int index : {-1, 2, 100}) {
        LUMCString out("stale");
        column.GetLabel(index, &out);
        EXPECT_EQ(out.bytes(), "") << index;
    }
    LUMCString out;
    column.GetLabel(1, &out);
    EXPECT_EQ(out.bytes(), "B");

    CStringArray mfc = column.mfc_GetLabel();
    ASSERT_EQ(mfc.GetSize(), 2);
    EXPECT_EQ(std::string(mfc[1]), "B");
    // The array is the caller's own; "C" reaches the column only through the SetLabel call that
    // follows.
    mfc.Add(CString("C"));
    column.SetLabel(mfc);
    EXPECT_EQ(Strings(column.GetLabel()), (std::vector<std::string>{"A", "B", "C"}));

    // The pointers handed out are the labels' own characters; no fetch while labels are held.
    LUMCString key;
    CControlPoint::PtrList pointers;
    // A leftover entry: the list is emptied before it is filled, so three labels give three
    // pointers and not four.
    pointers.Add(nullptr);
    EXPECT_EQ(column.GetLabel(&pointers, 1, 0, key, 0), 1);
    ASSERT_EQ(pointers.size(), 3u);
    // Compares addresses, not texts. The pointers lead into the column's own labels, so they must
    // not be used after those labels change.
    EXPECT_EQ(pointers[2], static_cast<const void*>(static_cast<const char*>(column.GetLabel()[2])));
    // The form with the leading number gives the same result, and again replaces the list instead
    // of growing it to six.
    EXPECT_EQ(column.GetLabel(5, &pointers, 1, 0, key, 0), 1);
    EXPECT_EQ(pointers.size(), 3u);
    CPtrArray mfcPointers;
    CString mfcKey;
    EXPECT_EQ(column.GetLabel(&mfcPointers, 0, 0, mfcKey, 0), 1);
    ASSERT_EQ(mfcPointers.GetSize(), 3);
    EXPECT_STREQ(static_cast<const char*>(mfcPointers[0]), "A");
    EXPECT_EQ(column.GetLabel(5, &mfcPointers, 0, 0, mfcKey, 0), 1);
    EXPECT_EQ(mfcPointers.GetSize(), 3);

    // GetLabelPtr empties the labels before it hands out the column's own list: three were held,
    // none is left. It must not be called merely to read them.
    TextList* own = column.GetLabelPtr();
    EXPECT_EQ(own, &column.GetLabel());
    EXPECT_TRUE(own->empty());
    // Without a control point there is nothing to fetch from.
    EXPECT_EQ(column.GetLabel(&pointers, 1, 0, key, 0), 1);
    EXPECT_TRUE(pointers.empty());
}

TEST(DisplayColumn, OnlyAControlPointIsAdmitted) {
    CQDELDisprayColObjectNew column;
    PointProbe point;
    CQDELAdminPointObjectNew plain;
    CQDELTimePointObjectNew time;
    CQDELDisprayColObjectNew otherColumn;
    CZovedizObject root;
    EXPECT_EQ(column.CheckAdmitOb(nullptr), 2);
    EXPECT_EQ(column.CheckAdmitOb(&point), 1);
    EXPECT_EQ(column.CheckAdmitOb(&plain), 1);
    EXPECT_EQ(column.CheckAdmitOb(&time), 1);
    // The casts only get an object of another class past the compiler. The check has to judge by
    // the object itself: 1 for a control point of whatever class, 2 for null, 4 for anything else.
    EXPECT_EQ(column.CheckAdmitOb(reinterpret_cast<CQDELAdminPointObjectNew*>(&otherColumn)), 4);
    EXPECT_EQ(column.CheckAdmitOb(reinterpret_cast<CQDELAdminPointObjectNew*>(&root)), 4);
}

TEST(DisplayColumn, AssignmentKeepsTheTargetsLinkVersionAndIdentity) {
    PointProbe sourcePoint;
    PointProbe targetPoint;
    ColumnProbe source;
    source.SetData(7, LUMCString("S"), 1, &sourcePoint);
    TextList labels = Texts({"a"});
    source.SetLabel(labels);
    source.SetWidth(20);
    source.SetMaxCellLength(6);
    source.SetSelectedFlag(1);
    source.SetIsDispTotalLabel(0);
    source.SetWebData("w");
    source.SetSaveCatalogVersion(17);
    source.FillReserved();
    source.SetUID(3);

    // The target is of the derived class and has its own link, version and unique id, all
    // different from the source's, so a value wrongly copied would show.
    CQDELDisplayTimeObjectNew target;
    target.SetAdmitOb(&targetPoint);
    target.SetSaveCatalogVersion(21);
    target.SetUID(4);
    // Assigning through the base reference goes to the virtual operator of the time column, which
    // hands over to the column's own assignment.
    CQDELDisprayColObjectNew& asColumn = target;
    asColumn = source;
    EXPECT_EQ(target.GetId(), 7u);
    EXPECT_EQ(target.GetHead().bytes(), "S");
    EXPECT_EQ(target.GetType(), 1);
    EXPECT_EQ(Strings(target.GetLabel()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(target.GetWidth(), 20u);
    EXPECT_EQ(target.GetMaxCellLength(), 6);
    // 17 is the open mark both columns start with plus the selected mark taken from the source.
    EXPECT_EQ(Flags(target), 17u);
    EXPECT_EQ(target.GetIsDispTotalLabel(), 0);
    EXPECT_EQ(target.GetWebData(), "w");
    EXPECT_EQ(target.GetAdmitOb(), &targetPoint);
    EXPECT_EQ(target.GetSaveCatalogVersion(), 21);
    EXPECT_EQ(target.GetUID(), 4u);
    EXPECT_EQ(target.IsKindOf(LUMCString("CQDELDisplayTimeObjectNew")), 1);

    // A second target of the probe class is needed here, because the time column offers no way to
    // read the reserved fields.
    ColumnProbe reserved;
    reserved = source;
    EXPECT_EQ(reserved.Reserved(), source.Reserved());

    // The copy constructor copies everything, the link and the version included.
    CQDELDisprayColObjectNew copy(source);
    EXPECT_EQ(copy.GetAdmitOb(), &sourcePoint);
    EXPECT_EQ(copy.GetSaveCatalogVersion(), 17);
    // Unlike an assigned column, a copy shares its source's unique id and points to the same
    // control point.
    EXPECT_EQ(copy.GetUID(), 3u);
}

// A control point that holds conditions without a dictionary: labels, their selection flags and a
// true/false setting.
class ConditionPoint : public PointProbe {
public:
    // The two lists run in parallel: selected needs an entry for each label, since GetCondInfo
    // reads both with one index.
    ConditionPoint(std::vector<std::string> labels, std::vector<unsigned short> selected, int setting)
        : labels_(std::move(labels)), selected_(std::move(selected)), setting_(setting) {}
    // Each label's index serves as its id. The pointers given out lead into labels_, so they hold
    // only as long as this point lives.
    int GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int, int, LUMCString&, unsigned long) override {
        ids->RemoveAll();
        flags->RemoveAll();
        labels->RemoveAll();
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            ids->Add(i);
            flags->Add(selected_[i]);
            labels->Add(labels_[i].data());
        }
        return 1;
    }
    // A value other than 0 takes the place of the labels in the foot string, unless the caller
    // ignores the setting.
    int GetCondTrueFalse() override { return setting_; }

private:
    std::vector<std::string> labels_;
    std::vector<unsigned short> selected_;
    int setting_;
};

TEST(DisplayColumn, FootStringListsTheSelectedLabelsWithinTheLength) {
    const std::string longLabel(120, 'x');
    // One character of two bytes in the Japanese code page, used to see that a cut never splits a
    // character.
    const std::string wide = "\x82\xa0";
    struct Case {
        const char* heading;
        std::vector<std::string> labels;
        std::vector<unsigned short> selected;
        int setting;
        bool ignoreSetting;
        int maximum;
        std::string want;
    };
    // Trailing blanks go, the two-byte space \x81\x40 included. With a maximum of 20 the plain
    // text keeps 14 bytes ("H: " and 11 letters) before the 4-byte " ...". In the wide text byte
    // 14 would split the sixth character, so that one stays whole: 3 + 12 bytes, 19 with the dots.
    // A maximum of 3 leaves room for no text, and the dots alone exceed it.
    const Case cases[] = {
        {"Head", {"A", "B \t\n"}, {1, 1}, 0, false, 100, "Head: A, B"},
        {"Head", {"A", "skip", "C\x81\x40\x81\x40 "}, {1, 0, 1}, 0, false, 100, "Head: A, C"},
        {"Head", {"A"}, {0}, 0, false, 100, "Head:"},
        {"Head", {"A"}, {1}, 3, false, 100, "Head:"},
        {"Head", {"A"}, {1}, 3, true, 100, "Head: A"},
        {"H", {longLabel}, {1}, 0, false, 20, "H: " + std::string(11, 'x') + " ..."},
        {"X",
         {wide + wide + wide + wide + wide + wide + wide + wide + wide + wide},
         {1},
         0,
         false,
         20,
         "X: " + wide + wide + wide + wide + wide + wide + " ..."},
        {"Head", {"A"}, {1}, 0, false, 3, " ..."},
        // Labels are added only while the text is shorter than the maximum.
        {"Head", {"AAAA", "BBBB", "CCCC"}, {1, 1, 1}, 0, false, 12, "Head: AAAA"},
    };
    for (const Case& c : cases) {
        // Declared before the column, which keeps a bare pointer to it, so the point is destroyed
        // last.
        ConditionPoint point(c.labels, c.selected, c.setting);
        CQDELDisprayColObjectNew column;
        column.SetData(1, LUMCString(c.heading), 1, &point);
        LUMCString out("stale");
        column.GetFootString(&out, c.maximum, c.ignoreSetting);
        // The loop variable refers into the array, so the subtraction gives the number of the
        // failing row.
        EXPECT_EQ(out.bytes(), c.want) << &c - cases;
    }
}

// ---- The record "LDCO" --------------------------------------------------------------------------

class DisplayColumnRecord : public ::testing::Test {
protected:
    // Every value set here turns up in Lines(), so the two must be changed together. The space in
    // "B b" shows that a label is not ended by a blank.
    DisplayColumnRecord() {
        point_.SetUID(9);
        column_.SetUID(5);
        column_.SetData(300, LUMCString("Code"), 1, &point_);
        column_.SetWidth(12);
        TextList labels = Texts({"A", "B b"});
        column_.SetLabel(labels);
        column_.SetIsDispTotalLabel(0);
        column_.SetWebData("w");
        column_.FillReserved();
    }

    std::string Written(CQDELDisprayColObjectNew& column) {
        const std::string path = dir_.Path("ldco");
        {
            // The inner block closes the file, so all bytes are on disk before they are read back.
            // Binary mode keeps newlines and NUL bytes as they are, and truncation removes what an
            // earlier call in the same test left.
            std::fstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
            column.Serialize2(&file, 1);
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Read(CQDELDisprayColObjectNew& column, const std::string& bytes) {
        const std::string path = dir_.Path("ldco");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        // Serialize2 takes a std::fstream, so an input-only stream would not do; mode 0 reads and
        // mode 1 writes.
        std::fstream file(path, std::ios::in | std::ios::binary);
        column.Serialize2(&file, 0);
    }

    // The lines after the unique-id line, by the record's version.
    static std::string Lines(int version) {
        // Texts stand between NUL bytes, which would end an ordinary C string at once, hence
        // RECORD_BYTES. After the tag and version come id, heading, type, the control point's
        // unique id (9), width and the labels: their count, then each text, with a NUL after the
        // count and after each label.
        std::string out = RECORD_BYTES("\0LDCO\0\n") + std::to_string(version) + "\n" +
                          RECORD_BYTES("300\n\0Code\0\n1\n9\n12\n2\0\0A\0\0\0B b\0\0\n");
        // The total-label setting, which a record below 18 leaves out.
        if (version >= 18)
            out += "0\n";
        // The web data and the first three reserved fields.
        if (version >= 21)
            out += RECORD_BYTES("\0w\0\n\0r1\0\n-1\n2\n");
        // The other seven reserved fields. Version 23 adds no line, so it differs from 22 only in
        // the number itself.
        if (version >= 22)
            out += RECORD_BYTES("\0r2\0\n\0r3\0\n\0r4\0\n\0r5\0\n7\n-8\n9\n");
        return out;
    }

    qv::testing::TempDir dir_;
    PointProbe point_;
    ColumnProbe column_;
};

TEST_F(DisplayColumnRecord, EachCatalogVersionWritesItsLines) {
    struct Case {
        unsigned short saveVersion;
        int written;
        unsigned short storedAfter;
    };
    // Asking for 65535 writes 23 and stores 23 in the column. Asking for 20 writes a version 21
    // record, yet the column still says 20. Version 12 is kept as the number but has the same
    // lines as 17.
    const Case cases[] = {
        {17, 17, 17}, {18, 18, 18},    {21, 21, 21}, {22, 22, 22},
        {23, 23, 23}, {65535, 23, 23}, {20, 21, 20}, {12, 12, 12},
    };
    for (const Case& c : cases) {
        column_.SetSaveCatalogVersion(c.saveVersion);
        EXPECT_EQ(Written(column_), "5\n" + Lines(c.written)) << c.saveVersion;
        EXPECT_EQ(column_.GetSaveCatalogVersion(), c.storedAfter);
        EXPECT_EQ(column_.GetAdimnUID(), 9u);
    }
    // A version 17 record has eight lines after the unique id.
    const std::string v17 = Lines(17);
    // Tag, version, id, heading, type, control point id, width and labels: one newline each.
    EXPECT_EQ(std::count(v17.begin(), v17.end(), '\n'), 8);
}

TEST_F(DisplayColumnRecord, TooOldAVersionIsRefusedAfterTheUniqueId) {
    // 11 is just below 12, which the test above still writes.
    column_.SetSaveCatalogVersion(11);
    std::string written;
    EXPECT_EQ(RaisedBy([&] { written = Written(column_); }).code, 79);
    // The error leaves Written before it can return the bytes, so the file is read here. The
    // unique id goes out before the version is checked, and a refused save therefore leaves that
    // one line behind.
    std::ifstream in(dir_.Path("ldco"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "5\n");
}

TEST_F(DisplayColumnRecord, AColumnWithoutAControlPointWritesTheNoneId) {
    CQDELDisprayColObjectNew column;
    column.SetSaveCatalogVersion(17);
    // The first 4294967295 is the id for no control point, the second the default width. The empty
    // heading is two NULs in a row, and a label count of 0 is still followed by its NUL.
    EXPECT_EQ(Written(column), RECORD_BYTES("0\n\0LDCO\0\n17\n0\n\0\0\n0\n4294967295\n4294967295\n0\0\n"));
    EXPECT_EQ(column.GetAdimnUID(), ZOV_NONE_ID);
}

TEST_F(DisplayColumnRecord, ReadingGivesTheFieldsBackAndAppendsTheLabels) {
    // 20 is missing because the writer turns it into 21.
    for (int version : {17, 18, 21, 22, 23}) {
        ColumnProbe back;
        // A label already present stays in front of those read, so a caller who wants only the
        // record's labels must start with an empty column.
        TextList before = Texts({"pre"});
        back.SetLabel(before);
        back.SetIsDispTotalLabel(0);
        back.SetSelectedFlag(1);
        back.SetMaxCellLength(4);
        // Differs from all versions read: the record's number decides which lines follow but is
        // not taken over by the column.
        back.SetSaveCatalogVersion(19);
        back.SetWebData("kept");
        Read(back, "5\n" + Lines(version));
        EXPECT_EQ(back.GetUID(), 5u);
        EXPECT_EQ(back.GetId(), 300u);
        EXPECT_EQ(back.GetHead().bytes(), "Code");
        EXPECT_EQ(back.GetType(), 1);
        EXPECT_EQ(back.GetAdimnUID(), 9u);
        // Reading restores only the control point's id, 9; the pointer stays null until SetAdmitOb
        // or SetData links the column.
        EXPECT_EQ(back.GetAdmitOb(), nullptr);
        EXPECT_EQ(back.GetWidth(), 12u);
        EXPECT_EQ(Strings(back.GetLabel()), (std::vector<std::string>{"pre", "A", "B b"}));
        // The setting was 0 before, so the 1 after a version 17 record shows that reading puts the
        // default back. Web data is treated differently: below version 21 the old text remains.
        EXPECT_EQ(back.GetIsDispTotalLabel(), version >= 18 ? 0 : 1) << version;
        EXPECT_EQ(back.GetWebData(), version >= 21 ? "w" : "kept");
        EXPECT_EQ(back.Reserved(), version >= 22   ? column_.Reserved()
                                   : version >= 21 ? "r1,-1,2,,,,,0,0,0"
                                                   : ",0,0,,,,,0,0,0");
        // The marks and the maximum cell length are not in the record, so the values set before
        // reading survive.
        EXPECT_EQ(Flags(back), 17u);
        EXPECT_EQ(back.GetMaxCellLength(), 4);
        EXPECT_EQ(back.GetSaveCatalogVersion(), 19);
    }
}

TEST_F(DisplayColumnRecord, DamagedRecordsAreRefusedAndChangeNothing) {
    const std::string good = "5\n" + Lines(23);
    // Ends just after the first label's text, so the count promises two labels and the file stops
    // before the second.
    const std::string labelsAt = RECORD_BYTES("2\0\0A\0");
    struct Case {
        std::string bytes;
        const char* what;
    };
    std::string newer = good;
    // The newlines on both sides make sure only the version line matches; the new text is equally
    // long.
    newer.replace(newer.find("\n23\n"), 4, "\n24\n");
    std::string otherTag = good;
    otherTag.replace(otherTag.find("LDCO"), 4, "LAPO");
    // The last cut removes "\n9\n", so the file ends in "-8" and the third reserved long is gone.
    // Nearly the whole record has been read by then, which shows that the id and labels must not
    // be stored before the end is reached.
    const Case cases[] = {
        {newer, "version 24"},
        {otherTag, "another tag"},
        {good.substr(0, good.find(labelsAt) + labelsAt.size()), "cut inside the labels"},
        {good.substr(0, good.size() - 3), "cut inside the reserved longs"},
    };
    for (const Case& c : cases) {
        ColumnProbe back;
        // The record carries id 300, so a 1 afterwards means the id was not stored.
        back.SetId(1);
        EXPECT_EQ(RaisedBy([&] { Read(back, c.bytes); }).code, 76) << c.what;
        EXPECT_EQ(back.GetId(), 1u) << c.what;
        EXPECT_TRUE(back.GetLabel().empty()) << c.what;
    }
}

TEST_F(DisplayColumnRecord, ATimeDisplayColumnWritesTheSameRecord) {
    CQDELDisplayTimeObjectNew time;
    time.SetUID(5);
    CQDELDisprayColObjectNew& asColumn = time;
    asColumn = column_;
    // The assignment leaves the link alone, so without this call the record would hold the id for
    // no control point instead of 9. The unique id 5 set earlier survives the assignment for the
    // same reason.
    time.SetAdmitOb(&point_);
    time.SetSaveCatalogVersion(18);
    EXPECT_EQ(Written(time), "5\n" + Lines(18));
}

} // namespace
