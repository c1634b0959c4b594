// Merge of registered expressions, reverse-Polish conversion and judging on hand-made hit arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "selsrc/selFormula.h"
#include "selsrc/selIntegrateLogic.h"
#include "selsrc/selKeyword.h"
#include "selsrc/selRunTestSupport.h"
#include "selsrc/selSkipChar.h"
#include "selsrc/selWorkMem.h"

namespace {

using qeva::testing::TestContext;

// Registers parsed expressions and builds the judging table with its per-run arrays.
class JudgeFixture {
public:
    // The order matters: the separators are set before parsing, the merge walks the registered
    // set, the Polish lists are made from the merged formulas, and the arrays come last, when the
    // totals of the table are known.
    explicit JudgeFixture(const std::vector<std::string>& expressions) {
        options_.inFileType = SEL_INPUT_XML;
        selSetSeparateCharacter(SEL_INPUT_XML, &options_.separate, nullptr, 1, &t.ctx);
        for (const std::string& e : expressions) {
            auto* q = new SelQuery;
            EXPECT_EQ(selEnterKeywords(q, e.c_str(), &options_, &set, &t.ctx), 0) << e << t.trace();
            selRegisterQuery(&set, q);
        }
        EXPECT_EQ(selIntegrateLogicFormula(&set, &work.judge, &t.ctx), 0);
        EXPECT_EQ(selEnterFormulas(&work.judge, &t.ctx), 0);
        EXPECT_EQ(selAllocateWorkMemory(&work, &t.ctx), 0);
    }
    ~JudgeFixture() {
        selFreeWorkMemory(&work, &t.ctx);
        selResetQuerySet(&set);
    }

    // Number of the merged condition that is the term with text `text`.
    int32_t Term(const std::string& text) const {
        for (const SelCondition& c : work.judge.merged.conditions) {
            if (c.kind == SEL_REC_TERM && !c.term.items.empty() && c.term.items[0].text == text) return c.number;
        }
        // Condition numbers start above 0, so a text that is not found leads to the unused entry
        // 0. Only the first item of a term is compared, and the first match wins.
        return 0;
    }
    // Sets every path condition and the given terms as hit, clears results, judges all.
    bool Judge(int query, const std::vector<std::string>& termsHit) {
        for (SelCondCounter& c : work.counters) c.hit = 0;
        for (uint32_t& r : work.results) r = 0;
        for (const SelCondition& c : work.judge.merged.conditions) {
            if (c.kind == SEL_REC_PATH) work.counters[static_cast<size_t>(c.number)].hit = 1;
        }
        // Every expression has its own copy of a term: all terms with the text hit.
        for (const SelCondition& c : work.judge.merged.conditions) {
            if (c.kind != SEL_REC_TERM || c.term.items.empty()) continue;
            for (const std::string& term : termsHit) {
                if (c.term.items[0].text == term) work.counters[static_cast<size_t>(c.number)].hit = 1;
            }
        }
        EXPECT_EQ(selJudgeAll(&work.judge, work.counters.data(), work.results.data(), &t.ctx), 0);
        // Queries count from 1 and slots from 0. The root may be the formula of an earlier
        // expression written alike, so the result is read through mergedRoot and not through the
        // query's position.
        return work.results[static_cast<size_t>(set.slots[query - 1]->mergedRoot)] != 0;
    }
    int Paths() const {
        int n = 0;
        for (const SelCondition& c : work.judge.merged.conditions) n += c.kind == SEL_REC_PATH;
        return n;
    }

