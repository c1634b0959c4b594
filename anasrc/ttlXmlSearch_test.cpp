// Tests of the XML input of the aggregation: records, values, defects, block boundaries and
// multi-byte characters.
#include "anasrc/ttlXmlSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "anasrc/xmorv_GetAnalyze.h"
#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"

namespace {

// One XML read of a real context; every record's group values are kept ("-" for no value).
class XmlRun {
public:
    // The context is made with line feed mode 1 and no log file. Character code and input type are
    // set by hand afterwards, so a test can pick the encoding without a full parameter set.
    explicit XmlRun(int32_t charCode = 0) {
        EXPECT_EQ(xmorv_AllocHandleAnalyze(&context_, 1, nullptr), 0);
        context_->charCode = charCode;
        context_->inputType = ANALYZE_IN_XML;
    }
    // The search goes first and the context last, because Read builds the search from the formula
    // info and the context. This also runs when Read stopped early, so each member may still be in
    // its initial null or zeroed state.
    ~XmlRun() {
        ttlWorkFreeToSearch(&search_);
        qevaFreeRpnFormula(&set_);
        if (info_ != nullptr) {
            iFreeFormulaInfo(info_);
            // iFreeFormulaInfo gets the structure while it still exists; the block itself is
            // released separately.
            std::free(info_);
        }
        xmorv_FreeHandleAnalyze(context_);
    }
    // A copy would hold the same raw pointers, and both destructors would free them.
    XmlRun(const XmlRun&) = delete;
    XmlRun& operator=(const XmlRun&) = delete;

    // Runs the whole chain on one file: check the input, analyze the formula, allocate the search,
    // read. The first non-zero code is returned and the later steps are left out, so a set-up
    // error shows up as the result of Read.
    int Read(const std::string& content, const char* g = "/r/a/text() A") {
        path_ = dir_.Path("in.xml");
        // Binary mode keeps bytes such as NUL and line feeds as given. The temporary stream closes
        // at the end of this statement, so the content is on disk before iCheckInfiles gets the
        // path.
        std::ofstream(path_, std::ios::binary) << content;
        QevaMsgContext* ctx = ttlGetMsgContext(context_);
        int rc = iCheckInfiles(ANALYZE_IN_XML, path_.c_str(), &context_->inFiles, context_);
        if (rc == 0)
            rc = iAnalyzeFormula(&set_, context_, g, "count() c", &info_, ctx);
        if (rc == 0)
            rc = ttlWorkAllocToSearch(&search_, context_, info_, ctx);
        if (rc != 0)
            return rc;
        // Drops what the set-up may have left, so that id() and text() tell of the read alone. The
        // table of cases expects id -1 after a read without error.
        QevaLibLo_ClearMessage(ctx, "test");
        // The object itself travels as the user pointer and comes back as the last argument of
        // Keep.
        XmlConsumer consumer{&XmlRun::Keep, this};
        return ttlXmlReadFile(&search_, &consumer, ctx);
    }
    int id() const { return context_->msg.current->id; }
    std::string text() const { return context_->msg.current->text; }
    const std::string& path() const { return path_; }

    std::vector<std::string> records; // group values joined by "|"
    std::vector<int> marks;           // of the first group item

private:
    // Called for a finished record. Values are taken in the order of the group items, through the
    // column each item names, not in document order. An element that is present but empty gives
    // "", an absent one "-", so the tests can tell <a/> from a missing path.
    static int Keep(XmlSearch* search, GroupKeyRecord* key, void* user) {
        auto* self = static_cast<XmlRun*>(user);
        std::string row;
        const GroupDef* group = self->info_->group;
        for (int32_t i = 0; i < group->count; ++i) {
            // The text is copied by its length, without relying on a terminating NUL.
            const XmlElementData& e = search->elements[group->items[i].column];
            row += (i ? "|" : "") + (e.present ? std::string(e.text, static_cast<size_t>(e.length)) : "-");
        }
        self->records.push_back(row);
        self->marks.push_back(key->entries[0].marks);
        return 0;
    }

