// Tests of the group and aggregation expressions: the group definition, the work-item list, the
// formula set's slots and the XML tag-name and path tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anasrc/ttlFormulaInfo.h"
#include "qevasrc/qevaTestContext.h"

namespace {

using qeva::testing::TestContext;

constexpr int kCsv = ANALYZE_IN_CSV;
constexpr int kXml = ANALYZE_IN_XML;

// Gives the first message argument when it is numeric, as the item number of 05111 is. For 05112
// the first argument is the engine name, so the result is -999.
int ArgWord(const TestContext& t) {
    return t.ctx.current->args[0].kind == 0 ? t.ctx.current->args[0].word1 : -999;
}

// One run of both expressions, with what the message context holds afterwards.
struct ExprRun {
    int rc = 0;
    int id = 0;
    int arg = 0;
    std::string trace;
    AnalyzeFormulaInfo* info = nullptr;
    QevaRpnFormulaSet* set = nullptr;

    ExprRun(int inputType, const char* g, const char* r, int32_t code = 0) {
        // The message context lives only as long as this constructor, so the id, the argument and
        // the trace are copied into members before it ends.
        TestContext t("", "analyze");
        AnalyzeContext context{};
        context.inputType = inputType;
        context.charCode = code;
        rc = iAnalyzeFormula(&set, &context, g, r, &info, &t.ctx);
        id = t.id();
        arg = ArgWord(t);
        trace = t.trace();
    }
    ~ExprRun() {
        qevaFreeRpnFormula(&set);
        // This releases what info holds but not the structure itself, hence the separate free
        // after it. The same call serves an AnalyzeFormulaInfo on the stack further down.
        iFreeFormulaInfo(info);
        std::free(info);
    }
    // A copy would hold the same set and info pointers, and both destructors would release them.
    ExprRun(const ExprRun&) = delete;
    ExprRun& operator=(const ExprRun&) = delete;
    // Usable only after rc was 0: a refused expression leaves info null. The tests therefore
    // assert rc before they call group(), label() or ref().
    const GroupDef& group() const { return *info->group; }
    std::string label(int i) const {
        // Labels and references are stored as a pointer and a length into a longer text, so the
        // length must bound the copy.
        return std::string(group().items[i].label, static_cast<size_t>(group().items[i].labelLength));
    }
    std::string ref(int i) const {
        return std::string(group().items[i].ref, static_cast<size_t>(group().items[i].refLength));
    }
};

// Group expressions that are accepted, and what they define.
TEST(GroupExpression, AcceptedForms) {
    // The values in the rows follow this field order. In function, 0 is a plain reference, 1 is
    // rlen and 2 is val. The row for "rlen($a,3) L" thus expects argument 3, its flag set, and key
    // length 2 * 3 = 6.
    struct Item {
        int function, argument, argumentFlag, desc, subtotal, keyLength;
        const char* ref;
        const char* label;
    };
    struct Case {
        int input;
        const char* g;
        int grandTotal;
        std::vector<Item> items;
    } cases[] = {
        {kCsv, "}$a}", 1, {{0, 0, 0, 0, 0, 20, "a", ""}}},
        {kCsv, "$a},$b", 0, {{0, 0, 0, 0, 1, 20, "a", ""}, {0, 0, 0, 0, 0, 20, "b", ""}}},
        {kCsv, "val($a)", 0, {{2, 0, 0, 0, 0, 16, "a", ""}}},
        {kCsv, "val($a,-2)", 0, {{2, -2, 1, 0, 0, 16, "a", ""}}},
        {kCsv, "val( $a , +18 )", 0, {{2, 18, 1, 0, 0, 16, "a", ""}}},
        {kCsv, "rlen($a,3) L", 0, {{1, 3, 1, 0, 0, 6, "a", "L"}}},
        {kCsv, "rlen($a,128)", 0, {{1, 128, 1, 0, 0, 256, "a", ""}}},
        {kCsv, "$a DESC", 0, {{0, 0, 0, 1, 0, 20, "a", ""}}},
        {kCsv, "$a DESCENDING", 0, {{0, 0, 0, 0, 0, 20, "a", "DESCENDING"}}},
        {kCsv, "$a sumx", 0, {{0, 0, 0, 0, 0, 20, "a", "sumx"}}},
        {kCsv, "  $a  lab  DESC  } , $b", 0, {{0, 0, 0, 1, 1, 20, "a", "lab"}, {0, 0, 0, 0, 0, 20, "b", ""}}},
        {kXml, "/r/a/text() A DESC", 0, {{0, 0, 0, 1, 0, 20, "/r/a/text()", "A"}}},
        {kXml,
         "rlen(/r/a/text(),2) A},/r/b/text() B",
         0,
         {{1, 2, 1, 0, 1, 4, "/r/a/text()", "A"}, {0, 0, 0, 0, 0, 20, "/r/b/text()", "B"}}},
    };
    for (const Case& c : cases) {
        // count() refers to no item, so the aggregation side adds no path and the column numbers
        // checked below come from the group expression alone.
        ExprRun run(c.input, c.g, c.input == kXml ? "count() N" : "count()");
        // Must stop the test here, since group() would go through a null info after a refusal.
        ASSERT_EQ(run.rc, 0) << c.g << "\n" << run.trace;
        EXPECT_EQ(run.group().grandTotal, c.grandTotal) << c.g;
        ASSERT_EQ(run.group().count, static_cast<int>(c.items.size())) << c.g;
        for (size_t i = 0; i < c.items.size(); ++i) {
            const GroupItemDef& d = run.group().items[i];
            const Item& e = c.items[i];
            EXPECT_EQ(d.function, e.function) << c.g << " item " << i;
            EXPECT_EQ(d.argument, e.argument) << c.g << " item " << i;
            EXPECT_EQ(d.argumentFlag, e.argumentFlag) << c.g << " item " << i;
            EXPECT_EQ(d.desc, e.desc) << c.g << " item " << i;
            EXPECT_EQ(d.subtotal, e.subtotal) << c.g << " item " << i;
            EXPECT_EQ(d.keyLength, e.keyLength) << c.g << " item " << i;
            EXPECT_EQ(run.ref(static_cast<int>(i)), e.ref) << c.g << " item " << i;
            EXPECT_EQ(run.label(static_cast<int>(i)), e.label) << c.g << " item " << i;
            // XML items get path ids in order of first appearance, and the paths within each row
            // differ, so item i has column i. A CSV item still has the -1 it was given at the
            // start of parsing.
            EXPECT_EQ(d.column, c.input == kXml ? static_cast<int>(i) : -1) << c.g;
        }
    }
}

// Refused group expressions: message, one-based item number and the trace text.
TEST(GroupExpression, RefusedForms) {
    // item is the one-based number in message 05111. The 05112 rows carry -999 because that
    // message has no item number. trace is a fragment that must occur somewhere in the trace, so
    // some rows give only the start of the full text.
    struct Case {
        int input;
        const char* g;
        int id;
        int item;
        const char* trace;
    } cases[] = {
        {kCsv, "rlength($a,3)", 5111, 1, "there is no '('"},
        {kCsv, "$a,val($a,19)", 5111, 2,
         "Specification of an argument is outside the range"},
        {kCsv, "rlen($a,0)", 5111, 1,
         "Specification of an argument is outside the range"},
        {kCsv, "rlen($a,129)", 5111, 1, "Restriction of character length was exceeded"},
        {kCsv, "rlen($a)", 5111, 1, "The number of an argument is wrong"},
        {kCsv, "val()", 5111, 1, "The number of an argument is wrong"},
        {kCsv, "rlen($a,x)", 5111, 1, "Not found digit character"},
        {kCsv, "rlen($a,99999999999)", 5111, 1, "Overflow or underflow"},
        {kCsv, "rlen(,3)", 5111, 1,
         "An error is in specification of an argument"},
        {kCsv, "rlen($a,$b)", 5111, 1, "An item name cannot be written except the 1st parameter"},
        {kCsv, "$a DESC x", 5111, 1,
         "An error is in the specification form of a group type"},
        {kCsv, "$a,$b,sum($c)", 5111, 3,
         "An error is in the specification form of a group type"},
        {kCsv, "$a DESC DESC", 5111, 1, "'DESC' cannot be written twice"},
        {kCsv, "$a}}", 5111, 1,
         "'}' specification cannot be performed after subtotal"},
        {kCsv, "$a} DESC", 5111, 1,
         "'DESC' specification cannot be performed after subtotal"},
        {kCsv, "$a $b", 5111, 1, "necessary to write '$' to the head of an item"},
        {kCsv, "$a rlen($b,2)", 5111, 1, "necessary to write 'rlen' and 'val' to the head of an item"},
        {kCsv, "$a,,$b", 5111, 2, "necessary to write an item name or a text type before ','"},
        {kCsv, "$a,", 5111, 2, "necessary to write an item name or a text type before '\\0'"},
        {kCsv, "}}$a", 5111, 1, "necessary to write an item name or a text type before '}'"},
        {kCsv, "DESC", 5111, 1, "necessary to write an item name or a text type before 'DESC'"},
        {kCsv, "$", 5111, 1, "An item name is indispensable"},
        {kCsv, "/r/a/text()", 5111, 1,
         "A text type cannot be written at the time of CSV file specification"},
        {kCsv, "$a\"b", 5111, 1, "Prohibition charactor"},
        {kCsv, "$a x\"y", 5111, 1, "Prohibition charactor"},
        {kCsv, "$a x<y", 5111, 1, "Prohibition charactor"},
        {kCsv, "$a,$b,$c,$d,$e,$f,$g,$h,$i", 5112, -999, "over"},
        {kCsv, "$a,$b,$c,$d,$e,$f,$g,$h,", 5112, -999, "over"},
        {kXml, "$a B", 5111, 1,
         "An item name cannot be written at the time of XML file specification"},
        {kXml, "/r/a/text() DESC", 5111, 1, "At the time of an XML file, a Label is indispensable"},
        {kXml, "/r/a/text()", 5111, 1, "no label name"},
        {kXml, "/r/a/text() A,/r//text() B", 5111, 2, "can not write '//'"},
        {kXml, "/r/*/text() A", 5111, 1, "can not write '/*/'"},
        {kXml, "/r/a A", 5111, 1, "There is a character which cannot be described to a text type"},
        {kXml, "/r/a/b() A", 5111, 1, "necessary to write 'text()'"},
        {kXml, "/text() A", 5111, 1, "necessary to write a item or 'text()'"},
        {kXml, "rlen(/r/a/text(),/r/b/text()) A", 5111, 1, "A text type cannot be written except the 1st"},
        {kXml, "/r/a/text() A /r/b/text()", 5111, 1, "necessary to write '/' to the head of an item"},
    };
    for (const Case& c : cases) {
        ExprRun run(c.input, c.g, c.input == kXml ? "count() N" : "count()");
        // Range, overflow and character errors all come back as this one code, so only the trace
        // shows which check refused the text.
        EXPECT_EQ(run.rc, ANALYZE_ERR_GCONDITION) << c.g;
        EXPECT_EQ(run.info, nullptr) << c.g;
        EXPECT_EQ(run.set, nullptr) << c.g;
        EXPECT_EQ(run.id, c.id) << c.g;
        // Skips the 05112 rows, whose first argument is not an item number.
        if (c.item > 0) {
            EXPECT_EQ(run.arg, c.item) << c.g;
        }
        EXPECT_NE(run.trace.find(c.trace), std::string::npos) << c.g << "\n" << run.trace;
    }
}

// A multi-byte character may stand in a label but not where a token is expected; a character cut
// by the end of the text is refused.
TEST(GroupExpression, MultiByteCharacters) {
    // The second byte, 0x41, is also the ASCII letter A; the pair has to be kept together as one
    // character of the label.
    const std::string label = "$a \x83\x41"; // Shift-JIS katakana
    // The last argument selects the character code. With 1 the byte 0x83 starts a two-byte
    // character; the other tests leave the code at 0.
    ExprRun ok(kCsv, label.c_str(), "count()", 1);
    ASSERT_EQ(ok.rc, 0) << ok.trace;
    EXPECT_EQ(ok.label(0), "\x83\x41");
    // The same character at the start of an item is no token, because NextToken() refuses anything
    // longer than one byte.
    ExprRun lead(kCsv, "\x83\x41", "count()", 1);
    EXPECT_EQ(lead.rc, ANALYZE_ERR_GCONDITION);
    EXPECT_EQ(lead.id, 5111);
    // Here the lead byte is the last byte of the text, so the name run fails before a name is
    // stored.
    ExprRun cut(kCsv, "$a\x83", "count()", 1);
    EXPECT_EQ(cut.rc, ANALYZE_ERR_GCONDITION);
    EXPECT_NE(cut.trace.find("cannot be described to an item name"), std::string::npos) << cut.trace;
}

// What one work item should hold. The kinds used in the rows are 0 plain reference, 1 rlen, 2 val,
// 3 avg, 4 max, 5 min, 6 sum, 7 count() and 8 count of an item. itemNumber is the position in the
// list.
struct Expected {
    int kind;
    const char* name; // nullptr for count()
    int itemNumber;
};

void ExpectItems(const ExprRun& run, const std::vector<Expected>& want, const char* r) {
    ASSERT_EQ(run.rc, 0) << r << "\n" << run.trace;
    const ExistingInfo& e = *run.info->existing;
    ASSERT_EQ(e.count, static_cast<int>(want.size())) << r;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(e.items[i].kind, want[i].kind) << r << " " << i;
        EXPECT_EQ(e.items[i].itemNumber, want[i].itemNumber) << r << " " << i;
        // EXPECT_STREQ would also accept two null pointers, but the split keeps the count() case
        // explicit.
        if (want[i].name == nullptr) {
            EXPECT_EQ(e.items[i].name, nullptr) << r;
        } else {
            EXPECT_STREQ(e.items[i].name, want[i].name) << r;
        }
    }
}