    TestContext t;
    SelQuerySet set;
    SelWork work;

private:
    SelOptions options_{};
};

// The first pair merges to one path and two terms, three conditions in all, with one formula per
// expression. In the second pair the /b inside the braces is not joined with /a/b, so two path
// conditions remain, while the dictionary still holds each name once.
TEST(SelJudge, PathsAreSharedOutsideFilters) {
    JudgeFixture shared({"/a = 'x'", "/a = 'y'"});
    EXPECT_EQ(shared.Paths(), 1);
    EXPECT_EQ(shared.work.judge.merged.conditions.size(), 3U);
    EXPECT_EQ(shared.set.slots[0]->mergedRoot, 1);
    EXPECT_EQ(shared.set.slots[1]->mergedRoot, 2);
    JudgeFixture filtered({"/a/b = 'x'", "/a{/b = 'y'}"});
    EXPECT_EQ(filtered.Paths(), 2);
    EXPECT_EQ(filtered.work.judge.dict.nextIndex, 3);  // "a", "b"
    EXPECT_EQ(filtered.work.judge.merged.filterPaths[0].number, filtered.set.slots[1]->mergedRoot);
}

// Terms and formulas written alike are merged into their first copy; the numbering keeps every
// copy's place, so the tables have the sizes of a merge that shares nothing. Not with a filter.
TEST(SelJudge, TermsAndFormulasWrittenAlikeAreJudgedOnce) {
    auto terms = [](const JudgeFixture& f, const std::string& text) {
        int n = 0;
        for (const SelCondition& c : f.work.judge.merged.conditions)
            n += c.kind == SEL_REC_TERM && !c.term.items.empty() && c.term.items[0].text == text;
        return n;
    };
    const std::vector<std::string> expressions = {
        "/a = 'x' AND /b = 'y'", "/a = 'x' AND /b = 'y'", "/a = 'x' AND /b = 'z'", "/b = 'x'", "/a == 'x'", "/a = 'x'"};
    JudgeFixture f(expressions);
    // The text x stands in six terms. Four are /a = 'x' and become one, which leaves it beside /b
    // = 'x' and /a == 'x': a different path or operator keeps a term apart.
    EXPECT_EQ(terms(f, "x"), 3); // /a = 'x', /b = 'x', /a == 'x'
    EXPECT_EQ(terms(f, "y"), 1);
    const int32_t first = f.set.slots[0]->mergedRoot;
    EXPECT_EQ(f.set.slots[1]->mergedRoot, first);
    // The third expression shares its first term with the others, but its second operand is
    // another condition, so its formula has another signature.
    EXPECT_NE(f.set.slots[2]->mergedRoot, first);
    EXPECT_NE(f.set.slots[5]->mergedRoot, f.set.slots[4]->mergedRoot);
    // Only the constructor runs with the switch on, which is enough to build a table without
    // sharing. The Judge calls below run with it off for both fixtures.
    selJudgePlainly(true);
    JudgeFixture plain(expressions);
    selJudgePlainly(false);
    EXPECT_EQ(terms(plain, "x"), 6);
    EXPECT_EQ(f.work.judge.conditionTotal, plain.work.judge.conditionTotal);
    EXPECT_EQ(f.work.judge.formulaTotal, plain.work.judge.formulaTotal);
    struct Case {
        int query;
        std::vector<std::string> hits;
        bool holds;
    };
    // Queries 2 and 6 have no term of their own left in the shared table, so these cases show that
    // their roots lead to conditions that do get hit.
    const Case cases[] = {{2, {"x", "y"}, true},  {2, {"x", "z"}, false}, {3, {"x", "z"}, true},
                          {3, {"x", "y"}, false}, {6, {"x"}, true},       {6, {"y"}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.Judge(c.query, c.hits), c.holds) << c.query;
        EXPECT_EQ(plain.Judge(c.query, c.hits), c.holds) << c.query;
    }
    // The filter in the first expression stops sharing for the other two as well, although they
    // have none: three separate terms and two different roots.
    JudgeFixture filtered({"/r{/a = 'x'}", "/a = 'x'", "/a = 'x'"});
    EXPECT_EQ(terms(filtered, "x"), 3);
    EXPECT_NE(filtered.set.slots[1]->mergedRoot, filtered.set.slots[2]->mergedRoot);
}

TEST(SelJudge, ReferencesAndNegation) {
    JudgeFixture f({"/b = 'z'", "%1 OR /a = 'x'", "~(%1)"});
    struct Case {
        std::vector<std::string> hits;
        bool second;
        bool third;
    };
    // With only x hit, %1 is false, so the second expression holds through its own term and the
    // third through the NOT. With only z hit, the second holds through the reference alone.
    const Case cases[] = {{{}, false, true}, {{"z"}, true, false}, {{"x"}, true, true}, {{"x", "z"}, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.Judge(2, c.hits), c.second);
        EXPECT_EQ(f.Judge(3, c.hits), c.third);
    }
}

TEST(SelJudge, ShortCutsGiveFullEvaluationResults) {
    JudgeFixture f({"/a = 'x' AND /b = 'y' AND /c = 'z'", "/a = 'x' OR /b = 'y' OR /c = 'z'",
                    "/a = 'x' AND (/b = 'y' OR /c != 'z')"});
    // Roots count from 1 and andOr from 0, hence the -1.
    EXPECT_EQ(f.work.judge.andOr[static_cast<size_t>(f.set.slots[0]->mergedRoot - 1)], SEL_ANDOR_AND);
    EXPECT_EQ(f.work.judge.andOr[static_cast<size_t>(f.set.slots[1]->mergedRoot - 1)], SEL_ANDOR_OR);
    // Each bit of mask marks one term as hit, so the eight values cover every combination. Mask 5
    // hits x and z: the AND fails without y, the OR holds, and the third fails because y is
    // missing and z was found.
    for (int mask = 0; mask < 8; ++mask) {
        bool x = mask & 1, y = mask & 2, z = mask & 4;
        std::vector<std::string> hits;
        if (x) hits.push_back("x");
        if (y) hits.push_back("y");
        if (z) hits.push_back("z");
        EXPECT_EQ(f.Judge(1, hits), x && y && z) << mask;
        EXPECT_EQ(f.Judge(2, hits), x || y || z) << mask;
        // The z term is marked as hit when its text is found, also for the != form; the expected
        // !z shows that the negation is applied after the hit word is read.
        EXPECT_EQ(f.Judge(3, hits), x && (y || !z)) << mask;
    }
}

// Conditions joined from left to right are folded; other shapes (NOT, a formula operand, an
// operator after two operands) take the stack. Both give the value of the Polish list.
TEST(SelJudge, FoldedAndStackedFormulasAgree) {
    // The expressions only serve to get a table and arrays of sufficient size. The Polish list of
    // formula 1 is replaced by hand in each case below.
    JudgeFixture f({"/a = 'x'", "/b = 'y'"});
    const SelFormulaItem c1{SEL_ITEM_CONDITION, 1}, c2{SEL_ITEM_CONDITION, 2}, c3{SEL_ITEM_CONDITION, 3};
    // none is an operand with condition number 0; the case that uses it expects it to add nothing
    // to the OR.
    const SelFormulaItem n{SEL_ITEM_NOT, 0}, a{SEL_ITEM_AND, 0}, o{SEL_ITEM_OR, 0}, none{SEL_ITEM_CONDITION, 0};
    struct Case {
        std::vector<SelFormulaItem> polish;
        bool (*value)(bool, bool, bool);
    };
    const Case cases[] = {
        {{c1}, [](bool x, bool, bool) { return x; }},
        {{c1, c2, a, c3, a}, [](bool x, bool y, bool z) { return x && y && z; }},
        {{c1, c2, o, c3, o}, [](bool x, bool y, bool z) { return x || y || z; }},
        {{c1, c2, a, c3, o}, [](bool x, bool y, bool z) { return (x && y) || z; }},
        {{c1, c2, o, c3, a}, [](bool x, bool y, bool z) { return (x || y) && z; }},
        {{c1, c2, o, none, o}, [](bool x, bool y, bool) { return x || y; }},
        {{c1, c2, c3, a, o}, [](bool x, bool y, bool z) { return x || (y && z); }},
        {{c1, n, c3, o}, [](bool x, bool, bool z) { return !x || z; }},
        {{c1, c2, o, n}, [](bool x, bool y, bool) { return !(x || y); }},
    };
    // Numbers 1 to 3 are used as indexes and entry 0 is unused, so at least four counters must
    // exist.
    ASSERT_GE(f.work.counters.size(), 4U);
    SelFormula& formula = f.work.judge.polish[0];
    for (const Case& c : cases) {
        formula.items = c.polish;
        formula.items.push_back({SEL_ITEM_END, 0});
        formula.items.push_back({SEL_ITEM_TERMINATOR, 0});
        // The flag has to fit the list put in by hand. MIXED claims nothing about its operators,
        // while a flag left from the old formula could pick a short cut that does not apply.
        f.work.judge.andOr[0] = SEL_ANDOR_MIXED;
        for (int mask = 0; mask < 8; ++mask) {
            const bool x = mask & 1, y = mask & 2, z = mask & 4;
            // A hit word of 2 checks that anything non-zero counts as a hit and that the result is
            // still exactly 1.
            f.work.counters[1].hit = x ? 2 : 0;
            f.work.counters[2].hit = y ? 1 : 0;
            f.work.counters[3].hit = z ? 1 : 0;
            // A stale value that is neither 0 nor 1, so a result that was not written, or was
            // taken as already judged, shows up.
            f.work.results[1] = 7;
            ASSERT_EQ(selJudgeOne(&f.work.judge, 1, f.work.counters.data(), f.work.results.data(), &f.t.ctx), 0);
            EXPECT_EQ(f.work.results[1], c.value(x, y, z) ? 1U : 0U) << &c - cases << " " << mask;
        }
    }
}

std::vector<SelFormulaItem> Polish(const std::vector<SelFormulaItem>& infix) {
    SelFormula in{infix};
    in.items.push_back({SEL_ITEM_END, 0});
    in.items.push_back({SEL_ITEM_TERMINATOR, 0});
    SelFormula out;
    const char* why = nullptr;
    EXPECT_EQ(selConvertToPolish(in, &out, &why), 0) << (why ? why : "");
    // Drops the end item and the terminator that the conversion adds, so the expected lists need
    // only operands and operators.
    out.items.resize(out.items.size() - 2);
    return out.items;
}

bool Same(const std::vector<SelFormulaItem>& a, const std::vector<SelFormulaItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
    }
    return true;
}

