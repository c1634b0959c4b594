// Test support of the rule compiler: a tool-set tree in a temporary folder (etc/rule, var/etc,
// var/tmp, data/rule), its item definitions, and runs of conv_txtrule with their standard output
// and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ar_fmt.h"
#include "ar_jcode.h"
#include "binrule_format.h"
#include "ezr_msgdb.h"
#include "rule_compile.h"
#include "scoped_machine_root.h"

namespace qv::rule::testing {

// A line of the item definition file: columns 2, 18, 19, 20 and 21.
inline std::string ItemLine(const std::string& name, int number, int maxuse, int enable, const std::string& var) {
    std::string line = "," + name;
    for (int column = 3; column <= 17; ++column)
        line += ",";
    return line + "," + std::to_string(number) + "," + std::to_string(maxuse) + "," + std::to_string(enable) + "," +
           var + "\r\n";
}

struct Outcome {
    int result;
    std::string out;
    std::string err;
};

class RuleCompilerTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setcat("qvezr");
        AR_setlabel("AP:qvezrrulectl");
        AR_setdb(ezr_msgdb);
        for (const char* folder : {"etc/rule", "var/etc", "var/tmp", "data/rule"}) {
            std::filesystem::create_directories(tree_.Path(folder));
        }
        std::snprintf(info_.etcpath, sizeof info_.etcpath, "%s", tree_.Path("etc").c_str());
        std::snprintf(info_.varpath, sizeof info_.varpath, "%s", tree_.Path("var").c_str());
        std::snprintf(info_.datapath, sizeof info_.datapath, "%s", tree_.Path("data").c_str());
        info_.cmdline = cmdline_;
        info_.codetype = 4;
        // User (item 20, one use per section), Any (21, no limit), Later (22, enabled by a comment),
        // Never (23, never enabled).
        WriteItems(ItemLine("User", 20, 1, 1, "User") + ItemLine("Any", 21, 0, 1, "Any") +
                   ItemLine("Later", 22, 0, 0, "Later") + ItemLine("Never", 23, 0, -2, "Never"));
    }
    void TearDown() override { opljcode_close(&info_.jcode); }

    void WriteItems(const std::string& content) { Write(tree_.Path("var/etc/qvezritem.csv"), content); }
    static void Write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // A source in etc/rule, lines joined by CR LF.
    std::string Source(const std::string& name, const std::vector<std::string>& lines) {
        std::string content;
        for (const std::string& line : lines)
            content += line + "\r\n";
        Write(tree_.Path("etc/rule/" + name), content);
        return name;
    }
    Outcome Compile(const std::vector<std::string>& names, int mode) {
        std::vector<RULELIST> nodes(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            std::snprintf(nodes[i].name, sizeof nodes[i].name, "%s", names[i].c_str());
            nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
        }
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Outcome run;
        run.result = conv_txtrule(&info_, nodes.empty() ? nullptr : nodes.data(), mode);
        run.err = ::testing::internal::GetCapturedStderr();
        run.out = ::testing::internal::GetCapturedStdout();
        return run;
    }
    // One source in check mode.
    Outcome Check(const std::vector<std::string>& lines) { return Compile({Source("qvezrrule_t.ini", lines)}, 1); }
    // The error line printed for message `number` with its text.
    static std::string Error(uint32_t number, const std::string& text) {
        return "AP:qvezrrulectl: Error: " + std::to_string(number) + ":" + text + "\n";
    }
    std::string SourcePath(const std::string& name) { return tree_.Path("etc/rule/" + name); }

    // The blocks of a compiled file; fails the test when it does not decode.
    struct Block {
        FILTERHDR header;
        std::string pattern;
        std::vector<FILTERENT> entries;
    };
    std::vector<Block> Decode(const std::string& bytes) {
        std::vector<Block> blocks;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const unsigned char* limit = p + bytes.size();
        BINRULEHDR header;
        EXPECT_TRUE(DecodeBinRuleHeader(p, limit, &header));
        EXPECT_EQ(header.file_length, bytes.size());
        p += kBinRuleHeaderSize;
        for (uint32_t i = 0; i < header.block_count; ++i) {
            Block block;
            if (!DecodeFilterHeader(p, limit, &block.header) ||
                !DecodeFilterBody(block.header, p + kFilterHeaderSize, limit, &block.pattern, &block.entries)) {
                ADD_FAILURE() << "block " << i;
                break;
            }
            p += block.header.block_length;
            blocks.push_back(std::move(block));
        }
        EXPECT_EQ(p, limit);
        return blocks;
    }

    char cmdline_[48] = "qvezrrulectl -A ALL";
    CMDINFO info_{};
    qv::testing::TempDir tree_;
};

} // namespace qv::rule::testing
