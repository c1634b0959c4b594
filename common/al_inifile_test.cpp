/*
 * Checks the ini reader, the section reader, the writer and the edit calls against real files in a
 * temporary folder. IniTest writes each input byte for byte, and Dump turns a list into one line,
 * so a single comparison covers section order, key order, ids and values. The last test builds a
 * list in memory, writes it, reads it back and edits the copy.
 */
#include "al_inifile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoped_machine_root.h"

namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;

// "[section] key=value ..." of a list, for comparing whole lists in one line.
std::string Dump(const ALINIFILE* list) {
    // Ids print in decimal, so ALINI_FTRACESIZE, 0x23, shows as 35. A section without keys still
    // prints, as in "[B];".
    std::string out;
    for (const ALINISECTION* s = list->sections; s != nullptr; s = s->next) {
        out += "[" + std::string(s->name) + "]";
        for (const ALINIKEY* k = s->keys; k != nullptr; k = k->next) {
            out += " " + std::string(k->name) + "(" + std::to_string(k->id) + ")=" + k->value;
        }
        out += ";";
    }
    return out;
}

class IniTest : public ::testing::Test {
protected:
    // Binary mode keeps the CR LF cases exactly as spelled, and the counter gives each call a file
    // of its own.
    std::string File(const std::string& content) {
        std::string path = dir_.Path("f" + std::to_string(count_++) + ".ini");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    }
    TempDir dir_;
    int count_ = 0;
};

TEST_F(IniTest, ReadCases) {
    struct Case {
        const char* name;
        std::string content;
        int result;
        // Compared only when the expected result is 0.
        std::string dump;
    };
    // These sit exactly on the limits; the cases add one character to go past them. Even the
    // 1024-character value fits one read of 1087, so its failure comes from the value limit and
    // not from a split line.
    const std::string value1023(1023, 'v');
    const std::string name63(63, 'n');
    const std::vector<Case> cases = {
        {"blanks around a section name", "  [ Directory ]\nNormalizeDir = D:\\logs \n", 0,
         "[Directory] NormalizeDir(1)=D:\\logs;"},
        {"CR LF line ends", "[Directory]\r\nNormalizeDir=/logs\r\n\r\n[Trace]\r\nFTraceSize=5\r\n", 0,
         "[Directory] NormalizeDir(1)=/logs;[Trace] FTraceSize(35)=5;"},
        {"comments, unknown keys, empty value, repeated sections",
         "; comment\n\n\t; also\n[A]\nother=x\nempty=\n[A]\nUserName=u\n", 0,
         "[A] other(0)=x empty(0)=;[A] UserName(17)=u;"},
        {"missing ]", "[Directory\nNormalizeDir=x\n", -1, ""},
        {"empty section name", "[ ]\n", -1, ""},
        {"key before any section", "NormalizeDir=x\n[A]\n", -1, ""},
        {"missing =", "[A]\njust a line\n", -1, ""},
        {"empty key name", "[A]\n =x\n", -1, ""},
        {"63-character name", "[A]\n" + name63 + "=1\n", 0, "[A] " + name63 + "(0)=1;"},
        {"64-character name", "[A]\n" + name63 + "n=1\n", -1, ""},
        {"1023-character value", "[A]\nk=" + value1023 + "\n", 0, "[A] k(0)=" + value1023 + ";"},
        {"1024-character value", "[A]\nk=" + value1023 + "v\n", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null dummy, so a null after a failed read shows that the reader cleared
        // it.
        ALINIFILE* list = reinterpret_cast<ALINIFILE*>(1);
        EXPECT_EQ(ALreadinifile(&list, File(c.content).c_str()), c.result);
        if (c.result != 0) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Dump(list), c.dump);
        ALfreeinifile(&list);
        EXPECT_EQ(list, nullptr);
    }
    ALINIFILE* list = nullptr;
    EXPECT_EQ(ALreadinifile(&list, dir_.Path("missing.ini").c_str()), -3);
    EXPECT_EQ(ALreadinifile(nullptr, "x"), -1);
    // 600 characters exceed the path limit of 511, so the result is -1 rather than the -3 of a
    // missing file.
    EXPECT_EQ(ALreadinifile(&list, std::string(600, 'p').c_str()), -1);
}