TEST(SelJudge, PolishConversion) {
    const SelFormulaItem c1{SEL_ITEM_CONDITION, 1}, c2{SEL_ITEM_CONDITION, 2}, c3{SEL_ITEM_CONDITION, 3};
    const SelFormulaItem n{SEL_ITEM_NOT, 0}, a{SEL_ITEM_AND, 0}, o{SEL_ITEM_OR, 0};
    const SelFormulaItem op{SEL_ITEM_OPEN, 0}, cl{SEL_ITEM_CLOSE, 0};
    struct Case {
        std::vector<SelFormulaItem> infix;
        std::vector<SelFormulaItem> polish;
    };
    // An even run of NOTs vanishes and an odd one leaves a single NOT behind its operand. In c1 OR
    // c2 AND c3 the AND comes out before the OR because it binds tighter, while equal operators
    // join from the left: c1 OR c2 OR c3 gives c1 c2 o c3 o, not c1 c2 c3 o o.
    const Case cases[] = {
        {{n, n, c1}, {c1}},
        {{n, n, n, c1}, {c1, n}},
        {{c1, o, c2, a, c3}, {c1, c2, c3, a, o}},
        {{c1, a, c2, o, c3}, {c1, c2, a, c3, o}},
        {{op, c1, o, c2, cl, a, n, c3}, {c1, c2, o, c3, n, a}},
        {{n, op, c1, o, c2, cl}, {c1, c2, o, n}},
        {{c1, o, c2, o, c3}, {c1, c2, o, c3, o}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Same(Polish(c.infix), c.polish));
    }
    // 30000 nested groups convert without deep recursion.
    std::vector<SelFormulaItem> deep(30000, op);
    deep.push_back(c1);
    deep.insert(deep.end(), 30000, cl);
    deep.push_back(o);
    deep.push_back(c2);
    // Groups only steer the order and leave no item behind, so 60003 infix items shrink to three.
    EXPECT_TRUE(Same(Polish(deep), {c1, c2, o}));
    // Malformed input.
    for (const std::vector<SelFormulaItem>& bad : {std::vector<SelFormulaItem>{c1, c2}, {op, c1}, {a, c1}, {c1, cl}}) {
        // The four lists are two operands with no operator, a group never closed, an AND with no
        // left operand, and a close with no open.
        SelFormula in{bad};
        in.items.push_back({SEL_ITEM_END, 0});
        SelFormula out;
        const char* why = nullptr;
        EXPECT_EQ(selConvertToPolish(in, &out, &why), -1);
    }
}

