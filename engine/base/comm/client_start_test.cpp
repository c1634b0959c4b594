/*
 * Runs start, stop, connection settings, idle-kill state and host aliases against real files in a
 * temporary folder and the real process environment. The fixture clears the variables involved and
 * fixes the locale before each test, then stops whatever context the test left in cv_. Most
 * behaviour is tabled: a case struct holds input and expected outcome, and one parameterized body
 * runs each row. Because the environment, the process handle and the idle-kill state outlive a
 * context, tests that change the process state put it back themselves.
 */
#include "client_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client_context.h"
#include "comm_test_support.h"
#include "debug_trace.h"
#include "lumcsysc.h"
#include "platform_standins.h"
#include "process_state.h"
#include "scoped_machine_root.h"

namespace {

using lumc::testing::ScopedEnv;
using lumc::testing::ScopedWorkingFolder;
using qv::testing::ReadFile;
using qv::testing::TempDir;

// The fixture unsets these before each test. A variable that start-up or a test's environment file
// puts with setenv belongs here, since it would otherwise still be set when the next test begins.
const char* const kStartVariables[] = {"LANG", "QD_CLIENT_ENVFILE", "LUMC_SERVICE_PORT_NUM", "LUMC_HTTP_OPEN_TYPE",
                                       "LUMC_TEST_A", "LUMC_TEST_B", "LD_PRELOAD", "PATH", "QD_LOG_DUMP"};

// The marker keeps an unset variable apart from an empty one, which start-up code can treat
// differently.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "<unset>" : value;
}

// Every test starts with none of the start-up variables, an empty PATH folder and a Japanese user.
class ClientStartTest : public qv::testing::MachineRootTest {
protected:
    ClientStartTest() {
        for (const char* name : kStartVariables) {
            env_.Set(name, std::nullopt);
        }
        // Must follow the loop, which has just unset PATH. The folder holds no environment file
        // until a test writes one, so by default start-up finds none.
        env_.Set("PATH", dir_.Path("bin"));
        std::filesystem::create_directories(dir_.Path("bin"));
        lumc::SetUserLocaleNameForTest("Japanese_Japan.932");
    }
    ~ClientStartTest() override {
        lumc::ResetUserLocaleNameForTest();
        uint32_t rc = 0;
        // Stopping null is allowed. A test that stops cv_ itself must therefore set it to null, or
        // the context would be released twice.
        LumcStop(cv_, &rc);
    }
    PUMCVT* Start(int mode = 0) {
        // 99 is no expected result, so the check proves that LumcStart wrote the code.
        uint32_t rc = 99;
        cv_ = LumcStart(&rc, mode);
        EXPECT_EQ(rc, 0u);
        EXPECT_NE(cv_, nullptr);
        return cv_;
    }
    void WriteEnvFile(const std::string& path, const std::string& content) {
        // Binary mode keeps "\r\n" and a missing last line end exactly as the test spells them.
        std::ofstream(path, std::ios::binary) << content;
    }

    // Declared first because here_ is built from its path. Members go in reverse order, so the
    // working folder is given up before the folder object itself.
    TempDir dir_;
    ScopedWorkingFolder here_{dir_.path()};
    ScopedEnv env_;
    PUMCVT* cv_ = nullptr;
};

// One row of the LANG tests: what start-up finds, and the LANG and character set it must leave.
struct LangCase {
    const char* name;
    const char* envFile;  // null: no file anywhere
    const char* lang;     // null: unset
    const char* langAfter;
    uint16_t charset;
};

class StartLangTest : public ClientStartTest, public ::testing::WithParamInterface<LangCase> {};

TEST_P(StartLangTest, FixesLangAndCharacterSet) {
    const LangCase& c = GetParam();
    if (c.envFile != nullptr) {
        WriteEnvFile(dir_.Path("bin/dudidad.irav"), c.envFile);
    }
    // LANG stays unset for a null, so null and "" test two different starting points.
    if (c.lang != nullptr) {
        env_.Set("LANG", c.lang);
    }
    Start();
    EXPECT_EQ(Env("LANG"), c.langAfter);
    EXPECT_EQ(cv_->context->charsetCode, c.charset);
    EXPECT_EQ(cv_->context->byteOrder, 1);
}