TEST_F(IniTest, ReadSection) {
    // Reading stops at the second "[Trace]", so neither its FTraceLevel=9 nor the line without "="
    // further down has any effect.
    std::string path =
        File("[Directory]\nNormalizeDir=a\n[Trace]\nFTraceLevel=3\nFTraceDir=/t\n[Trace]\nFTraceLevel=9\n"
             "[Other]\nbroken line is never parsed\n");
    ALINIFILE* list = nullptr;
    ASSERT_EQ(ALreadsection(&list, path.c_str(), "Trace"), 0);
    EXPECT_EQ(Dump(list), "[Trace] FTraceLevel(34)=3 FTraceDir(33)=/t;");
    ALfreeinifile(&list);
    std::string without = File("[Directory]\nNormalizeDir=a\n");
    ASSERT_EQ(ALreadsection(&list, without.c_str(), "Trace"), 0);
    // A section that is not there still yields a list, which the caller has to free.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->sections, nullptr);
    ALfreeinifile(&list);
    // The search for "Other" passes over "[Trace]" and then meets the broken header, which fails
    // the read although that section was not asked for.
    std::string bad_section = File("[Trace]\nFTraceLevel=1\n[Broken\n");
    EXPECT_EQ(ALreadsection(&list, bad_section.c_str(), "Other"), -1);
}

TEST_F(IniTest, WriteAddAndDelete) {
    // This list is not on the heap, so it must not go to ALfreeinifile, which would free the
    // struct itself; ALdelsection empties it at the end.
    ALINIFILE list{};
    std::string path = dir_.Path("out.ini");
    ASSERT_EQ(ALaddkeystring(&list, "A", ALINI_SECONDARYDIR, "2"), 0);
    ASSERT_EQ(ALaddkeystring(&list, "A", ALINI_NORMALIZEDIR, "1"), 0); // in front of the section's keys
    ASSERT_EQ(ALaddkeystring(&list, "B", ALINI_USERNAME, "u"), 0);
    ALdelkeystring(&list, "B", 0, ALINI_USERNAME);
    EXPECT_EQ(Dump(&list), "[A] NormalizeDir(1)=1 SecondaryDir(2)=2;[B];");
    // 0x99 has no row in the key table, so there is no name to give the key.
    EXPECT_EQ(ALaddkeystring(&list, "A", 0x99, "x"), -1);
    EXPECT_EQ(ALaddkeystring(nullptr, "A", ALINI_USERNAME, "x"), -1);
    EXPECT_EQ(ALwriteinifile(&list, nullptr), -1); // the list has no path of its own

    ASSERT_EQ(ALwriteinifile(&list, path.c_str()), 0);
    std::string written = ReadFile(path);
    ASSERT_EQ(written.compare(0, 7, "; Date:"), 0);
    // "; Date:Www Mmm dd hh:mm:ss yyyy" then the asctime LF and the format's LF, in text mode.
    EXPECT_EQ(written.substr(31), "\r\n\r\n[A]\r\nNormalizeDir=1\r\nSecondaryDir=2\r\n\r\n[B]\r\n\r\n");

    ALINIFILE* read = nullptr;
    ASSERT_EQ(ALreadinifile(&read, path.c_str()), 0);
    // The date line starts with ";" and is dropped as a comment, so both dumps agree, with the
    // empty section B kept.
    EXPECT_EQ(Dump(read), Dump(&list));
    ASSERT_EQ(ALaddkeystring(read, "Directory", ALINI_NORMALIZEDIR, "D:\\logs"), 0);
    EXPECT_EQ(Dump(read), "[A] NormalizeDir(1)=1 SecondaryDir(2)=2;[B];[Directory] NormalizeDir(1)=D:\\logs;");
    ASSERT_EQ(ALdelsection(read, "A", 1), 0);
    EXPECT_EQ(Dump(read), "[B];[Directory] NormalizeDir(1)=D:\\logs;");
    // The reader stored the path in the list, which is what a NULL path falls back to.
    ASSERT_EQ(ALwriteinifile(read, nullptr), 0); // to its own path
    EXPECT_NE(ReadFile(path).find("[Directory]\r\nNormalizeDir=D:\\logs\r\n"), std::string::npos);
    ALfreeinifile(&read);
    ALdelsection(&list, "", 1); // every section
    EXPECT_EQ(list.sections, nullptr);
    // The folder does not exist, so the file cannot be created.
    EXPECT_EQ(ALwriteinifile(&list, dir_.Path("no/folder/x.ini").c_str()), -3);
    EXPECT_EQ(ALfreeinifile(nullptr), 0);
}

} // namespace