    // Destroyed after the destructor's body has run, so the search is released before the
    // directory object goes.
    qv::testing::TempDir dir_;
    std::string path_;
    AnalyzeContext* context_ = nullptr;
    QevaRpnFormulaSet* set_ = nullptr;
    AnalyzeFormulaInfo* info_ = nullptr;
    XmlSearch search_{};
};

TEST(XmlInput, RecordsValuesAndDefects) {
    // The id is -1 where no message is expected. The records are those delivered before an error,
    // and inText is a part of the message, checked when not empty.
    struct Case {
        const char* name;
        int32_t charCode;
        std::string content;
        int rc;
        int id;
        std::vector<std::string> records;
        std::string inText;
    };
    // Positions count from 1 and name the token's last byte: in "<r><a>x]]>y" the tags take bytes
    // 1 to 6, x is 7 and "]]>" is 8 to 10, hence 10. The control byte after the same two tags is
    // at 7. The trail byte rows put "<", "&" and quotes behind lead bytes, where they have to come
    // out as text and not as markup.
    const Case cases[] = {
        {"dust before, between and after", 0, "junk <r><a>1</a></r> more <r><a>2</a></r>tail", 0, -1, {"1", "2"}, ""},
        {"empty file", 0, "", 0, -1, {}, ""},
        {"declaration and instructions",
         0,
         "<?xml version=\"1.0\"?>\n<r><a>1</a></r>\n<?pi x?><r><a>2</a></r>",
         0,
         -1,
         {"1", "2"},
         ""},
        {"predefined reference", 0, "<r><a>x&lt;y&amp;&quot;</a></r>", 0, -1, {"x<y&\""}, ""},
        {"numeric reference as written", 0, "<r><a>&#60;&unknown;</a></r>", 0, -1, {"&#60;&unknown;"}, ""},
        {"CDATA as written", 0, "<r><a>[<![CDATA[<b>&amp;]]>]</a></r>", 0, -1, {"[<b>&amp;]"}, ""},
        {"CDATA end in content",
         0,
         "<r><a>x]]>y</a></r>",
         -20,
         4009,
         {},
         "Record number = 1; Position in record = 10; Detected token = end of CDATA section; File type = XML."},
        {"<?> outside a record", 0, "<?>", -20, 4009, {}, "Detected token = greater than sign"},
        {"<?> inside a record", 0, "<r><?></r>", -20, 4009, {}, "Detected token = greater than sign"},
        {"end tag name not compared", 0, "<r><a>1</b></q>", 0, -1, {"1"}, ""},
        {"first value of a path", 0, "<r><a>1</a><a>2</a></r>", 0, -1, {"1"}, ""},
        {"< in an attribute", 0, "<r><a x=\"<\">1</a></r>", -20, 4009, {}, "Detected token = smaller than sign"},
        {"> in a quoted attribute", 0, "<r><a x=\">\" y='>'>1</a></r>", 0, -1, {"1"}, ""},
        {"end of file in a quoted attribute",
         0,
         "<r><a x=\"abc",
         -20,
         4001,
         {},
         "Record number = 1; Start position of the record = 1; Expected token = double quote; File type = XML."},
        {"end of file in a record", 0, "<r><a>1</a>", -20, 4001, {}, "Expected token = end tag"},
        {"end of file in a comment", 0, "<r><!-- x", -20, 4001, {}, "Expected token = end of comment"},
        {"control byte", 0, "<r><a>\x01</a></r>", -20, 4000, {}, "Position in record = 7;"},
        {"NUL byte", 0, std::string("<r><a>\0</a></r>", 14), -20, 4000, {}, ""},
        {"value ends at the first child", 0, "<r><a>1<b>2</b>3</a></r>", 0, -1, {"1"}, ""},
        {"path anchored at the record", 0, "<r><x><a>9</a></x><a>1</a></r>", 0, -1, {"1"}, ""},
        {"other record element", 0, "<q><a>9</a></q>", 0, -1, {"-"}, ""},
        {"attributes are no values", 0, "<r><a v='7'/></r>", 0, -1, {""}, ""},
        {"empty element", 0, "<r><a/></r>", 0, -1, {""}, ""},
        {"comment left out", 0, "<r><a>1<!--x-->2</a></r>", 0, -1, {"12"}, ""},
        {"longer tag name", 0, "<r><ab>5</ab><a>1</a></r>", 0, -1, {"1"}, ""},
        {"tag with attributes", 0, "<r><a\tk=\"v\"\n>3</a></r>", 0, -1, {"3"}, ""},
        {"end tag without start", 0, "<r></r></x>", -20, 4009, {"-"}, "Detected token = end tag"},
        {"second record numbered 2", 0, "<r><a>1</a></r><r><a>x]]></a></r>", -20, 4009, {"1"}, "Record number = 2;"},
        {"Shift-JIS trail bytes", 1, "<r><a>\x83<\x81&\x81\"</a></r>", 0, -1, {"\x83<\x81&\x81\""}, ""},
        {"UTF-8 trail bytes", 0, "<r><a>\xAC<\xE3<&\xF0<&\"</a></r>", 0, -1, {"\xAC<\xE3<&\xF0<&\""}, ""},
        {"multi-byte tag name", 0, "<r><\xE5\x90\x8D>v</\xE5\x90\x8D></r>", 0, -1, {"v"}, ""},
    };
    // Each case gets its own context and search, so nothing carries over from a failed read. The
    // checks are EXPECT, so one failing case does not hide the next ones.
    for (const Case& c : cases) {
        XmlRun run(c.charCode);
        // That case needs a path naming its own element; under the common path its record would
        // give "-".
        const char* g = std::string(c.name) == "multi-byte tag name" ? "/r/\xE5\x90\x8D/text() A" : "/r/a/text() A";
        EXPECT_EQ(run.Read(c.content, g), c.rc) << c.name << ": " << run.text();
        EXPECT_EQ(run.id(), c.id) << c.name << ": " << run.text();
        EXPECT_EQ(run.records, c.records) << c.name;
        if (!c.inText.empty()) {
            EXPECT_NE(run.text().find(c.inText), std::string::npos) << c.name << ": " << run.text();
        }
    }
}

// The plain value between two marked ones has to give 0, which shows that the marks of one record
// do not leak into the next.
TEST(XmlInput, Marks) {
    XmlRun run;
    ASSERT_EQ(run.Read("<r><a>x&lt;y</a></r><r><a>plain</a></r><r><a>q&quot;</a></r>"), 0) << run.text();
    EXPECT_EQ(run.marks, (std::vector<int>{2, 0, 3}));
}

// The first record has b before a and still gives "1|x", as the columns follow the path list. The
// second lacks b and gives "-", so the x of the first record must not survive.
TEST(XmlInput, TwoPaths) {
    XmlRun run;
    ASSERT_EQ(run.Read("<r><b>x</b><a>1</a></r><r><a>2</a></r>", "/r/a/text() A,/r/b/text() B"), 0) << run.text();
    EXPECT_EQ(run.records, (std::vector<std::string>{"1|x", "2|-"}));
}

// Each token placed across the end of the first block gives what it gives inside one block.
TEST(XmlInput, TokensAcrossBlocks) {
    struct Case {
        const char* name;
        std::string part; // placed after the filler, inside the record
        size_t token;     // offset of the token in `part`
        size_t length;
    };
    const Case cases[] = {
        {"comment", "<a>1<!--c-->2</a>", 4, 4}, {"CDATA end", "<a><![CDATA[v]]></a>", 13, 3},
        {"reference", "<a>x&amp;y</a>", 4, 5},  {"<? then >", "<?>", 0, 3},
        {"start tag", "<a>7</a>", 0, 3},
    };
    for (const Case& c : cases) {
        // Builds a record whose token starts at file offset tokenAt. For the comment case at 1000
        // the filler is 1000 - 6 - 4 - 4 = 986 bytes, so the part starts at 996 and its token at
        // 1000. The filler sits in <z>, which no path names.
        auto content = [&](size_t tokenAt) {
            const std::string head = "<r><z>";
            const std::string tail = "</z>";
            size_t filler = tokenAt - head.size() - tail.size() - c.token;
            return head + std::string(filler, 'y') + tail + c.part + "</r>";
        };
        XmlRun inside;
        int expectedRc = inside.Read(content(1000));
        // k is the number of token bytes left in the first block. At k equal to the length, the
        // token ends exactly with the block and what follows it opens the next one.
        for (size_t k = 1; k <= c.length; ++k) {
            XmlRun across;
            EXPECT_EQ(across.Read(content(XML_BLOCK_SIZE - k)), expectedRc) << c.name << " " << k;
            EXPECT_EQ(across.records, inside.records) << c.name << " " << k;
            EXPECT_EQ(across.id(), inside.id()) << c.name << " " << k;
        }
    }
    // Outside a record: "<" and "<?" as the last bytes of the first block.
    for (const std::string& start : {std::string("<r>"), std::string("<?p?><r>")}) {
        // The "<" is the last byte, so the scan cannot see what follows and leaves pending at 2.
        // The next block settles it: "r" makes it a tag, "?" leaves it to the instruction token.
        XmlRun run;
        ASSERT_EQ(run.Read(std::string(XML_BLOCK_SIZE - 1, 'd') + start + "<a>1</a></r>"), 0) << run.text();
        EXPECT_EQ(run.records, (std::vector<std::string>{"1"})) << start;
    }
    // Here "<?" ends the block with pending at 1, and the ">" at index 0 of the next block raises
    // the defect.
    XmlRun pi;
    EXPECT_EQ(pi.Read(std::string(XML_BLOCK_SIZE - 2, 'd') + "<?>"), -20);
    EXPECT_NE(pi.text().find("greater than sign"), std::string::npos) << pi.text();
}

// The limit counts the whole record, tags included: head and tail take 14 + 8 = 22 bytes and the
// filler the rest. Exactly XML_MAX_RECORD_BYTES passes, one byte more fails.
TEST(XmlInput, RecordSizeLimit) {
    for (int extra : {0, 1}) {
        const std::string head = "<r><a>1</a><z>";
        const std::string tail = "</z></r>";
        size_t filler = XML_MAX_RECORD_BYTES - head.size() - tail.size() + extra;
        XmlRun run;
        int rc = run.Read(head + std::string(filler, 'x') + tail);
        if (extra == 0) {
            EXPECT_EQ(rc, 0) << run.text();
            EXPECT_EQ(run.records, (std::vector<std::string>{"1"}));
        } else {
            EXPECT_EQ(rc, -22);
            EXPECT_EQ(run.id(), 4004);
            EXPECT_NE(run.text().find("Record number = 1; Start position of the record = 1; File type = XML."),
                      std::string::npos)
                << run.text();
        }
    }
}

} // namespace