// Work items are shared by name and kind; the formula set reads them through its slots.
TEST(AggregationExpression, WorkItems) {
    // An entry is shared only if name and kind both match: "sum($a),sum($a)" gives one entry,
    // while "sum($a),max($a)" gives two although the item is the same.
    struct Case {
        const char* r;
        std::vector<Expected> items;
    } cases[] = {
        {"sum($a),sum($a)", {{6, "a", 0}}},
        {"sum($a),max($a)", {{6, "a", 0}, {4, "a", 1}}},
        {"count(),count()", {{7, nullptr, 0}}},
        {"count($a)", {{8, "a", 0}}},
        {"$a,rlen($a,2),val($a),avg($b),min($b),count($b),count()",
         {{0, "a", 0}, {1, "a", 1}, {2, "a", 2}, {3, "b", 3}, {5, "b", 4}, {8, "b", 5}, {7, nullptr, 6}}},
    };
    for (const Case& c : cases) {
        ExprRun run(kCsv, "$g", c.r);
        ExpectItems(run, c.items, c.r);
        EXPECT_EQ(run.info->lineSize, 2 + std::strlen(c.r) + 16384) << c.r;
        ASSERT_NE(run.set, nullptr);
    }
    // The two sums read one slot, the max another.
    ExprRun run(kCsv, "$g", "sum($a)+sum($a),max($a)");
    ASSERT_EQ(run.rc, 0) << run.trace;
    ASSERT_EQ(run.set->itemCount, 2);
    // The stored formula is in reverse Polish order, so the operands of the addition come first:
    // tokens 0 and 1 are the two sums, and both must refer to slot 0.
    const int32_t* sum = run.set->items[0].tokens;
    EXPECT_EQ(sum[0], 0);
    EXPECT_EQ(sum[1], 0);
    // max($a) is the second work item, so the second formula starts with slot 1.
    EXPECT_EQ(run.set->items[1].tokens[0], 1);
}

