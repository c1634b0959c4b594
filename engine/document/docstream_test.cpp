// The document stream without a server: a new document's exact bytes, the version gates of the header,
// the markers and what a stream of another format gives, the connection block (scrambler, key setting,
// cut values, nothing of it in a trace or log), the page chains, the correction of old streams, and a
// whole document that reads back into what it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "docstream.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "document_test_support.h"
#include "objects/adminpoint.h"
#include "objects/andorobjectdata.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects_test_support.h"
#include "platform_standins.h"
#include "testing/fixture_document.h"

namespace lum_document::testing {
namespace {

constexpr char kTestKey[] = "0123456789abcdefghijABCDEFGHIJ!";

std::string T(const std::string& text) {
    return std::string(1, '\0') + text + std::string("\0\n", 2);
}
std::string Time(std::int32_t seconds) {
    return std::to_string(seconds) + std::string("\0\n", 2);
}
const std::string kPageChain = T("CZovedizObject::CZovEdizDocPageNew::");

// The scrambled form of `text` with the pad values `pad` (the first picks the pad count).
std::string Scrambled(const std::string& text, const std::vector<unsigned>& pad, const char* key = kTestKey) {
    std::string out(text.size() + 6, '\0');
    std::size_t next = 0;
    Scramble(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.c_str()), key,
             [&] { return pad.at(next++); });
    out.resize(std::strlen(out.c_str()));
    return out;
}
std::string Unscrambled(const std::string& scrambled, const char* key = kTestKey) {
    std::string out(scrambled.size() + 1, '\0');
    Unscramble(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(scrambled.c_str()),
               key);
    out.resize(std::strlen(out.c_str()));
    return out;
}

class DocStreamTest : public lumo::testing::TracedTest {
protected:
    std::string Path() const { return dir_.Path("doc.qde"); }
    void Write(const std::string& bytes) {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The code of reading `bytes` into `doc` (0 when it succeeds; -1 for a failure of the stream).
    int ReadCode(CZovEdizDoc& doc, const std::string& bytes) {
        Write(bytes);
        try {
            LoadFixture(doc, Path());
        } catch (const CZovEdizException& e) {
            return e.GetReturnCode();
        } catch (const std::ios_base::failure&) {
            return -1;
        }
        return 0;
    }
    // The header of version 23 with empty texts and zeros, in front of `pages`.
    static std::string Header(int version, std::int32_t time = kFixtureDocumentTime) {
        std::string out = T("KEST>") + std::to_string(version) + "\n" + T("") + T("") + Time(time) + "0\n";
        if (version >= 13)
            for (int i = 0; i < 6; ++i)
                out += T("");
        if (version >= 22)
            out += T("") + T("") + "0\n0\n0\n0\n0\n";
        return out;
    }
    // The record of an empty page of the fixture's time, in `version`.
    std::string EmptyPageRecord(unsigned short version) {
        CZovEdizDocPageNew page;
        page.GetTime() = LUMCTime(kFixturePageTime);
        page.SetSaveCatalogVersion(version);
        return lumo::testing::SavedRecord(page, dir_.Path("page.rec"));
    }
    void SetKey(const char* key) { ASSERT_TRUE(lumc::WriteProfileString("ZovEdiz.ini", "QDEX", "ScrambleKey", key)); }
};

TEST_F(DocStreamTest, ANewDocumentIsWrittenByteForByte) {
    FixtureDocument f;
    const std::string bytes = f.Save(Path());
    EXPECT_EQ(bytes, Header(23) + "1\n" + kPageChain + EmptyPageRecord(23));
    EXPECT_EQ(f.Document().GetSaveCatalogVersion(), 23);
    EXPECT_EQ(f.Page().GetSaveCatalogVersion(), 23);

    DocumentProbe(f.Document()).DeleteAllPages();
    EXPECT_EQ(f.Save(Path()), Header(23) + "0\n") << "no page: count 0 and empty copies";
    CZovEdizDoc read;
    EXPECT_EQ(ReadCode(read, Header(23) + "0\n"), 0);
    EXPECT_EQ(read.GetDocumentPageNumber(), 0);
}

// Written from 13 (12 refused before a byte), read from 12; the copies and reserves by version.
TEST_F(DocStreamTest, TheHeaderFollowsItsVersion) {
    FixtureDocument f;
    f.Layout().SetHeadingString(LUMCString("Sales"));
    DocumentProbe probe(f.Document());
    for (int i = 3; i < 8; ++i)
        probe.SetHeaderText(i, ("R" + std::to_string(i - 2)).c_str());
    for (int i = 0; i < 5; ++i)
        probe.SetHeaderValue(i, i + 1);
    EXPECT_EQ(lumo::testing::RaisedBy([&] { f.Save(Path(), 12); }).code, 79);
    EXPECT_EQ(qv::testing::ReadFile(Path()), "");

    const std::string v22 = f.Save(Path(), 22);
    const std::string head22 = T("KEST>") + "22\n" + T("") + T("") + Time(kFixtureDocumentTime) + "0\n" + T("Sales") +
                               T("") + T("") + T("R1") + T("R2") + T("R3") + T("R4") + T("R5") + "1\n2\n3\n4\n5\n";
    EXPECT_EQ(v22.substr(0, head22.size()), head22) << "the first page's heading is copied at the write";
    const std::string v13 = f.Save(Path(), 13);
    const std::string head13 = T("KEST>") + "13\n" + T("") + T("") + Time(kFixtureDocumentTime) + "0\n" + T("Sales") +
                               T("") + T("") + T("R1") + T("R2") + T("R3") + "1\n";
    EXPECT_EQ(v13.substr(0, head13.size()), head13);

    // A version-12 header empties every gated value of the document it is read into.
    CZovEdizDoc read;
    ASSERT_EQ(ReadCode(read, v22), 0);
    DocumentProbe readProbe(read);
    EXPECT_EQ(readProbe.HeaderText(6), "R4");
    const std::string v12 =
        T("KEST>") + "12\n" + T("srv") + T("me") + Time(5) + "7\n" + "1\n" + kPageChain + EmptyPageRecord(13);
    ASSERT_EQ(ReadCode(read, v12), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(readProbe.HeaderText(i), "") << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readProbe.HeaderValue(i), 0) << i;
    EXPECT_EQ(readProbe.Time(), 5);
    EXPECT_EQ(readProbe.StreamVersion(), 12);

    for (const char* version : {"24", "11", "65535"}) {
        CZovEdizDoc doc;
        std::string bad = v13;
        bad.replace(T("KEST>").size(), 2, version);
        EXPECT_EQ(ReadCode(doc, bad), 76) << version;
    }
}

// Only a stream that begins with one of the two markers is of this format; anything else gives 80, the
// loader's cue for the older archive format.
TEST_F(DocStreamTest, AnotherFormatIsToldApartFromABrokenStream) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"an old archive", std::string("\x04QDE>\x0d\x00\x00\x00", 9) + std::string(40, '\x01'), 80},
        {"an archive without any NUL", "\x04QDE>\x0d" + std::string(40, 'x'), 80},
        {"an empty file", "", 80},
        {"another first text", T("KEST") + Header(23).substr(T("KEST>").size()), 80},
        {"a cut header", Header(23).substr(0, 20), 0},
        {"a page count the stream does not hold", Header(23) + "999999999\n" + kPageChain, 0},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        const int code = ReadCode(doc, c.bytes);
        if (c.code != 0)
            EXPECT_EQ(code, c.code) << c.what;
        else
            EXPECT_TRUE(code == -1 || code == 76) << c.what << ": a failure of the stream, not " << code;
        EXPECT_EQ(doc.GetDocumentPageNumber(), 0) << c.what << ": emptied first, and no page read";
    }
}

