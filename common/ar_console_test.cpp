// Messages on the console (ar_console.h) in the locale's codeset; files keep the ANSI code page's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ar_fmt.h"
#include "ezr_msgdb.h"
#include "registry.h"
#include "scoped_machine_root.h"
#include "thread_locale.h"

namespace {

namespace platform = qv::platform;

// The labelled error 3210 on a Japanese machine, as the built-in table and the severity word give it.
const std::string kLineCp932 = "AP:qvezrlogcnvt: \x83\x47\x83\x89\x81\x5B: 3210:Out of sequence numbers of the "
                               "normalization log file. Command line=C:\\x\n";
const std::string kLineUtf8 = "AP:qvezrlogcnvt: エラー: 3210:Out of sequence numbers of the normalization log "
                              "file. Command line=C:\\x\n";

// Sets (or, with nullopt, removes) an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ConsoleTextTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        AR_setlabel("AP:qvezrlogcnvt");
        AR_setcat("");
        AR_setdb(ezr_msgdb);
        ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, platform::kLanguageKey,
                                        platform::kLanguageValue, platform::RegValue::Sz("0411")),
                  0);
    }
    void TearDown() override { AR_setlabel(nullptr); }

    qv::testing::TempDir temp_;
    std::string insert_ = "C:\\x";

    // What AR_pfmt writes to standard error (the descriptor pointed at a file for the call).
    std::string OnStandardError() {
        const std::string path = temp_.Path("stderr.txt");
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        AR_pfmt(stderr, 0x80000C8A, insert_.c_str(), nullptr);
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        return qv::testing::ReadFile(path);
    }
    // What AR_pfmt writes to a file of its own.
    std::string InAFile() {
        const std::string path = temp_.Path("messages.log");
        FILE* file = std::fopen(path.c_str(), "wb");
        AR_pfmt(file, 0x80000C8A, insert_.c_str(), nullptr);
        std::fclose(file);
        return qv::testing::ReadFile(path);
    }
};

TEST_F(ConsoleTextTest, StandardErrorTakesTheLocaleCodesetAndFilesKeepTheirBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> lc_all;
        std::optional<std::string> lang;
        std::string console;
    };
    const Case cases[] = {
        {"UTF-8 locale: converted", std::nullopt, "C.UTF-8", kLineUtf8},
        {"LC_ALL wins over LANG", "C.UTF-8", "C", kLineUtf8},
        {"C locale: nothing converted", std::nullopt, "C", kLineCp932},
        {"no locale named", std::nullopt, std::nullopt, kLineCp932},
        {"a locale this machine lacks: as the C locale", std::nullopt, "ja_JP.PCK", kLineCp932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable lc_all("LC_ALL", c.lc_all);
        ScopedVariable lc_ctype("LC_CTYPE", std::nullopt);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(OnStandardError(), c.console);
        EXPECT_EQ(InAFile(), kLineCp932);
    }
}

TEST_F(ConsoleTextTest, BytesWithoutAFormAreMarkedAndTheRestStillConverts) {
    ScopedVariable lc_all("LC_ALL", "C.UTF-8");
    // A lone lead byte inside the insert, then a whole character (the full-width A), then one at the
    // end of the line.
    insert_ = "a\x83 b\x82\x60\x83";
    EXPECT_EQ(OnStandardError(), "AP:qvezrlogcnvt: エラー: 3210:Out of sequence numbers of the normalization log "
                                 "file. Command line=a? bＡ?\n");
    EXPECT_EQ(InAFile(), "AP:qvezrlogcnvt: \x83\x47\x83\x89\x81\x5B: 3210:Out of sequence numbers of the "
                         "normalization log file. Command line=a\x83 b\x82\x60\x83\n");
}

} // namespace
