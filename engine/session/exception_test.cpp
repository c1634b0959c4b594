/*
 * Pins down what an exception reports for each mix of message, flag and code, and what its
 * construction leaves in the memory trace. Most tests read an object through its public getters
 * into a plain record and compare that with an expected one, so a failure names the field that
 * differs. The name table is checked against a second, independently written list. The last test
 * reads the trace ring by slot and so depends on the exact number and order of records.
 */
#include "session/exception.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "comm_test_support.h"
#include "memory_trace_ring.h"

namespace {

using lumc::testing::ScopedEnv;

// The member order matters, because the expected values are written as positional braces: message,
// flag, code, name.
struct Fields {
    std::string message;
    bool onServer;
    int code;
    std::string name;
};

// Reads the message through the std::string form, so that overload is exercised by nearly all the
// tests here.
Fields FieldsOf(const CZovEdizException& e) {
    std::string message;
    e.GetErrorMessage(&message);
    return {message, e.IsOnServer(), e.GetReturnCode(),
            std::string(static_cast<const char*>(e.GetErrorMessageForCS()))};
}

void ExpectFields(const CZovEdizException& e, const Fields& expected) {
    const Fields got = FieldsOf(e);
    EXPECT_EQ(got.message, expected.message);
    EXPECT_EQ(got.onServer, expected.onServer);
    EXPECT_EQ(got.code, expected.code);
    EXPECT_EQ(got.name, expected.name);
}

TEST(ZovEdizExceptionTest, FlagAndCodeGiveTheName) {
    struct Case {
        const char* message;
        int flag;
        int code;
        Fields expected;
    };
    // The rows cover a named code, codes just outside the table (2 and 70), a negative one, and
    // flags other than 0 and 1. Flags 2 and -1 expect the message as name while onServer stays
    // false; a null message expects an empty text but still the name of its code.
    const Case cases[] = {
        {"bad parameter", 0, 38, {"bad parameter", false, 38, "KEST_ERROR_PARAM"}},
        {"busy", 0, 81, {"busy", false, 81, ""}},
        {"", 0, 2, {"", false, 2, ""}},
        {"x", 0, 70, {"x", false, 70, ""}},
        {"x", 0, -3, {"x", false, -3, ""}},
        {"LUM00001E server says no", 1, 1, {"LUM00001E server says no", true, 1, "LUM00001E server says no"}},
        {"server text", 1, 38, {"server text", true, 38, "server text"}},
        {"flag two", 2, 38, {"flag two", false, 38, "flag two"}},
        {"flag minus", -1, 6, {"flag minus", false, 6, "flag minus"}},
        {nullptr, 0, 6, {"", false, 6, "KEST_ERROR_LOGON"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + "/" + std::to_string(c.code));
        ExpectFields(CZovEdizException(c.message, c.flag, c.code), c.expected);
    }
    ExpectFields(CZovEdizException(), {"", false, 1, ""});
}

// true and false select the bool constructor, 1 and 0 the int one. Code 81 has no name, so the
// last pair compares two empty names.
TEST(ZovEdizExceptionTest, BoolFormIsTheIntFormWithOneOrZero) {
    ExpectFields(CZovEdizException("m", true, 38), FieldsOf(CZovEdizException("m", 1, 38)));
    ExpectFields(CZovEdizException("m", false, 38), FieldsOf(CZovEdizException("m", 0, 38)));
    ExpectFields(CZovEdizException("m", false, 81), FieldsOf(CZovEdizException("m", 0, 81)));
}

TEST(ZovEdizExceptionTest, EveryClientCodeHasItsExactName) {
    // Codes 3 to 69 in order, without the prefix.
    std::istringstream words(
        "PELLARINE ORACLE SERVERENV LOGON CONNECT SERVER SESSION OPEN CATALOG EXECMD EXECUTE DOWNLOAD READ "
        "SAVEDATA CONTROLPOINT DATAITEM TYPE CATEGORY ZERO OVER8000 NONMATCH VALUE RECONNECT ITEM EXECUTING "
        "SQLSERVER INGRES DBKIND SAVE FILENOTFOUND BADPATH ACCESSDENIED DISKFULL SHARINGVIOLATION RECORDDATE PARAM "
        "ABC_LABEL ABC_BORDER ABC_VARBORDER ABC_VARLABEL PRECISION SCALE DISPTYPE_UNMATCH DISPTYPE_CODE "
        "DISPTYPE_CANNOTSET DISPTYPE_SAME LIST MONTH TARGET ROUTELIST ADD_NOTFOUND ADD_HEAD3ITEMS ADD_RULETYPE "
        "ADD_SIDEMAX ADD_DATAITEM ADD_SAME ADD_NOTUSE ADD_CANNOTMOVE ADD_SIMILER ADD_NOUSE ADD_SAMECOLUMN "
        "ADD_PARTING ADD_SAMEROW ADD_ERRDATA ADD_MASTERCODE CONTROLPOINT_NOTUSE CANCEL");
    // Must match the first named code in the library; each word read then moves on by one.
    int code = 3;
    for (std::string word; words >> word; ++code) {
        EXPECT_EQ(FieldsOf(CZovEdizException("", 0, code)).name, "KEST_ERROR_" + word) << code;
    }
    // 67 words counted from 3 end at 70, so a word lost from or added to the list above fails
    // here.
    EXPECT_EQ(code, 70);
    for (int unnamed : {1, 2, 70, 81, 82, 87, 88, 130}) {
        EXPECT_EQ(FieldsOf(CZovEdizException("", 0, unnamed)).name, "") << unnamed;
    }
}

TEST(ZovEdizExceptionTest, MessageForms) {
    const CZovEdizException e("the message", 0, 38);
    // The casts choose the overload, since a bare nullptr would fit both pointer forms. The calls
    // must return quietly and leave the exception unchanged.
    e.GetErrorMessage(static_cast<LUMCString*>(nullptr));
    e.GetErrorMessage(static_cast<std::string*>(nullptr));
    ExpectFields(e, {"the message", false, 38, "KEST_ERROR_PARAM"});

    std::string standard = "old text ";
    e.GetErrorMessage(&standard);
    EXPECT_EQ(standard, "the message"); // emptied first, not appended to
    LUMCString engine("old");
    e.GetErrorMessage(&engine);
    EXPECT_TRUE(engine == "the message");
    EXPECT_TRUE(e.GetErrorMessage() == "the message");
    // what() does not deliver the message, so code that catches std::exception has to reach the
    // engine type to read it.
    EXPECT_STRNE(e.what(), "the message");
}

TEST(ZovEdizExceptionTest, CopyAndAssignmentKeepAllFourFields) {
    const CZovEdizException server("server text", 1, 99);
    const CZovEdizException copy(server);
    ExpectFields(copy, {"server text", true, 99, "server text"});
    CZovEdizException assigned("other", 0, 38);
    assigned = server;
    ExpectFields(assigned, {"server text", true, 99, "server text"});
    // Throws a temporary and catches it by reference, checking that the fields survive the throw;
    // code 7 is index 4 of the table, CONNECT.
    try {
        throw CZovEdizException("thrown", 0, 7);
    } catch (const CZovEdizException& caught) {
        ExpectFields(caught, {"thrown", false, 7, "KEST_ERROR_CONNECT"});
    }
}

TEST(ZovEdizExceptionTest, ConstructionWritesTwoErrorRecords) {
    ScopedEnv env("QD_KESTAPITRACE_MEMDUMP", std::nullopt);
    env.Set("QD_KESTAPITRACE_MEMTYPE", std::nullopt);
    // Starts the ring afresh, so this test's records begin at the first slot and can be found by
    // fixed offsets.
    lumc::ResetMemTraceRingForTest();
    std::vector<std::string> expected;
    {
        // The expected texts hold the object's address, so they are built while it lives. The
        // inner scope then ends it, which puts the destructor's records in the ring before the
        // slots are read.
        const CZovEdizException e("50% done", 0, 38);
        char object[32];
        std::snprintf(object, sizeof object, "%" PRIxPTR, reinterpret_cast<uintptr_t>(&e));
        // The percent sign of the message is expected as a question mark in the stored text. The
        // second record has nothing after its last tab, as it is traced with an empty string.
        expected = {std::string("0\t") + object + "\t(50? done,0,38)", std::string("0\t") + object + "\t"};
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const lumc::MemTraceEntry& entry = lumc::MemTraceSlot(lumc::kRingFirstSlot + i);
        EXPECT_EQ(entry.number1, 4u) << "the kind of an ERROR record";
        EXPECT_EQ(entry.number2, 5000u);
        EXPECT_EQ(std::string(entry.text), expected[i]);
    }
    // The destructor's START and END records follow, under 5001.
    EXPECT_EQ(lumc::MemTraceSlot(lumc::kRingFirstSlot + 2).number2, 5001u);
    // Kinds 1 and 2 are START and END, against 4 for the two ERROR records before them.
    EXPECT_EQ(lumc::MemTraceSlot(lumc::kRingFirstSlot + 2).number1, 1u);
    EXPECT_EQ(lumc::MemTraceSlot(lumc::kRingFirstSlot + 3).number1, 2u);
}

} // namespace
