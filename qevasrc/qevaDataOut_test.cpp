/*
 * Runs the CSV and XML writers on small formula sets and compares the bytes that reach a real file
 * with the expected text. Formulas supplies the parsed items and Slots the operand values, while
 * Output holds the file, buffers, conversion context and evaluation stack that one run shares. A
 * test calls the writer, then Written() to get the text, then looks at firstError and firstItem,
 * since a failed item still leaves the writer's return code at 0. Other tests call the error-text
 * builder and the escaper directly, or write to a device that is always full.
 */
#include "qevasrc/qevaDataOut.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "qevasrc/qevaConvOut.h"
#include "qevasrc/qevaCalcTestSupport.h"
#include "qevasrc/qevaReturnCode.h"
#include "scoped_machine_root.h"

namespace {

using namespace qeva::testing;

// The fields initialise in the order they are declared, so dir must come before path and path
// before fd. Destruction runs the other way: the destructor body closes the file first, and the
// temporary directory goes last.
struct Output {
    qv::testing::TempDir dir;
    std::string path = dir.Path("out.csv");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QevaBuf* buf = qevaBufIni(4096);
    QevaBuf* err = qevaBufIni(64);
    QevaConvOut conv{};
    TestContext t;
    QevaItemDataList stack{};
    int32_t firstError = 0;
    int32_t firstItem = -1;
    // The conversion context is built in the body because it needs t.ctx for messages. errorString
    // stands for the QEVA_ERROR_STRING value; nullptr selects the "ERR(=...)" form.
    Output(int32_t kind, const char* errorString) {
        EXPECT_EQ(ttlBuildConvOut(&conv, kind, 0, errorString, &t.ctx), 0);
    }
    // Releases what the run allocated. The evaluation stack starts zeroed and is filled by the
    // writers, so it is freed here and not by them.
    ~Output() {
        close(fd);
        qevaBufFree(buf);
        qevaBufFree(err);
        ttlFreeConvOut(&conv);
        qevaFreeItemDataList(&stack);
    }
    // Hands the buffered rest to the file before reading it back. The expected lines are far
    // shorter than the 4096-byte buffer, so reading the file without this step could miss them.
    std::string Written() {
        EXPECT_EQ(qevaFinalWriteResultFile(fd, buf, &t.ctx), 0);
        return qv::testing::ReadFile(path);
    }
};

TEST(QevaDataOut, WritesCsvLineWithErrorTextAndXmlElements) {
    // Four items over five slots, the fifth being count(). The third averages no records and the
    // fourth computes 10 / 0, so one line covers a number, a text, an empty result and an error
    // text.
    const char* expr = "sum($a) total, $b, avg($c), sum($d)/count()";
    Formulas f(QEVA_EXPR_AGGREGATION, expr);
    // Builds new slots for each output kind. A written text is cached in its slot in its formatted
    // form, so slots reused from the CSV run could carry quotes into the XML run.
    auto values = [] {
        return std::vector<QevaItemData>{Fix("12.5"), Text("xy"), Fix("0", QEVA_IT_AVG_FIX, 0), Int(10), Int(0)};
    };
    {
        Output o(QEVA_OUT_CSV, nullptr);
        Slots slots(values());
        ASSERT_EQ(qevaCSVHeaderOut(o.fd, o.buf, f.set, 2, "\r\n", &o.t.ctx), 0);
        // Returns 0 although the last item fails: a division by zero becomes error text in its
        // field, and the line goes on.
        ASSERT_EQ(qevaCSVDataOut(o.fd, o.buf, f.set, 2, "\r\n", slots.v.data(), &o.stack, &o.conv, 1, &o.t.ctx, o.err,
                                 &o.firstError, &o.firstItem),
                  0);
        // The average over no records leaves nothing between its two commas, not even quotes, and
        // it does not count as the first error.
        EXPECT_EQ(o.Written(), "\"total\",\"b\",\"avg(c)\",\"sum(d)/count()\"\r\n"
                               "12.5,\"xy\",,\"ERR(=sum(10) / count(0))\"\r\n");
        EXPECT_EQ(o.firstError, -69);
        // Items count from 0, so 3 is the division.
        EXPECT_EQ(o.firstItem, 3);
        EXPECT_EQ(o.t.trace(), ""); // the failures leave no trace lines
    }
    {
        Output o(QEVA_OUT_XML, nullptr);
        Slots slots(values());
        ASSERT_EQ(qevaXMLDataOut(o.fd, o.buf, f.set, slots.v.data(), &o.stack, &o.conv, &o.t.ctx, o.err, &o.firstError,
                                 &o.firstItem),
                  0);
        // Labels that are no XML names are written encoded; valid ones as they are.
        EXPECT_EQ(o.Written(), "<total>12.5</total><b>xy</b><avg_x0028_c_x0029_></avg_x0028_c_x0029_>"
                               "<sum_x0028_d_x0029__x002F_count_x0028__x0029_>ERR(=sum(10) / count(0))"
                               "</sum_x0028_d_x0029__x002F_count_x0028__x0029_>");
        EXPECT_EQ(o.firstError, -69);
    }
}

// Each case evaluates one expression and compares the whole output and the first error code. The
// writer must return 0 in all of them, overflow and division by zero included.
TEST(QevaDataOut, FormatsValues) {
    struct Case {
        int32_t kind;
        const char* expr;
        // When true, both operands of the expression refer to slot 0, which lets the case check
        // the cached text.
        bool oneSlot;
        std::vector<QevaItemData> slots;
        const char* errorString;
        // CSV lines end with the line feed passed to the writer, while XML output has none after
        // its elements.
        const char* line;
        int32_t firstError;
    };
    std::vector<Case> cases;
    // The text carries the CSV escape flag and a count of 1, so its inner quote is doubled: x"y
    // becomes "x""y".
    cases.push_back({QEVA_OUT_CSV, "$a", false, {Text("x\"y", QEVA_TEXT_ESCAPE_CSV, 1)}, nullptr, "\"x\"\"y\"\n", 0});
    // The same text without the flag: quotes are still put around it, but the inner one stays
    // single.
    cases.push_back({QEVA_OUT_CSV, "$a", false, {Text("x\"y")}, nullptr, "\"x\"y\"\n", 0});
    cases.push_back(
        {QEVA_OUT_XML, "$a x", false, {Text("<&>", QEVA_TEXT_ESCAPE_XML, 3)}, nullptr, "<x>&lt;&amp;&gt;</x>", 0});
    // An empty text and a missing value differ in CSV: the first is written as a pair of quotes,
    // the second as nothing.
    cases.push_back({QEVA_OUT_CSV, "$a, sum($b)", false, {Text(""), Empty()}, nullptr, "\"\",\n", 0});
    // 10^18 has 19 integer digits, one more than the 18 that can be written, so the item gives
    // -68. The error text still shows the operand in full.
    cases.push_back({QEVA_OUT_CSV,
                     "sum($a) big",
                     false,
                     {Int(1000000000000000000)},
                     nullptr,
                     "\"ERR(=sum(1000000000000000000))\"\n",
                     -68});
    // The limit counts integer digits only: this value has 19 before the point, and the sign and
    // the fraction make no difference.
    cases.push_back({QEVA_OUT_CSV,
                     "sum($a) big",
                     false,
                     {Fix("-1000000000000000000.5")},
                     nullptr,
                     "\"ERR(=sum(-1000000000000000000.5))\"\n",
                     -68});
    // The sum, 1.8 * 10^19, is also beyond the 64-bit signed range of about 9.22 * 10^18. The
    // error text lists the operands, not a wrapped result.
    cases.push_back({QEVA_OUT_CSV,
                     "sum($a)+sum($b) x",
                     false,
                     {Int(9000000000000000000), Int(9000000000000000000)},
                     nullptr,
                     "\"ERR(=sum(9000000000000000000) + sum(9000000000000000000))\"\n",
                     -68});
    // A configured error text replaces the whole "ERR(=...)" form and is quoted like a text in
    // CSV.
    cases.push_back({QEVA_OUT_CSV, "sum($a)/sum($b) x", false, {Int(1), Int(0)}, "#ERR", "\"#ERR\"\n", -69});
    // In XML the configured text is escaped, so its angle brackets cannot be taken for a tag.
    cases.push_back({QEVA_OUT_XML, "sum($a)/sum($b) x", false, {Int(1), Int(0)}, "<E>", "<x>&lt;E&gt;</x>", -69});
    cases.push_back(
        {QEVA_OUT_CSV, "sum($a)/sum($b) x", false, {Int(1), Int(0)}, "", "\"ERR(=sum(1) / sum(0))\"\n", -69});
    // The slot holds the running sum 10 and the record count 4; the division happens at output and
    // gives 2.5.
    cases.push_back({QEVA_OUT_CSV, "avg($a) x", false, {AvgInt(10, 4)}, nullptr, "2.5\n", 0});
    cases.push_back({QEVA_OUT_CSV, "$b, $b x", true, {Text("xy")}, nullptr, "\"xy\",\"xy\"\n", 0});
    for (Case& c : cases) {
        Formulas f(QEVA_EXPR_AGGREGATION, c.expr, c.oneSlot);
        ASSERT_NE(f.set, nullptr);
        Output o(c.kind, c.errorString);
        Slots slots(std::move(c.slots));
        int rc = c.kind == QEVA_OUT_CSV ? qevaCSVDataOut(o.fd, o.buf, f.set, 1, "\n", slots.v.data(), &o.stack, &o.conv,
                                                         1, &o.t.ctx, o.err, &o.firstError, &o.firstItem)
                                        : qevaXMLDataOut(o.fd, o.buf, f.set, slots.v.data(), &o.stack, &o.conv,
                                                         &o.t.ctx, o.err, &o.firstError, &o.firstItem);
        EXPECT_EQ(rc, 0) << c.expr << o.t.trace();
        EXPECT_EQ(o.Written(), c.line) << c.expr;
        EXPECT_EQ(o.firstError, c.firstError) << c.expr;
        // The quoted form is kept in outText, apart from the value. If it replaced text, a later
        // use of the slot would see the quotes as data.
        if (c.oneSlot) {
            EXPECT_EQ(slots.v[0].cachedType, QEVA_IT_TEXT); // formatted once, then reused
            EXPECT_STREQ(slots.v[0].outText, "\"xy\"");
            EXPECT_STREQ(slots.v[0].text, "xy");
        }
    }
}

// A slot written earlier on the line keeps its value as read for the error text and arithmetic.
TEST(QevaDataOut, SlotWrittenBeforeKeepsItsValue) {
    struct Case {
        int32_t kind;
        const char* expr;
        // The slot of each operand in the order the operands appear: {0, 0, 1} gives both uses of
        // $a slot 0 and $b slot 1.
        std::vector<int32_t> slotOf;
        std::vector<QevaItemData> slots;
        const char* line;
        int32_t firstError;
    };
    std::vector<Case> cases;
    // Writing the first item caches "5" with its quotes. The division by val('0') must then still
    // read 5 from the slot and show it as '5', without the cached quotes.
    cases.push_back({QEVA_OUT_CSV, "$a, val($a)/val($b) x", {0, 0, 1}, {Text("5"), Text("0")},
                     "\"5\",\"ERR(=val('5') / val('0'))\"\n", -69});
    cases.push_back({QEVA_OUT_XML, "$a x, val($a)/val($b) y", {0, 0, 1}, {Text("5"), Text("0")},
                     "<x>5</x><y>ERR(=val('5') / val('0'))</y>", -69});
    // Arithmetic sits between two writes of the same slot: 5 + 1 gives 6, and the last item still
    // writes "5".
    cases.push_back({QEVA_OUT_CSV, "$a, val($a)+1 x, $a", {0, 0, 0}, {Text("5")}, "\"5\",6,\"5\"\n", 0});
    cases.push_back({QEVA_OUT_CSV, "sum($a), sum($a)/sum($b) x", {0, 0, 1}, {Int(6), Int(0)},
                     "6,\"ERR(=sum(6) / sum(0))\"\n", -69});
    // Writing the average as 2.5 must leave its sum and count in the slot, because the error text
    // shows the pair [10,4].
    cases.push_back({QEVA_OUT_CSV, "avg($a), avg($a)/sum($b) x", {0, 0, 1}, {AvgInt(10, 4), Int(0)},
                     "2.5,\"ERR(=avg([10,4]) / sum(0))\"\n", -69});
    for (Case& c : cases) {
        Formulas f(QEVA_EXPR_AGGREGATION, c.expr, c.slotOf);
        ASSERT_NE(f.set, nullptr);
        Output o(c.kind, nullptr);
        Slots slots(std::move(c.slots));
        int rc = c.kind == QEVA_OUT_CSV ? qevaCSVDataOut(o.fd, o.buf, f.set, 1, "\n", slots.v.data(), &o.stack, &o.conv,
                                                         1, &o.t.ctx, o.err, &o.firstError, &o.firstItem)
                                        : qevaXMLDataOut(o.fd, o.buf, f.set, slots.v.data(), &o.stack, &o.conv,
                                                         &o.t.ctx, o.err, &o.firstError, &o.firstItem);
        EXPECT_EQ(rc, 0) << c.expr << o.t.trace();
        EXPECT_EQ(o.Written(), c.line) << c.expr;
        EXPECT_EQ(o.firstError, c.firstError) << c.expr;
    }
}

// Builds the error text without evaluating the expression, so the form of each operand can be
// checked even where the item itself would not fail.
TEST(QevaDataOut, ErrorTextForms) {
    struct Case {
        int32_t kind;
        const char* expr;
        std::vector<QevaItemData> slots;
        const char* text;
    };
    std::vector<Case> cases;
    // An average appears as [sum,count], an empty operand as NULL and constants as written, while
    // operators get a space on both sides.
    cases.push_back(
        {QEVA_OUT_CSV, "avg($a;$b,2)*1.5-3", {AvgInt(10, 4), Empty()}, "\"ERR(=avg([10,4]; NULL, 2) * 1.5 - 3)\""});
    // XML mode leaves out the outer quotes; text operands keep their single quotes in both modes.
    cases.push_back({QEVA_OUT_XML, "max($a)+val($b)", {Fix("2.5"), Text("q")}, "ERR(=max(2.5) + val('q'))"});
    // The operand is escaped for CSV inside the error text too, since the whole text stands in a
    // quoted field.
    cases.push_back(
        {QEVA_OUT_CSV, "rlen($a,3)", {Text("a\"b", QEVA_TEXT_ESCAPE_CSV, 1)}, "\"ERR(=rlen('a\"\"b', 3))\""});
    for (Case& c : cases) {
        Formulas f(QEVA_EXPR_AGGREGATION, c.expr);
        ASSERT_NE(f.set, nullptr);
        Output o(c.kind, nullptr);
        Slots slots(std::move(c.slots));
        ASSERT_EQ(qevaErrorFuncStr(&o.conv, f.set->items[0].errorWords, slots.v.data(), c.kind == QEVA_OUT_XML ? 1 : 0,
                                   o.err, &o.t.ctx),
                  0);
        EXPECT_STREQ(o.err->text, c.text) << c.expr;
    }
}

// The escape count is only a hint for the buffer size. Each & grows from 1 byte to the 5 of &amp;,
// so 100 bytes become 500 although the count says 0.
TEST(QevaDataOut, EscapeCountNeverBoundsTheBuffer) {
    TestContext t;
    QevaConvOut conv{};
    ASSERT_EQ(ttlBuildConvOut(&conv, QEVA_OUT_XML, 0, nullptr, &t.ctx), 0);
    std::string text(100, '&');
    int n = qevaConvStringData(&conv, text.data(), 100, 0, &t.ctx); // an escape count too small
    EXPECT_EQ(n, 500);
    EXPECT_EQ(std::string(conv.convBuffer, 10), "&amp;&amp;");
    ttlFreeConvOut(&conv);
}

} // namespace