TEST_F(DocStreamTest, PageChainsMustNameThePageClass) {
    const std::string page = EmptyPageRecord(23);
    struct Case {
        const char* what;
        std::string chains[2];
        int code;
    } cases[] = {
        {"the page's own chain", {kPageChain, kPageChain}, 0},
        {"other text in front", {T("Outer::CZovEdizDocPageNew::"), kPageChain}, 0},
        {"the bare class name", {kPageChain, T("CZovEdizDocPageNew")}, 76},
        {"another class", {T("CZovedizObject::CQDELAdminPointObjectNew::"), kPageChain}, 76},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        EXPECT_EQ(ReadCode(doc, Header(23) + "2\n" + c.chains[0] + page + c.chains[1] + page), c.code) << c.what;
        EXPECT_EQ(doc.GetDocumentPageNumber(), c.code == 0 ? 2 : 0) << c.what;
    }
}

// Every pad count round-trips; values that name no text give the empty one within their bytes.
TEST_F(DocStreamTest, TheScramblerRoundTripsAndRefusesImpossiblePads) {
    const std::string text = "alice ~ {Secret} 123";
    for (unsigned pad = 0; pad < 5; ++pad) {
        // 32 + value mod 95 is the pad byte r; the pad count is r mod 5.
        const unsigned first = (pad + 5 - 32 % 5) % 5 + 10;
        const std::string scrambled = Scrambled(text, {first, 40, 41, 42, 43});
        EXPECT_EQ(scrambled.size(), text.size() + pad + 1) << pad;
        for (unsigned char c : scrambled)
            EXPECT_TRUE(c >= 32 && c <= 127) << pad;
        EXPECT_EQ(Unscrambled(scrambled), text) << pad;
    }
    std::string printable;
    for (int c = 32; c < 127; ++c)
        printable.push_back(static_cast<char>(c));
    EXPECT_EQ(Unscrambled(Scrambled(printable, {3, 1, 2, 3})), printable);
    EXPECT_NE(Unscrambled(Scrambled(text, {3}), kScrambleKeyDefault), text) << "the key matters";

    EXPECT_EQ(Unscrambled(""), "");
    // One byte whose pad count (its value mod 5) is not below its length: no text fits.
    EXPECT_EQ(Unscrambled("$"), "");
    EXPECT_EQ(Unscrambled(std::string(1, 'A' + 3)), "");
}

