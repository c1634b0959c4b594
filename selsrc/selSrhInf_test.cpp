/*
 * Builds search objects from real query expressions and checks the automata, label table and
 * offset heads that come out. RunFixture carries each expression list through keyword entry,
 * formula integration and pool set-up; a test then calls the XML or CSV builder on the result.
 * Expected node indexes are looked up in the judge table's dictionary, so the tests do not depend
 * on the order in which names were entered.
 */
#include "selsrc/selSrhInf.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selFormula.h"
#include "selsrc/selKeyword.h"
#include "selsrc/selReserv.h"
#include "selsrc/selSkipChar.h"

namespace {

using qeva::testing::TestContext;

// Gives a test everything the builders take as input, leaving objects empty for the builder to
// fill. The steps depend on each other: separators are set before expressions are entered, and
// every query is registered before the formulas are integrated. ASSERT macros cannot be used in a
// constructor, so a failed step is recorded and construction goes on.
struct RunFixture {
    RunFixture(int type, const std::vector<std::string>& expressions, int32_t poolKiB = 100, int32_t fixed = 0) {
        options.inFileType = type;
        selSetSeparateCharacter(type, &options.separate, nullptr, 1, &t.ctx);
        c.options = &options;
        for (const std::string& e : expressions) {
            auto* q = new SelQuery;
            EXPECT_EQ(selEnterKeywords(q, e.c_str(), &options, &set, &t.ctx), 0) << e << t.trace();
            selRegisterQuery(&set, q);
        }
        EXPECT_EQ(selIntegrateLogicFormula(&set, &judge, &t.ctx), 0);
        EXPECT_EQ(selMemReservInit(&pool, poolKiB, fixed, &t.ctx), 0);
    }
    ~RunFixture() {
        selMemReservFree(&pool);
        selResetQuerySet(&set);
    }
    TestContext t;
    SelOptions options{};
    SelObjContext c;
    SelQuerySet set;
    SelJudgeTable judge;
    QevaMemReserv* pool = nullptr;
    SelSearchObjects objects;
};

TEST(SelSrhInf, XmlObjectsAndAutomata) {
    // One expression for each route: a keyword, a numeric comparison, a filter and a trailing
    // any-element step.
    RunFixture f(SEL_INPUT_XML, {"/r/msg = 'disk'", "/r/size > 10", "/r{/msg = 'x'}", "/r/* = 'y'"});
    ASSERT_EQ(selXMLSrhInf(&f.judge, f.c, f.pool, &f.objects, &f.t.ctx), 0) << f.t.trace();
    int32_t r = selTagLookup(&f.judge.dict, "r");
    int32_t msg = selTagLookup(&f.judge.dict, "msg");
    int32_t size = selTagLookup(&f.judge.dict, "size");
    const SelKrmState* s = f.objects.karama.root->next[r]->next[msg];
    ASSERT_NE(s->output, nullptr);
    EXPECT_EQ(s->output->keywordMask, 0x00FF); // searched by the plain automaton
    const SelKrmState* sz = f.objects.karama.root->next[r]->next[size];
    // The state can carry several outputs, the path's own among them, so the list is searched for
    // the comparison instead of relying on its order.
    bool comparison = false;
    for (const SelPathOutput* o = sz->output; o != nullptr; o = o->next) {
        if (o->compareKind == 2 && o->opCode == SEL_OP_GT && std::string(o->constant[0], 2) == "10")
            comparison = true;
    }
    EXPECT_TRUE(comparison);
    EXPECT_EQ(f.objects.scopeConditions.size(), 1U); // "/r/*"
    // The braces in the third expression make /r a filter path, whose output sits on the state of
    // r itself.
    bool filterOutput = false;
    for (const SelPathOutput* o = f.objects.karama.root->next[r]->output; o != nullptr; o = o->next) {
        filterOutput |= o->type == SEL_PATH_KEPT;
    }
    EXPECT_TRUE(filterOutput);
    int hits = 0;
    // Of the keywords disk, x and y only the first occurs in the text; the 10 of the second
    // expression became a comparison constant.
    for (const SelReached& x : selSigmaRun(&f.objects.plain, f.objects.plain.start, "a disk")) {
        hits += x.kind == SEL_OUT_KEYWORD;
    }
    EXPECT_EQ(hits, 1);
    std::vector<int> tags;
    for (const SelReached& x : selSigmaRun(&f.objects.tag, f.objects.tag.root, "<msg>")) {
        if (x.kind == SEL_OUT_TAG)
            tags.push_back(x.number);
    }
    EXPECT_EQ(tags, std::vector<int>{msg});
    EXPECT_GT(selSearchObjectBytes(&f.objects), 4 * 1096);
}

TEST(SelSrhInf, CsvLabelMaster) {
    RunFixture f(SEL_INPUT_CSV, {"$Result != 'F'", "$_ = 'error'", "$Size >= 3"});
    ASSERT_EQ(selCSVSrhInf(&f.judge, f.c, f.pool, &f.objects, &f.t.ctx), 0) << f.t.trace();
    int32_t result = selTagLookup(&f.judge.dict, "Result");
    int32_t size = selTagLookup(&f.judge.dict, "Size");
    ASSERT_GT(result, 0);
    EXPECT_EQ(f.objects.labels[0].outputs.size(), 1U); // "$_"
    EXPECT_EQ(f.objects.labels[static_cast<size_t>(result)].outputs.size(), 1U);
    // The path condition reaches the label first and >= 3 adds the comparison after it. The != on
    // text above is no ordering, so that label has the path output alone.
    ASSERT_EQ(f.objects.labels[static_cast<size_t>(size)].outputs.size(), 2U); // path and comparison
    EXPECT_EQ(f.objects.labels[static_cast<size_t>(size)].outputs[1].compareKind, 2);
}

TEST(SelSrhInf, ThousandExpressionsBuildBothAutomata) {
    std::vector<std::string> xml;
    std::vector<std::string> csv;
    for (int i = 0; i < 1000; ++i) {
        // The remainder by 50 makes 1000 expressions share 50 names, so each path takes 20
        // keywords. For i = 51 the text is /r/e1 = 'k51(a|b)' OR /r/n > 51.
        xml.push_back("/r/e" + std::to_string(i % 50) + " = 'k" + std::to_string(i) + "(a|b)' OR /r/n > " +
                      std::to_string(i));
        csv.push_back("$c" + std::to_string(i % 50) + " = '\\<w" + std::to_string(i) + "\\>' AND $_ != 'z'");
    }
    RunFixture x(SEL_INPUT_XML, xml);
    EXPECT_EQ(selXMLSrhInf(&x.judge, x.c, x.pool, &x.objects, &x.t.ctx), 0);
    EXPECT_EQ(selEnterFormulas(&x.judge, &x.t.ctx), 0);
    RunFixture v(SEL_INPUT_CSV, csv);
    EXPECT_EQ(selCSVSrhInf(&v.judge, v.c, v.pool, &v.objects, &v.t.ctx), 0);
}

TEST(SelSrhInf, IntervalSpaceOfMultiPartKeywords) {
    RunFixture f(SEL_INPUT_XML, {"/r/a = 'x.*y' OR /r/b = 'z'", "/r/c = 'p.*q.*s'", "/r/c = 'u,4C,v'"});
    ASSERT_EQ(selXMLSrhInf(&f.judge, f.c, f.pool, &f.objects, &f.t.ctx), 0) << f.t.trace();
    std::vector<int32_t> partCounts;
    for (const SelWildSpace& w : f.objects.wildSpace) {
        ASSERT_GE(w.pathNumber, 0);
        EXPECT_EQ(f.judge.merged.conditions[static_cast<size_t>(w.pathNumber)].kind, SEL_REC_PATH);
        for (const SelWildKeyword& k : w.keywords) {
            partCounts.push_back(k.partCount);
            ASSERT_NE(k.heads, nullptr);
            for (int32_t i = 0; i < k.partCount * k.levelCount; ++i) {
                // The OR of the three fields is zero only when each of them is zero.
                EXPECT_EQ(k.heads[i].count | k.heads[i].state | k.heads[i].offsets, 0);
            }
        }
    }
    EXPECT_EQ(partCounts, (std::vector<int32_t>{2, 3, 2})); // the one-part 'z' needs none
    std::set<int32_t> paths;
    for (const SelWildSpace& w : f.objects.wildSpace)
        paths.insert(w.pathNumber);
    // A set drops duplicates, so equal sizes mean that no path number has two entries.
    EXPECT_EQ(paths.size(), f.objects.wildSpace.size()); // one entry per path number
}

TEST(SelSrhInf, IntervalSpaceShortageIsAMemoryError) {
    std::vector<std::string> many;
    // Each pattern has three parts and so needs three 12-byte heads. At most 28 such blocks of 36
    // bytes fit in 1024 bytes.
    for (int i = 0; i < 200; ++i)
        many.push_back("$c = 'a" + std::to_string(i) + ".*b.*c'");
    RunFixture f(SEL_INPUT_CSV, many, 1, 1); // one fixed block of 1 KiB: 200 x 36 bytes do not fit
    EXPECT_EQ(selCSVSrhInf(&f.judge, f.c, f.pool, &f.objects, &f.t.ctx), -3);
    EXPECT_EQ(f.t.id(), 3000);
    // This text is what selSetWildSpace traces when its reservation fails, which ties the error
    // code to the offset heads.
    EXPECT_NE(f.t.trace().find("selMemReserv error"), std::string::npos);
}

} // namespace