// The list grows past its first ten entries, keeping every entry.
TEST(AggregationExpression, ListGrows) {
    std::string r;
    std::vector<Expected> want;
    static const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    // Twelve different names leave nothing to share, so twelve entries are needed and the list
    // must grow while it is being filled. The comma is put before each sum but the first.
    for (int i = 0; i < 12; ++i) {
        r += std::string(i ? "," : "") + "sum($" + names[i] + ")";
        want.push_back({6, names[i], i});
    }
    ExprRun run(kCsv, "$g", r.c_str());
    ExpectItems(run, want, r.c_str());
    // Twelve entries no longer fit in ten, and the capacity after growing is 20.
    EXPECT_EQ(run.info->existing->capacity, 20);
}

// Refused aggregation expressions: the message names the failing aggregation item.
TEST(AggregationExpression, RefusedForms) {
    // arg is the message's first argument, which in the 5113 rows is the one-based number of the
    // failing aggregation item. In "sum($a),1+,$b" the second item lacks an operand, so 2 is
    // expected.
    struct Case {
        int input;
        const char* r;
        int id;
        int arg;
        const char* step; // the step that refused it
    } cases[] = {
        {kCsv, "sum($a),sum($a", 5113, 2, "qevaParShiftState"},
        {kCsv, "sum($a),1+,$b", 5113, 2, "qevaParShiftState"},
        {kCsv, "99999999999999999999999", 5117, 8, "qevaParShiftState"},
        {kCsv, "$a,$b,sum($c)/0", 5113, 3, "qevaReversePolishFormula"},
        {kCsv, "$a,rlen($a)", 5113, 2, "qevaParShiftState"},
        {kXml, "count() N,sum(/r//text()) S", 5113, 2, ""},
    };
    for (const Case& c : cases) {
        // The group expression is a valid one for the input type, so a refusal can come only from
        // the aggregation side.
        ExprRun run(c.input, c.input == kXml ? "/r/g/text() G" : "$g", c.r);
        EXPECT_EQ(run.rc, ANALYZE_ERR_RCONDITION) << c.r << "\n" << run.trace;
        EXPECT_EQ(run.info, nullptr) << c.r;
        EXPECT_EQ(run.set, nullptr) << c.r;
        EXPECT_EQ(run.id, c.id) << c.r;
        EXPECT_EQ(run.arg, c.arg) << c.r;
        EXPECT_NE(run.trace.find(std::string(c.step)), std::string::npos) << c.r << "\n" << run.trace;
    }
}