// A found file suppresses the LANG default: "FileWithoutLang" ends with LANG unset and still gets
// 31, while the rows with neither file nor usable LANG end with "ja_JP.PCK". "LangFromFile" gives
// 1 only if the file is loaded before the character set is chosen.
const LangCase kLangCases[] = {
    {"NoFileNoLang", nullptr, nullptr, "ja_JP.PCK", 31},
    {"NoFileEmptyLang", nullptr, "", "ja_JP.PCK", 31},
    {"FileWithoutLang", "LUMC_TEST_A=1\n", nullptr, "<unset>", 31},
    {"LangC", nullptr, "C", "C", 1},
    {"LangLowerC", nullptr, "c.UTF-8", "c.UTF-8", 1},
    {"LangPck", nullptr, "JA_jp.pck", "JA_jp.pck", 31},
    {"OtherLetter", nullptr, "en_US.UTF-8", "en_US.UTF-8", 31},
    {"LangFromFile", "LANG=C\n", nullptr, "C", 1},
};

INSTANTIATE_TEST_SUITE_P(Lang, StartLangTest, ::testing::ValuesIn(kLangCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientStartTest, EnvironmentFileLines) {
    // The comment, the empty line, the line without '=' and the one with an empty name must be
    // passed over without ending the load. "a=b " shows the split at the first '=' and the kept
    // trailing blank, with the carriage return gone.
    WriteEnvFile(dir_.Path("env.txt"),
                 ";LUMC_TEST_A=comment\r\n\nLD_PRELOAD=/tmp/x.so\nno equals sign\n=empty name\n"
                 "LUMC_TEST_A=a=b \r\nLUMC_TEST_B=last without line end");
    env_.Set("QD_CLIENT_ENVFILE", dir_.Path("env.txt"));
    Start();
    EXPECT_EQ(Env("LUMC_TEST_A"), "a=b ");
    EXPECT_EQ(Env("LUMC_TEST_B"), "last without line end");
    EXPECT_EQ(Env("LD_PRELOAD"), "<unset>") << "loader variables are refused";
}

TEST_F(ClientStartTest, UnopenableNamedFileFallsBackToPath) {
    env_.Set("QD_CLIENT_ENVFILE", dir_.Path("missing"));
    // The first folder does not exist and the second ends in a slash, so the search must both go
    // on after a miss and cope with the trailing slash.
    env_.Set("PATH", dir_.Path("none") + ":" + dir_.Path("bin/"));
    WriteEnvFile(dir_.Path("bin/dudidad.irav"), "LUMC_TEST_A=from path\n");
    Start();
    EXPECT_EQ(Env("LUMC_TEST_A"), "from path");
}

struct LanguageCase {
    const char* name;
    std::optional<std::string> locale;
    uint16_t language;
    // False where LumcStart returns early for want of a locale; the port variable and the process
    // handle are then expected untouched.
    bool settingsMade;  // start ran to its end
};

class StartLanguageTest : public ClientStartTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StartLanguageTest, FollowsTheUserLocale) {
    const LanguageCase& c = GetParam();
    // Replaces the Japanese locale set by the fixture, so it has to come before Start.
    lumc::SetUserLocaleNameForTest(c.locale);
    Start();
    EXPECT_EQ(cv_->context->languageType, c.language);
    EXPECT_EQ(Env("LUMC_SERVICE_PORT_NUM"), c.settingsMade ? "0" : "<unset>");
    // Holds both ways: the handle must be registered after a full start and must not be after an
    // early return.
    EXPECT_EQ(lumc::Process().handle == cv_, c.settingsMade);
    EXPECT_EQ(cv_->context->protocol, lumc::kProtocolTcp);
    EXPECT_EQ(cv_->context->idleSupervision, lumc::kIdleSupervisionOn);
}