// The conversion test feeds items directly; here the same depth also passes through the parser,
// the merge and the judging. One hit on y must carry the OR, and path hits alone must not.
TEST(SelJudge, DeeplyGroupedExpressionRunsThrough) {
    std::string text = std::string(30000, '(') + "/a = 'x'" + std::string(30000, ')') + " OR /b = 'y'";
    JudgeFixture f({text});
    EXPECT_TRUE(f.Judge(1, {"y"}));
    EXPECT_FALSE(f.Judge(1, {}));
}

TEST(SelJudge, WrongStackDepthIsAnInternalError) {
    JudgeFixture f({"/a = 'x'"});
    SelFormula& bad = f.work.judge.polish[0];
    // Two operands and no operator leave two values on the stack where one is expected. The
    // judging has to report this as an internal error and not pick one of them.
    bad.items = {{SEL_ITEM_CONDITION, 1}, {SEL_ITEM_CONDITION, 2}, {SEL_ITEM_END, 0}, {SEL_ITEM_TERMINATOR, 0}};
    f.work.judge.andOr[0] = SEL_ANDOR_MIXED;
    EXPECT_EQ(selJudgeAll(&f.work.judge, f.work.counters.data(), f.work.results.data(), &f.t.ctx), -1);
    EXPECT_EQ(f.t.id(), 3005);
    EXPECT_NE(f.t.trace().find("Possibly caused by Program BUG"), std::string::npos);
}

