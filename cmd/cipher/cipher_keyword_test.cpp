/*
 * Checks the key word reader against real setting files in temporary folders. One test runs a
 * table of file texts and modes, comparing the result code and both words with the expected ones,
 * after first reading an empty folder to learn the defaults. The other covers a directory in place
 * of the file and null arguments.
 */
#include "cipher_keyword.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_machine_root.h"

namespace {

using qv::testing::TempDir;

struct Words {
    int result;
    std::string word1;
    std::string word2;
};

// Building the strings needs null-terminated buffers on failure too; the reader zeroes both then,
// so they come back empty.
Words Read(const std::string& folder) {
    char w1[CRYPT_KEYWORD_SIZE], w2[CRYPT_KEYWORD_SIZE];
    int result = CryptReadKeyWords(folder.c_str(), w1, w2);
    return {result, w1, w2};
}

void WriteSetting(const TempDir& dir, const std::string& text, mode_t mode) {
    std::string path = dir.Path(CRYPT_KEYWORD_FILE);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes and the reader opens it.
    std::ofstream(path, std::ios::binary) << text;
    // chmod sets the exact mode, whereas the mode given at creation is cut by the umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST(CryptReadKeyWords, SettingFileAndDefaults) {
    TempDir none;
    Words defaults = Read(none.path());
    ASSERT_EQ(defaults.result, CRYPT_KEYWORD_OK);
    // Only the lengths of the built-in words are checked, so the words are not repeated here.
    EXPECT_EQ(defaults.word1.size(), 12u);
    EXPECT_EQ(defaults.word2.size(), 5u);

    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        int result;
        std::string word1; // empty: the default
        std::string word2;
    } cases[] = {
        {"both words", "; Date:x\r\n[Cipher]\r\nKeyWord1=alpha beta\r\nKeyWord2=gamma\r\n", 0600, CRYPT_KEYWORD_OK,
         "alpha beta", "gamma"},
        {"one word, the other default", "[Cipher]\nKeyWord2=only\n", 0600, CRYPT_KEYWORD_OK, "", "only"},
        {"other sections ignored", "[Other]\nKeyWord1=no\n[Cipher]\nKeyWord1=yes\n", 0400, CRYPT_KEYWORD_OK, "yes", ""},
        {"owner's alone, executable", "[Cipher]\nKeyWord1=w\n", 0700, CRYPT_KEYWORD_OK, "w", ""},
        {"empty file", "", 0600, CRYPT_KEYWORD_OK, "", ""},
        {"group writable", "[Cipher]\nKeyWord1=w\n", 0620, CRYPT_KEYWORD_UNSAFE, "", ""},
        {"world writable", "[Cipher]\nKeyWord1=w\n", 0602, CRYPT_KEYWORD_UNSAFE, "", ""},
        {"group readable", "[Cipher]\nKeyWord1=w\n", 0640, CRYPT_KEYWORD_UNSAFE, "", ""},
        {"world readable", "[Cipher]\nKeyWord1=w\n", 0604, CRYPT_KEYWORD_UNSAFE, "", ""},
        {"the usual 0644", "[Cipher]\nKeyWord1=w\n", 0644, CRYPT_KEYWORD_UNSAFE, "", ""},
        {"empty word", "[Cipher]\nKeyWord1=\n", 0600, CRYPT_KEYWORD_BAD, "", ""},
        {"non-ASCII word", "[Cipher]\nKeyWord2=\xe9t\xe9\n", 0600, CRYPT_KEYWORD_BAD, "", ""},
        {"syntax error", "[Cipher]\nKeyWord1\n", 0600, CRYPT_KEYWORD_BAD, "", ""},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so no file or mode carries over from the one before.
        TempDir dir;
        WriteSetting(dir, c.text, c.mode);
        Words words = Read(dir.path());
        EXPECT_EQ(words.result, c.result) << c.what;
        if (c.result != CRYPT_KEYWORD_OK) {
            EXPECT_EQ(words.word1, "") << c.what; // cleared on failure
            EXPECT_EQ(words.word2, "") << c.what;
            continue;
        }
        // An empty expected word stands for the default, as in the case that sets KeyWord2 alone
        // and expects word1 unchanged.
        EXPECT_EQ(words.word1, c.word1.empty() ? defaults.word1 : c.word1) << c.what;
        EXPECT_EQ(words.word2, c.word2.empty() ? defaults.word2 : c.word2) << c.what;
    }
}

TEST(CryptReadKeyWords, RefusesWhatIsNoRegularFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path(CRYPT_KEYWORD_FILE));
    // With no group or other bits set, the refusal can come only from the file type, not from the
    // permissions.
    chmod(dir.Path(CRYPT_KEYWORD_FILE).c_str(), 0700);
    EXPECT_EQ(Read(dir.path()).result, CRYPT_KEYWORD_UNSAFE);
    char w1[CRYPT_KEYWORD_SIZE], w2[CRYPT_KEYWORD_SIZE];
    EXPECT_EQ(CryptReadKeyWords(nullptr, w1, w2), CRYPT_KEYWORD_BAD);
    EXPECT_EQ(CryptReadKeyWords(dir.path().c_str(), nullptr, w2), CRYPT_KEYWORD_BAD);
}

} // namespace