namespace {

// Every write to /dev/full fails with ENOSPC, which gives a repeatable write error without filling
// a disk.
TEST(QevaDataOut, WriteFailureStopsTheLineAndKeepsErrno) {
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Formulas f(QEVA_EXPR_AGGREGATION, "$a, $b");
    Slots slots({Text("a long text that does not fit the buffer"), Text("b")});
    TestContext t;
    // At 8 bytes the buffer is smaller than the first text, so the write happens inside
    // qevaCSVDataOut and not at a later flush.
    QevaBuf* buf = qevaBufIni(8);
    QevaBuf* err = qevaBufIni(64);
    QevaConvOut conv{};
    ASSERT_EQ(ttlBuildConvOut(&conv, QEVA_OUT_CSV, 0, nullptr, &t.ctx), 0);
    QevaItemDataList stack{};
    int32_t firstError = 0;
    int32_t firstItem = -1;
    // Cleared first so that an old errno value cannot satisfy the check after the call.
    errno = 0;
    EXPECT_EQ(
        qevaCSVDataOut(fd, buf, f.set, 1, "\n", slots.v.data(), &stack, &conv, 1, &t.ctx, err, &firstError, &firstItem),
        QEVA_ERR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_NE(t.trace().find("qevaResultBufOut error."), std::string::npos);
    close(fd);
    qevaBufFree(buf);
    qevaBufFree(err);
    ttlFreeConvOut(&conv);
    qevaFreeItemDataList(&stack);
}

} // namespace