TEST(SelJudge, FilterIsJudgedPerElement) {
    JudgeFixture f({"/r{/a = 'x' AND /b = 'y'}"});
    ASSERT_EQ(f.work.judge.filters.size(), 1U);
    const int32_t root = f.set.slots[0]->mergedRoot;
    // The filter is the whole expression here, so its formula, last in the filter's list, is also
    // the root.
    EXPECT_EQ(f.work.judge.filters[0].formulas.back(), root);
    // Plays one element: marks the paths and the given terms, then judges the filter, which clears
    // the hit words again. The results are left alone, so a match in one element lasts until the
    // record ends.
    auto element = [&](const std::vector<std::string>& terms) {
        for (const SelCondition& c : f.work.judge.merged.conditions) {
            if (c.kind == SEL_REC_PATH) f.work.counters[static_cast<size_t>(c.number)].hit = 1;
        }
        for (const std::string& term : terms) f.work.counters[static_cast<size_t>(f.Term(term))].hit = 1;
        EXPECT_EQ(selJudgeFilter(&f.work.judge, 0, f.work.counters.data(), f.work.results.data(), &f.t.ctx), 0);
    };
    auto record = [&](const std::vector<std::vector<std::string>>& elements) {
        // Hits and results are cleared once per record, before its first element. Clearing the
        // results between elements would lose an earlier match.
        for (SelCondCounter& c : f.work.counters) c.hit = 0;
        for (uint32_t& r : f.work.results) r = 0;
        for (const auto& e : elements) element(e);
        for (const SelCondCounter& c : f.work.counters) EXPECT_EQ(c.hit, 0);  // cleared per element
        EXPECT_EQ(selJudgeAll(&f.work.judge, f.work.counters.data(), f.work.results.data(), &f.t.ctx), 0);
        return f.work.results[static_cast<size_t>(root)] != 0;
    };
    EXPECT_TRUE(record({{"x", "y"}}));
    // x and y hit in different elements must not add up to a match; they would if the hit words
    // survived from one element to the next.
    EXPECT_FALSE(record({{"x"}, {"y"}}));
    // The match in the second element has to outlast the empty third one and the final
    // selJudgeAll.
    EXPECT_TRUE(record({{"x"}, {"x", "y"}, {}}));
}