class DocStreamQdexTest : public DocStreamTest {
protected:
    DocStreamQdexTest() { SetKey(kTestKey); }
    std::string Block(const std::string& text) { return T("QDEX>") + T(text) + Header(23) + "0\n"; }
    std::string Entry(const char* key, const std::string& value, unsigned pad = 2) {
        return key + Scrambled(value, {pad + 8, 70, 71, 72, 73}) + "\r\n";
    }
};

TEST_F(DocStreamQdexTest, TheConnectionBlockGivesItsValuesAndLeavesNoTrace) {
    const std::string password = "Pw-4711-topsecret";
    CZovEdizDoc doc;
    DocumentProbe probe(doc);
    ASSERT_EQ(ReadCode(doc, Block(Entry("servername=", "db01") + Entry("password=", password, 4) +
                                  Entry("username=", "alice", 0))),
              0);
    LUMCString user, pass, server;
    doc.GetQdexInfo(&user, &pass, &server);
    EXPECT_EQ(user.bytes(), "alice");
    EXPECT_EQ(pass.bytes(), password);
    EXPECT_EQ(server.bytes(), "db01");
    EXPECT_EQ(doc.GetIsQdexInfo(), 1);

    // A block without "username=" is refused and changes nothing.
    EXPECT_EQ(ReadCode(doc, Block(Entry("password=", "other") + Entry("servername=", "db02"))), 76);
    doc.GetQdexInfo(&user, &pass, &server);
    EXPECT_EQ(pass.bytes(), password);
    EXPECT_EQ(server.bytes(), "db01");

    // A stream without a block keeps the values of the last one.
    ASSERT_EQ(ReadCode(doc, Header(23) + "0\n"), 0);
    doc.GetQdexInfo(&user, &pass, &server);
    EXPECT_EQ(user.bytes(), "alice");

    // A block must be followed by "KEST>".
    EXPECT_EQ(ReadCode(doc, T("QDEX>") +
                                T(Entry("username=", "u") + Entry("password=", "p") + Entry("servername=", "s")) +
                                T("KEST") + "23\n"),
              76);

    for (const char* file : {"api.tsv", "LumcD_.log"})
        EXPECT_EQ(qv::testing::ReadFile(dir_.Path(file)).find(password), std::string::npos) << file;
}

// At most 133 bytes of a value are taken, up to its line end or the end of the text.
TEST_F(DocStreamQdexTest, LongValuesAreCutBeforeTheyAreUnscrambled) {
    const std::string value(140, 'v');
    CZovEdizDoc doc;
    ASSERT_EQ(ReadCode(doc, Block("username=" + value + "\npassword=" + Scrambled("p", {3}) +
                                  "\rservername=" + Scrambled("db", {3}))),
              0);
    LUMCString user, pass, server;
    doc.GetQdexInfo(&user, &pass, &server);
    EXPECT_EQ(user.bytes(), Unscrambled(value.substr(0, 133)));
    EXPECT_EQ(server.bytes(), "db");
}

// Without a setting of 31 printable characters the built-in key stands.
TEST_F(DocStreamTest, TheKeyIsTheInstallationsSetting) {
    EXPECT_EQ(ScrambleKey(), kScrambleKeyDefault);
    SetKey("too short");
    EXPECT_EQ(ScrambleKey(), kScrambleKeyDefault);
    SetKey(kTestKey);
    EXPECT_EQ(ScrambleKey(), kTestKey);
    CZovEdizDoc doc;
    std::string in = "bob", out(10, '\0'), back(10, '\0');
    doc.CVCrypt(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<unsigned char*>(in.data()), 0);
    doc.CVCrypt(reinterpret_cast<unsigned char*>(back.data()), reinterpret_cast<unsigned char*>(out.data()), 1);
    EXPECT_STREQ(back.c_str(), "bob");
    EXPECT_EQ(Unscrambled(out.c_str()), "bob");
    EXPECT_EQ(doc.LoadQdexFile("/no/such/file"), 1);
}