// Lists that the parser never makes still fail cleanly: an rlen without its length, and a
// reference under a token of no known kind.
TEST(AggregationExpression, ContradictoryParseLists) {
    // Each row overwrites the rlen token of a list that was parsed correctly. The first keeps the
    // kind but clears the length flag; the second keeps the flag but gives a kind that refers to
    // no item.
    struct Case {
        int32_t kind;
        int32_t digitsFlag;
        int rc;
        int id;
    } cases[] = {
        {QEVA_TK_RLEN, 0, -4, 5113},
        {QEVA_TK_TRUNCATE, 1, -1, 3005},
    };
    for (const Case& c : cases) {
        TestContext t("", "analyze");
        QevaParseInfo parse{};
        // The parse itself must succeed, because the token to be altered is looked up in its
        // result.
        ASSERT_EQ(qevaParShiftState(QEVA_EXPR_AGGREGATION, QEVA_INPUT_CSV, 0, &parse, "$a,rlen($a,2)", &t.ctx), 0);
        QevaParseToken* token = nullptr;
        // rlen stands in the second aggregation item, hence formulas[1]. Its position among the
        // tokens is searched for, not assumed.
        for (int32_t k = 0; k < parse.formulas[1].tokenCount; ++k) {
            if (parse.formulas[1].tokens[k].kind == QEVA_TK_RLEN) {
                token = &parse.formulas[1].tokens[k];
            }
        }
        ASSERT_NE(token, nullptr);
        token->kind = c.kind;
        token->digitsFlag = c.digitsFlag;
        AnalyzeFormulaInfo info{};
        ExistingInfo* existing = nullptr;
        EXPECT_EQ(ttlMakeExistingInfo(&parse, kCsv, 0, &info, &existing, &t.ctx), c.rc);
        // No partly built list may be handed out on failure.
        EXPECT_EQ(existing, nullptr);
        EXPECT_EQ(t.id(), c.id);
        // Only 5113 carries an item number; the altered token belongs to item 2.
        if (c.id == 5113) {
            EXPECT_EQ(ArgWord(t), 2);
        }
        // The parse list still belongs to the test after the failed call. info is on the stack, so
        // only its contents are released.
        qevaFreeParseInfo(&parse);
        iFreeFormulaInfo(&info);
    }
}