// Prefixes are compared without regard to case, so "jpn_x" counts as Japanese. The last row has no
// locale at all and must give English, 3, with the settings left unmade.
const LanguageCase kLanguageCases[] = {
    {"Japanese", std::string("Japanese_Japan.932"), 2, true},
    {"JpnPrefix", std::string("jpn_x"), 2, true},
    {"English", std::string("English_United States.1252"), 3, true},
    {"CannotBeSet", std::nullopt, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Language, StartLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientStartTest, ModeOneIsMultiModeAndStopForgetsTheProcessHandle) {
    PUMCVT* multi = nullptr;
    uint32_t rc = 0;
    multi = LumcStart(&rc, 1);
    EXPECT_EQ(multi->context->idleSupervision, lumc::kIdleSupervisionOff);
    // The default has to be off as well, since a later TCP/IP setting restores supervision from
    // it.
    EXPECT_EQ(multi->context->idleSupervisionDefault, lumc::kIdleSupervisionOff);
    EXPECT_NE(lumc::Process().handle, multi);
    Start(0);
    EXPECT_EQ(lumc::Process().handle, cv_);
    LumcStop(multi, &rc);
    EXPECT_EQ(lumc::Process().handle, cv_) << "stopping another context keeps the handle";

    // Static because a lambda without captures, as the plain function pointer of the hook needs,
    // can still reach it.
    static LumcClientContext* stopped = nullptr;
    lumc::Process().stopHook = [](LumcClientContext* c) { stopped = c; };
    // Saved beforehand because LumcStop frees cv_; afterwards the pointer is only compared, not
    // followed.
    LumcClientContext* const context = cv_->context;
    LumcStop(cv_, &rc);
    // The hook is process-wide and would otherwise run at the stops of later tests too.
    lumc::Process().stopHook = nullptr;
    EXPECT_EQ(stopped, context) << "the timer hook hears of the stop";
    EXPECT_EQ(lumc::Process().handle, nullptr);
    // Already stopped here, so the fixture's destructor must find null.
    cv_ = nullptr;
}

TEST_F(ClientStartTest, StopOfNullAndStopWithSegmentsHeld) {
    uint32_t rc = 99;
    LumcStop(nullptr, &rc);
    EXPECT_EQ(rc, 0u);
    Start();
    // Three sizes far apart, all left unreleased on purpose, so that the stop has to give them
    // back.
    for (uint32_t size : {10u, 1000u, 20000u}) {
        void* segment = nullptr;
        int32_t segmentRc = -1;
        ASGSG0(cv_, &segmentRc, size, 0, &segment);
        ASSERT_EQ(segmentRc, 0);
    }
    LumcStop(cv_, &rc);  // the leak checker of the sanitizer build sees that all is released
    EXPECT_EQ(rc, 0u);
    cv_ = nullptr;
}

// One call of LumcSetConnectionInfo with the status and the state it must leave. The two variables
// are held as text because that is how the environment stores them.
struct ConnectionCase {
    const char* name;
    uint32_t protocol;
    uint32_t port;
    uint16_t tunnelType;
    const char* url;
    int openType;
    const char* proxy;
    int proxyPort;
    int interval;
    uint32_t status;
    // Expected afterwards.
    uint32_t protocolAfter;
    const char* portVariable;
    const char* openTypeVariable;
    uint16_t proxyPortAfter;
    uint16_t intervalAfter;
    uint16_t idleSupervision;
};

// 1024 characters is the shortest length refused, since the NUL needs the last of the 1024 bytes.
// It must stay defined above kConnectionCases, whose rows take its c_str() during initialization.
const std::string kLongText(1024, 'u');

class ConnectionInfoTest : public ClientStartTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(ConnectionInfoTest, SetsOrFallsBack) {
    const ConnectionCase& c = GetParam();
    Start();
    EXPECT_EQ(LumcSetConnectionInfo(cv_, c.protocol, c.port, c.tunnelType, c.url, c.openType, c.proxy, c.proxyPort,
                                    c.interval),
              c.status);
    EXPECT_EQ(Env("LUMC_SERVICE_PORT_NUM"), c.portVariable);
    EXPECT_EQ(Env("LUMC_HTTP_OPEN_TYPE"), c.openTypeVariable);
    EXPECT_EQ(cv_->context->idleSupervision, c.idleSupervision);

    // No row expects 9, so an output that the call fails to write shows up in the checks below.
    uint32_t protocol = 9, port = 9, tunnelType = 9, openType = 9, proxyPort = 9, interval = 9;
    char url[1024];
    char proxy[1024];
    EXPECT_EQ(LumcGetConnectionInfo(cv_, &protocol, &port, &tunnelType, url, &openType, proxy, &proxyPort, &interval),
              0u);
    EXPECT_EQ(protocol, c.protocolAfter);
    // Reads back through the call what the environment check above saw directly, tying both views
    // of the port together.
    EXPECT_EQ(std::to_string(port), c.portVariable);
    EXPECT_EQ(std::to_string(openType), c.openTypeVariable);
    EXPECT_EQ(proxyPort, c.proxyPortAfter);
    EXPECT_EQ(interval, c.intervalAfter);
    // A refused setting must not leave parts behind: even when only the open type was bad, URL,
    // proxy and tunnel type have to be empty again.
    if (c.protocolAfter == 1) {
        EXPECT_STREQ(url, c.url);
        EXPECT_STREQ(proxy, c.proxy);
        EXPECT_EQ(tunnelType, c.tunnelType);
    } else {
        EXPECT_STREQ(url, "");
        EXPECT_STREQ(proxy, "");
        EXPECT_EQ(tunnelType, 0u);
    }
}

// Refused rows end alike, with TCP/IP, port "0", open type "1" and supervision back on, as started
// in mode 0. "OpenType4" shows it best: port 1234 is valid and stored first, yet the fallback puts
// "0". Of the accepted tunnel rows, interval 0 leaves supervision off (1), while 300 and 60 leave
// it on (0).
const ConnectionCase kConnectionCases[] = {
    {"TunnelNoProxyNoInterval", 1, 23, 2, "http://gw/x", 2, "", 0, 0, 0, 1, "23", "2", 0, 0, 1},
    {"TunnelInterval300", 1, 0, 1, "http://gw/x", 1, "", 0, 300, 0, 1, "0", "1", 0, 300, 0},
    {"TunnelWithProxy", 1, 0, 3, "http://gw/x", 3, "proxy.local", 8080, 60, 0, 1, "0", "3", 8080, 60, 0},
    {"OpenType4", 1, 1234, 2, "http://gw/x", 4, "", 0, 300, 106, 0, "0", "1", 0, 0, 0},
    {"PortAbove65535Tcp", 0, 70000, 0, nullptr, 0, nullptr, 0, 0, 105, 0, "0", "1", 0, 0, 0},
    {"TcpPort", 0, 5000, 0, nullptr, 0, nullptr, 0, 0, 0, 0, "5000", "1", 0, 0, 0},
    {"NullUrl", 1, 23, 2, nullptr, 2, "", 0, 0, 101, 0, "0", "1", 0, 0, 0},
    {"NullProxy", 1, 23, 2, "http://gw/x", 2, nullptr, 0, 0, 101, 0, "0", "1", 0, 0, 0},
    {"Url1024", 1, 23, 2, kLongText.c_str(), 2, "", 0, 0, 102, 0, "0", "1", 0, 0, 0},
    {"Proxy1024", 1, 23, 2, "http://gw/x", 2, kLongText.c_str(), 80, 0, 103, 0, "0", "1", 0, 0, 0},
    {"EmptyUrl", 1, 23, 2, "", 2, "", 0, 0, 104, 0, "0", "1", 0, 0, 0},
    {"ProxyPortZero", 1, 23, 2, "http://gw/x", 2, "p", 0, 0, 105, 0, "0", "1", 0, 0, 0},
    {"IntervalTooLarge", 1, 23, 2, "http://gw/x", 2, "", 0, 70000, 105, 0, "0", "1", 0, 0, 0},
    {"UnknownProtocol", 2, 23, 2, "http://gw/x", 2, "", 0, 0, 1, 0, "0", "1", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Settings, ConnectionInfoTest, ::testing::ValuesIn(kConnectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientStartTest, SettingsTraceHidesUrlCredentials) {
    env_.Set("PUMCJDBG", dir_.Path("trace"));
    // 3 is the level at which the settings are traced.
    env_.Set("PUMCJLVL", "3");
    lumc::ResetDebugTraceForTest();
    Start();
    LumcSetConnectionInfo(cv_, 1, 0, 2, "http://user:secret@gw/x", 2, "", 0, 0);
    const std::string trace = ReadFile(dir_.Path("trace"));
    lumc::ResetDebugTraceForTest();
    EXPECT_NE(trace.find("    protocol: HTTP\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("    tunnel server type: Servlet\n"), std::string::npos);
    EXPECT_NE(trace.find("    URL: http://xxxx@gw/x\n"), std::string::npos) << trace;
    // The interval passed above is 0, which switches supervision off for a tunnel.
    EXPECT_NE(trace.find("    AYT function is disabled.\n"), std::string::npos);
    // Searches the whole trace, so the password may not turn up in another line either.
    EXPECT_EQ(trace.find("secret"), std::string::npos);
}

TEST_F(ClientStartTest, IdleKillState) {
    uint32_t rc = 99;
    uint32_t value = 1;
    // The handle is null throughout, as the state is kept per process and not per context.
    LumcIdleKillStat(nullptr, &rc, 17, &value);
    EXPECT_EQ(rc, 0u);
    value = 2;
    LumcIdleKillStat(nullptr, &rc, 17, &value);
    EXPECT_EQ(rc, 16u);
    // 7 is neither the stored state nor a legal one, so the 1 expected below can only come from
    // the read.
    value = 7;
    LumcIdleKillStat(nullptr, &rc, 16, &value);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(value, 1u) << "unchanged by the refused value";
    LumcIdleKillStat(nullptr, &rc, 18, &value);
    EXPECT_EQ(rc, 16u);
    // Puts the state back to 0, since it would outlast this test.
    value = 0;
    LumcIdleKillStat(nullptr, &rc, 17, &value);
}

// Host aliases: the profile "Zovediz.ini" in the machine root's profile folder names the alias file.
struct AliasCase {
    const char* name;
    bool profile;
    const char* profileValue;  // the File key; "<file>" means the test's alias file
    const char* aliasFile;     // null: no alias file
    const char* host;
    // Has to stay below 80, the size of `out` in the test, because the byte at this index is
    // checked.
    size_t outSize;
    const char* expected;
    uint8_t aliasFlag;
};

class HostAliasTest : public ClientStartTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(HostAliasTest, MapsOrKeepsTheName) {
    const AliasCase& c = GetParam();
    Start();
    const std::string aliasPath = dir_.Path("aliases.txt");
    if (c.profile) {
        const std::string value = std::string(c.profileValue) == "<file>" ? aliasPath : c.profileValue;
        // The same key stands first in another section with a different value, so a lookup that
        // ignored sections would pick "/nowhere". The blanks around '=' must not become part of
        // the path.
        root_.WriteFile("windows/Zovediz.ini", "[Other]\r\nFile=/nowhere\r\n[Change-Host]\r\nFile = " + value + "\r\n");
    }
    if (c.aliasFile != nullptr) {
        std::ofstream(aliasPath, std::ios::binary) << c.aliasFile;
    }
    char out[80];
    // The fill makes the byte just behind the permitted size tell whether anything was written
    // there.
    std::memset(out, 'Z', sizeof out);
    int32_t rc = 99;
    lumc::LumcChgHostName(cv_, &rc, c.host, out, c.outSize);
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(out[c.outSize], 'Z') << "nothing written past the given size";
    EXPECT_EQ(cv_->context->hostAliasFound, c.aliasFlag);
}

// The commented entry comes before the real ones and must be skipped; of the two for "host", the
// first must win.
const char* const kAliases = ";host = commented\nother=o1\nhost = alias1 trailing\nhost=alias2\n";

// In the cut rows size 8 keeps 7 characters, "averyve", and size 5 keeps 4, "aver". The flag tells
// an alias from the unchanged name: it is 1 for the cut alias but 0 for the cut name.
// "DefaultTextMeansNoFile" stores the no-file text itself as the value, and the existing alias
// file must then go unused.
const AliasCase kAliasCases[] = {
    {"BlanksAroundEquals", true, "<file>", kAliases, "host", 64, "alias1", 1},
    {"NoBlanks", true, "<file>", "host=alias2\n", "host", 64, "alias2", 1},
    {"FirstMatchWins", true, "<file>", "srv alias3\nsrv=alias4", "srv", 64, "alias3", 1},
    {"LongerNameNoMatch", true, "<file>", kAliases, "hostx", 64, "hostx", 0},
    {"OtherCaseNoMatch", true, "<file>", kAliases, "HOST", 64, "HOST", 0},
    {"MissingAliasFile", true, "<file>", nullptr, "host", 64, "host", 0},
    {"DefaultTextMeansNoFile", true, "inifile not found", kAliases, "host", 64, "host", 0},
    {"NoProfile", false, "", kAliases, "host", 64, "host", 0},
    {"LongAliasIsCut", true, "<file>", "h averyveryverylongalias\n", "h", 8, "averyve", 1},
    {"LongNameIsCut", true, "<file>", nullptr, "averyveryverylongname", 5, "aver", 0},
};

INSTANTIATE_TEST_SUITE_P(Aliases, HostAliasTest, ::testing::ValuesIn(kAliasCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientStartTest, ProfileWriteKeepsOtherEntries) {
    root_.WriteFile("windows/Zovediz.ini", "[Change-Host]\r\nFile=/a\r\n[Other]\r\nKey=v\r\n");
    // Section and key are given in another case than in the file, and must replace the existing
    // entry rather than add a second one.
    ASSERT_TRUE(lumc::WriteProfileString("Zovediz.ini", "change-host", "file", "/b"));
    ASSERT_TRUE(lumc::WriteProfileString("Zovediz.ini", "New", "K", "1"));
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "Change-Host", "File", "", 259), "/b");
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "Other", "Key", "", 259), "v");
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "New", "K", "", 259), "1");
    // The length limit applies to the default too: "dflt" cut to 2 gives "df".
    EXPECT_EQ(lumc::ReadProfileString("Zovediz.ini", "New", "Missing", "dflt", 2), "df");
}

}  // namespace