// Below 18 the total-label flag of a two-master point's entry follows its display type.
TEST_F(DocStreamTest, OldStreamsGetTheirTotalLabelsCorrected) {
    for (const auto& [version, expected] : std::vector<std::pair<unsigned short, int>>{{17, 0}, {18, 1}}) {
        FixtureDocument f;
        f.Row(11, "REGION", {{1, "Region code", 1}, {2, "Region name", 2}}, 3);
        f.Row(12, "SHOP", {{3, "Shop", 1}});
        f.Save(Path(), version);
        CZovEdizDoc read;
        LoadFixture(read, Path());
        CorrectTotalLabels(read, DocumentProbe(read).StreamVersion());
        CQDEPRowListNew* rows = read.GetActiveDocument()->GetLayoutObject()->GetRowList();
        ASSERT_EQ(rows->GetCount(), 3);
        std::vector<int> flags;
        for (int i = 0; i < 3; ++i) {
            CQDELDisprayColObjectNew* entry = nullptr;
            rows->GetObjectA(i, &entry);
            flags.push_back(entry->GetIsDispTotalLabel());
        }
        EXPECT_EQ(flags, (std::vector<int>{expected, 1, 1})) << version;
    }
}

// A whole document reads back into itself: saving what was read gives the same bytes.
TEST_F(DocStreamTest, AWholeDocumentReadsBackIntoItself) {
    FixtureDocument f;
    FixturePoint* region = f.Row(11, "REGION", {{1, "Region code", 1}, {2, "Region name", 2}}, 3);
    f.Route(region, "DREXWDB.R4001", "R4001->REGION");
    FixtureTimePoint* month = f.ColumnTimePoint(72, "SALES_DATE", {{1, "Month", 2}});
    f.Route(month, "DREXWDB.R4001", "R4001->SALES_DATE");
    f.ClosingDate(month, "DREXWDB.R4001");
    f.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001");
    CQDELDataDetailObjectNew* amount = f.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    CQDELDataDetailObjectNew* twice = f.Data("TWICE", "", "");
    twice->SetAsExpObject();
    twice->AddUseDataObjects(amount);
    twice->AddUseDataObjects(amount);
    f.Document().AddDocument();
    f.Pin();
    const std::string bytes = f.Save(Path());

    FixtureDocument second;
    LoadFixture(second.Document(), Path());
    ASSERT_EQ(second.Document().GetDocumentPageNumber(), 2);
    EXPECT_EQ(second.Layout().GetRowList()->GetCount(), 2);
    EXPECT_EQ(second.Layout().GetColumnList()->GetCount(), 1);
    EXPECT_EQ(second.Layout().GetCondList()->GetCount(), 1);
    ASSERT_EQ(second.Layout().GetDataList()->GetCount(), 2);
    CQDELDataDetailObjectNew *readAmount = nullptr, *readTwice = nullptr;
    second.Layout().GetDataList()->GetObjectA(0, &readAmount);
    second.Layout().GetDataList()->GetObjectA(1, &readTwice);
    ASSERT_EQ(readTwice->GetSizeUseDataObjects(), 2) << "the calculated item is linked as it is read";
    EXPECT_EQ(readTwice->GetAtUseDataObjects(0), readAmount);
    EXPECT_EQ(readTwice->GetAtUseDataObjects(1), readAmount);
    EXPECT_EQ(second.Save(Path()), bytes);
}

// ---- The committed fixtures of tests/data/qde (qdegen.py, an encoder of its own) ------------------------

// The fixture document of qdegen.py, built through our classes.
void BuildQdegenDocument(FixtureDocument& f) {
    FixturePoint* region = f.Row(11, "REGION", {{1, "Region code", 1}, {2, "Region name", 2}}, 3);
    f.Route(region, "DREXWDB.R4001", "R4001->REGION");
    FixtureTimePoint* month = f.ColumnTimePoint(72, "SALES_DATE", {{1, "Month", 2}});
    f.Route(month, "DREXWDB.R4001", "R4001->SALES_DATE");
    f.ClosingDate(month, "DREXWDB.R4001");
    f.Data("AMOUNT", "DREXWDB.R4001", "DREXWDB.R4001");
    f.ConditionItem("QTY", "DREXWDB.R4001", "DREXWDB.R4001");
}