// Tag names and paths of both expressions share one table: a tag name has one id, an equal path
// one path id.
TEST(XmlTables, SharedTagsAndPaths) {
    // Five references name three different paths: the first two aggregation items repeat the
    // group's paths, and only /s/a/text() is new.
    ExprRun run(kXml, "/r/a/text() A,/r/b/text() B", "sum(/r/a/text()) S,count(/r/b/text()) C,max(/s/a/text()) M");
    ASSERT_EQ(run.rc, 0) << run.trace;
    const AnalyzeFormulaInfo& info = *run.info;
    // Tags r=1, a=2, b=3, s=4; the counter sizes the scanner's automaton.
    EXPECT_EQ(info.tags.idCounter, 5);
    std::vector<std::string> order;
    // nextReg links the entries in the order they were registered, whichever hash chain they hang
    // on, so the walk gives r, a, b, s.
    for (const TagHashEntry* e = info.tags.first; e != nullptr; e = e->nextReg) {
        order.push_back(e->name);
        EXPECT_EQ(ttlSearchTagHashTbl(info.tags.heads[ttlTagHash(e->name, e->length)], e->name, e->length), e->id);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"r", "a", "b", "s"}));
    // 0 is the answer for an unknown name, which is why tag ids begin at 1.
    EXPECT_EQ(ttlSearchTagHashTbl(info.tags.heads[ttlTagHash("x", 1)], "x", 1), 0);
    ASSERT_EQ(info.paths.count, 3);
    // Each path is the list of its tag ids; the closing text() is not a step. /s/a/text() becomes
    // {4, 2} because it reuses the id of a from /r/a/text().
    const std::vector<std::vector<int32_t>> paths = {{1, 2}, {1, 3}, {4, 2}};
    for (int i = 0; i < 3; ++i) {
        const PathEntry& p = info.paths.entries[i];
        EXPECT_EQ(std::vector<int32_t>(p.tagIds, p.tagIds + p.stepCount), paths[static_cast<size_t>(i)]) << i;
    }
    const ExistingInfo& e = *info.existing;
    ASSERT_EQ(e.count, 3);
    // The column of a work item is its path id, so the first two items share columns 0 and 1 with
    // the group items.
    EXPECT_EQ(e.items[0].column, 0);
    EXPECT_EQ(e.items[1].column, 1);
    EXPECT_EQ(e.items[2].column, 2);
    EXPECT_STREQ(e.items[0].name, "/r/a/text()");
    EXPECT_EQ(run.group().items[1].column, 1);
}

// Names whose bytes sum alike share a chain and are still told apart.
TEST(XmlTables, HashChains) {
    // Both names sum to 97 + 98 = 195, so swapping the letters does not change the hash.
    EXPECT_EQ(ttlTagHash("ab", 2), ttlTagHash("ba", 2));
    ExprRun run(kXml, "/ab/ba/text() A", "count() N");
    ASSERT_EQ(run.rc, 0) << run.trace;
    const TagHashEntry* head = run.info->tags.heads[ttlTagHash("ab", 2)];
    // Both searches start from the same chain head, so finding ids 1 and 2 shows that the name
    // itself is compared and not just the hash.
    EXPECT_EQ(ttlSearchTagHashTbl(head, "ab", 2), 1);
    EXPECT_EQ(ttlSearchTagHashTbl(head, "ba", 2), 2);
}

} // namespace