// XML records judged one after the other, with expressions written alike, sharing terms, nested
// conjunctions, NOT and references, or disjunctions of conjunctions alone (some written again
// far from their first), give the bytes and counts of the plain judging. Values repeat
// over records so that hits last and fall together.
TEST(SelJudge, XmlRecordsJudgedTogetherHoldWhatThePlainJudgingHolds) {
    // A fixed seed gives the same records in each run, so a failure can be repeated.
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&seed](uint32_t n) {
        // The product wraps modulo 2^64, which is well defined for unsigned values. The upper bits
        // are used because the low bits of such a generator repeat after short periods.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(seed >> 33) % n;
    };
    std::string xml = "<?xml version=\"1.0\"?>\n";
    uint32_t host = 0, size = 0, word = 0;
    for (int r = 0; r < 800; ++r) {
        if (next(3) == 0)
            host = next(3);
        // Sizes run from 8 to 13 and so fall on both sides of the limits in the queries: 8 meets <
        // 9, 9 meets neither < 9 nor >= 10, and only 10 meets both >= 10 and <= 10.
        if (next(2) == 0)
            size = 8 + next(6);
        if (next(2) == 0)
            word = next(4);
        static const char* kWords[] = {"disk full", "cpu hot", "disk ok", "net down"};
        xml += "<r><host>h" + std::to_string(host) + "</host><size>" + std::to_string(size) + "</size><msg>" +
               kWords[word] + "</msg></r>\n";
    }
    // The second set is disjunctions of conjunctions alone, judged from each record's hits directly.
    const std::vector<std::string> sets[] = {
        {
            "/r/host == 'h1' AND /r/size >= 10",
            "/r/host == 'h1' AND /r/size >= 10",
            "/r/host == 'h1' AND /r/size >= 10 AND /r/msg = 'disk'",
            "/r/msg = 'disk' OR /r/size < 9",
            "/r/msg = 'disk' AND /r/msg != 'full'",
            "%1 AND %4",
            "~(%3) AND /r/msg = 'disk'",
            "/r/size >= 10 AND /r/size <= 10",
            "%2 OR %8",
            "/r/host == 'h1' AND /r/size >= 10",
        },
        {
            "/r/msg = 'disk'",
            "/r/host == 'h1' AND /r/size >= 10",
            "/r/host == 'h1' AND /r/size >= 10",
            "/r/host == 'h1' AND /r/size >= 10 AND /r/msg = 'disk'",
            "/r/size >= 10 AND /r/size <= 10",
            "/r/msg = 'full' AND /r/msg = 'disk'",
            "%2 AND /r/msg = 'ok'",
            "/r/msg = 'net' OR /r/host == 'h2' OR %5",
            "(/r/host == 'h0' AND /r/msg = 'cpu') OR (/r/size < 9 AND /r/msg = 'disk')",
            "/r/msg = 'disk'",                   // as the first, far from it
            "/r/host == 'h1' AND /r/size >= 10", // as the second and third
        },
    };
    for (const std::vector<std::string>& queries : sets) {
        std::vector<std::string> outs[2];
        std::vector<int64_t> hits[2];
        // Index 0 holds the run with sharing and short cuts, index 1 the plain run. Each gets a
        // harness of its own over the same input, so nothing carries over between them.
        for (int plain = 0; plain < 2; ++plain) {
            selJudgePlainly(plain == 1);
            sel::testing::RunHarness h(SEL_INPUT_XML);
            for (const std::string& q : queries)
                h.Add(q, 2);
            const int rc = h.Run({h.Input("in.xml", xml)});
            // Switched back before the ASSERT below, which leaves the test on failure and would
            // otherwise keep plain judging on for later tests.
            selJudgePlainly(false);
            ASSERT_EQ(rc, 0) << h.t.trace();
            for (size_t i = 0; i < queries.size(); ++i) {
                // Out counts the queries from 1, Hits from 0.
                outs[plain].push_back(h.Out(i + 1));
                hits[plain].push_back(h.Hits(i));
            }
        }
        for (size_t i = 0; i < queries.size(); ++i) {
            EXPECT_EQ(outs[0][i], outs[1][i]) << queries[i];
            EXPECT_EQ(hits[0][i], hits[1][i]) << queries[i];
            // Two empty outputs would also compare equal, so each query must hit at least once for
            // the comparison to mean something.
            EXPECT_GT(hits[1][i], 0) << queries[i];
        }
    }
}

}  // namespace
