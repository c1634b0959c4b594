/*
 * Runs the option parser over small tables of words and compares a one-line trace of its results
 * with the expected text. Parse owns the parser's state record and feeds it back on each call, so
 * one trace covers a whole command line, including the index where the options end.
 */
#include "sc_getopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the parser over the words and writes each result as "x", "x=arg", "?" or "-1@index".
std::string Parse(std::vector<std::string> words, const char* letters) {
    // The pointers reach into `words` and no closing NULL is added, so the parser has only argc to
    // stop at.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    SCOPTSTATE state{};
    std::string trace;
    // A parser that never answers -1 leaves a trace without "-1@", which fails the comparison
    // instead of hanging.
    for (int guard = 0; guard < 20; ++guard) {
        int c = SCgetopt(static_cast<int>(argv.size()), argv.data(), letters, &state);
        if (!trace.empty())
            trace += " ";
        if (c == -1)
            return trace + "-1@" + std::to_string(state.optind);
        trace += static_cast<char>(c);
        if (state.optarg != nullptr)
            trace += std::string("=") + state.optarg;
    }
    return trace;
}

TEST(Getopt, Cases) {
    struct Case {
        std::vector<std::string> words;
        const char* letters;
        const char* trace;
    };
    const Case cases[] = {
        {{"cmd", "-xZab", "-a"}, "xab", "x ? a -1@3"},
        {{"cmd", "-ofile"}, "o:", "o=file -1@2"},
        {{"cmd", "-o", "file", "rest"}, "o:", "o=file -1@3"},
        {{"cmd", "-o"}, "o:", "? -1@2"},
        {{"cmd", "-ab", "-b"}, "ab", "a b b -1@3"},
        {{"cmd", "-xo", "arg"}, "xo:", "x -1@2"}, // a letter with ":" inside a group ends the options
        {{"cmd", "--", "-a"}, "a", "-1@2"},
        {{"cmd", "-", "-a"}, "a", "-1@1"},
        {{"cmd", "word", "-a"}, "a", "-1@1"},
        {{"cmd", "-:"}, "a:", "? -1@2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.words, c.letters), c.trace) << c.words[1];
}

} // namespace