// In the current version when none is chosen, and in every version the writer takes.
TEST_F(DocStreamTest, TheWriterAndTheFixtureEncoderAgreeByteForByte) {
    FixtureDocument f;
    BuildQdegenDocument(f);
    EXPECT_EQ(f.Save(Path()), qv::testing::ReadFile(QdeFixture("doc_v23.qde")));
    for (unsigned short version : {13, 17, 21, 22, 23}) {
        FixtureDocument g;
        BuildQdegenDocument(g);
        EXPECT_EQ(g.Save(Path(), version),
                  qv::testing::ReadFile(QdeFixture("doc_v" + std::to_string(version) + ".qde")))
            << version;
    }
}

// Each committed version reads back into the fixture document, every link restored.
TEST_F(DocStreamTest, EveryCommittedVersionReadsBack) {
    for (const char* name :
         {"doc_v12.qde", "doc_v13.qde", "doc_v17.qde", "doc_v21.qde", "doc_v22.qde", "doc_v23.qde"}) {
        CZovEdizDoc doc;
        ASSERT_NO_THROW(LoadFixture(doc, QdeFixture(name))) << name;
        CQDEPLayoutNew* layout = doc.GetActiveDocument()->GetLayoutObject();
        ASSERT_EQ(layout->GetRowList()->GetCount(), 2) << name;
        ASSERT_EQ(layout->GetColumnList()->GetCount(), 1) << name;
        ASSERT_EQ(layout->GetDataList()->GetCount(), 1) << name;
        ASSERT_EQ(layout->GetCondList()->GetCount(), 1) << name;
        for (int i = 0; i < 2; ++i) {
            CQDELDisprayColObjectNew* entry = nullptr;
            layout->GetRowList()->GetObjectA(i, &entry);
            LUMCArray<void*, void*> columns;
            entry->GetAdmitOb()->GetDispray(&columns, 0);
            EXPECT_EQ(columns.GetSize(), 2) << name;
            EXPECT_EQ(columns[i], entry) << name;
        }
        CQDELDisprayColObjectNew* month = nullptr;
        layout->GetColumnList()->GetObjectA(0, &month);
        EXPECT_TRUE(month->IsKindOf(LUMCString("CQDELDisplayTimeObjectNew"))) << name;
        EXPECT_TRUE(month->GetAdmitOb()->IsKindOf(LUMCString("CQDELTimePointObjectNew"))) << name;
        LUMCArray<void*, void*> leaves;
        layout->GetCondList()->GetAndOrListObject()->GetAllAndOrObjectData(&leaves);
        ASSERT_EQ(leaves.GetSize(), 1) << name;
        CZovedizObject* target = nullptr;
        static_cast<CQDEOANDORObjectDataNew*>(leaves[0])->GetTargetObject(&target);
        EXPECT_EQ(target, layout->GetCondList()->GetDetailArray()->GetAt(0)) << name;
        EXPECT_EQ(layout->GetLoadCatalogVersion(), std::stoi(std::string(name).substr(5, 2))) << name;
    }
}

TEST_F(DocStreamTest, TheCommittedDamagedStreamsAreRefused) {
    struct Case {
        const char* name;
        int code; // -1: the stream's own failure
    } cases[] = {
        {"broken_truncated.qde", 0},      {"broken_wrong_tag.qde", 76},        {"broken_wrong_version.qde", 76},
        {"broken_unknown_class.qde", 76}, {"broken_no_control_point.qde", 76}, {"broken_oversized_count.qde", 0},
    };
    for (const Case& c : cases) {
        CZovEdizDoc doc;
        const int code = ReadCode(doc, qv::testing::ReadFile(QdeFixture(c.name)));
        if (c.code != 0)
            EXPECT_EQ(code, c.code) << c.name;
        else
            EXPECT_TRUE(code == -1 || code == 76) << c.name << ": a failure of the stream, not " << code;
        EXPECT_EQ(doc.GetDocumentPageNumber(), 0) << c.name;
    }
}

TEST_F(DocStreamQdexTest, TheCommittedConnectionBlockReads) {
    CZovEdizDoc doc;
    ASSERT_EQ(ReadCode(doc, qv::testing::ReadFile(QdeFixture("qdex.qde"))), 0);
    LUMCString user, pass, server;
    doc.GetQdexInfo(&user, &pass, &server);
    EXPECT_EQ(user.bytes(), "alice");
    EXPECT_EQ(pass.bytes(), "Qdex-Test-Password");
    EXPECT_EQ(server.bytes(), "db01.example");
}

} // namespace
} // namespace lum_document::testing
