// The relay in a real JVM against the real retrieval server: the shared-server listener on
// loopback starts qvezrretrieval for each connect, which checks the user's roles through the
// access-control library's stand-in and runs the real search command over small normalized
// logs of three days. Each test runs one group of the Java program's "retrieval-..." scenarios and
// then looks at what the servers left behind: the lock file, its slots, work directories, traces.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "al_apkind.h"
#include "al_aprdata_format.h"
#include "al_ltrace_reader.h"
#include "ar_bigendian.h"
#include "java_run.h"
#include "library_path.h"
#include "sc_file.h"
#include "server_harness.h"

namespace {

using namespace qv::ezrsv::testing;
using qv::seekbridge::testing::ExpectAllPassed;
using qv::seekbridge::testing::RunScenarios;
using qv::testing::ReadFile;

constexpr int kDefinitions = 45;
constexpr int kLogTypeLine = 5;
constexpr off_t kLockBytes = 33; // 32 server slots and the byte the slot search grows the file by
const std::string kHeader = "\"Date\",\"Host\",\"Key\",\"User\",\"Day\",\"Time\",\"Msg\"\r\n";
constexpr size_t kLongField = 30000; // a result field that arrives in two records

void Write(const std::string& path, const std::string& content, mode_t mode = 0600) {
    SCmkdir(path.substr(0, path.rfind('/')).c_str());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    chmod(path.c_str(), mode);
}

// qvezritem.csv: lines of 21 fields, the log-type line 5th; the items that the searches name
// ("User", "Day", "Time") 4th, 6th and 7th.
std::string ItemFile() {
    std::string file;
    for (int i = 1; i <= kDefinitions; ++i) {
        std::string n = std::to_string(i);
        std::string last = i == kLogTypeLine ? "LogType" : "Var" + n;
        std::string name = i == 4 ? "User" : i == 6 ? "Day" : i == 7 ? "Time" : "Name" + n;
        file += n + "," + name + ",1,2,0,3,0,Exp" + n + ",9,0,1,50,EName" + n + ",1,0,F,7,18,19,20," + last + "\n";
    }
    return file;
}

// A result line as the relay writes it: every field followed by 0x1E, then a line feed.
std::string Console(const std::string& csv_line) {
    std::string line;
    size_t at = 0;
    for (size_t comma; (comma = csv_line.find(',', at)) != std::string::npos; at = comma + 1)
        line.append(csv_line, at, comma - at).push_back('\x1e');
    return line + csv_line.substr(at) + "\x1e\n";
}

struct Received {
    uint32_t pid;
    uint16_t kind;
    uint8_t contflg;
};

// The records every server traced as received (RecvGui checkpoint 5 holds the record head).
std::vector<Received> ReceivedRecords(const std::string& log_dir) {
    std::vector<Received> all;
    DIR* d = opendir(log_dir.c_str());
    if (d == nullptr)
        return all;
    while (struct dirent* e = readdir(d)) {
        if (strncmp(e->d_name, "qvezrretrieval", strlen("qvezrretrieval")) != 0)
            continue;
        ALFTRCREADER* reader = ALropenlftrace((log_dir + "/" + e->d_name).c_str());
        ALFTRCREC rec{};
        unsigned char head[qv::ezr::aprdata::kRecordMax];
        for (int rc; reader != nullptr &&
                     (rc = ALreadlftrace(reader, &rec, reinterpret_cast<char*>(head), sizeof head)) != 2 && rc != -1;) {
            if (rc == 0 && strcmp(rec.name, "RecvGui") == 0 && rec.checkpoint == 5 &&
                rec.length >= qv::ezr::aprdata::kHeaderSize) {
                all.push_back({rec.pid, qv::ezr::LoadHost16(head + qv::ezr::aprdata::kKindAt),
                               head[qv::ezr::aprdata::kContflgAt]});
            }
        }
        ALrcloselftrace(reader);
    }
    closedir(d);
    return all;
}

class SeekBridgeRetrievalTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        std::string install = root_.Path("install/qvezr");
        scratch_ = root_.Path("scratch");
        // The rights check goes through the access-control stand-in of the build's outside-lib.
        qv::platform::SetLibrarySearchFolders({std::string(QV_BUILD_DIR) + "/outside-lib"});
        Write(root_.Path("qvfwsecapi/roles"), "alice qvsvcntl_secadmin,qvopmgr\nbob qvsvcntl_secadmin\n");
        // The folder the scenarios list is one an administrator made reachable beside NormalizeDir.
        Write(install + "/data/etc/qvezrconf.ini", "[Directory]\nNormalizeDir=" + scratch_ + "/normalized\n" +
                                                       "[Retrieval]\nSearchDirs=" + scratch_ + "/dirs\n");
        SCmkdir((install + "/data/rule").c_str());
        Write(install + "/var/etc/qvezritem.csv", ItemFile());
        Write(install + "/var/etc/csv.head", kHeader);
        Write(install + "/var/etc/ezrselect.cfg",
              ReadFile(std::string(QV_SOURCE_DIR) + "/ezrsv/var/etc/ezrselect.cfg"));
        for (const char* file : {"bin/morvSelect", "lib/libq7mzQeva.so"}) {
            std::string from = std::string(QV_BUILD_DIR) + "/" + file;
            std::string to = install + "/bin/morvSelect.dll" + from.substr(from.rfind('/'));
            SCmkdir((install + "/bin/morvSelect.dll").c_str());
            ASSERT_GE(SCfilecopy(from.c_str(), to.c_str()), 0) << from;
            chmod(to.c_str(), 0755);
        }

        // Three days; hits are user root, day 08/01 to 08/02, time 09:00:00 to 11:00:00. Each log is
        // in the order of its third field, as the merge of a day's results expects. The hit of the
        // second day ends in a field too long for one record.
        const std::string day1[] = {"2007/08/01 10:30:00,h1,k1,root,08/01,10:30:00,m",
                                    "2007/08/01 10:00:01,h1,k3,root,08/01,10:00:01,m"};
        const std::string day1b = "2007/08/01 09:00:00,h2,k2,root,08/01,09:00:00,m";
        const std::string day2 = "2007/08/02 10:00:00,h1,z,root,08/02,10:00:00," + std::string(kLongField, 'L');
        Log("normalized/h1_syslog_S_20070801001.csv", "2007/08/01 10:00:00,h1,k0,adm,08/01,10:00:00,m\r\n" + day1[0] +
                                                          "\r\n" + day1[1] + "\r\n" +
                                                          "2007/08/01 12:00:00,h1,k4,root,08/01,12:00:00,m\r\n");
        Log("normalized/h2_syslog_S_20070801002.csv", day1b + "\r\n");
        Log("normalized/h1_syslog_S_20070802001.csv",
            "2007/08/02 08:59:59,h1,y,root,08/02,08:59:59,m\r\n" + day2 + "\r\n");
        Log("normalized/h1_syslog_S_20070803001.csv", "2007/08/03 10:00:00,h1,a,root,08/03,10:00:00,m\r\n");
        Write(scratch_ + "/expected.bin", Console(day1[0]) + Console(day1b) + Console(day1[1]) + Console(day2));

        for (const char* dir : {"alpha", "beta", "bad\xffname", ".hidden"})
            SCmkdir((scratch_ + "/dirs/" + dir).c_str());
        Write(scratch_ + "/dirs/file.txt", "x");

        listener_ = std::make_unique<Listener>(root_.Path("qvshrsv.log"));
        ASSERT_NE(listener_->port(), 0);
        root_.WriteFile("services", "qvshrsv " + std::to_string(listener_->port()) + "/tcp\n");
    }

    void Log(const std::string& name, const std::string& lines) { Write(scratch_ + "/" + name, lines); }

    void Scenarios(const std::vector<std::string>& names, int minimum_checks) {
        ExpectAllPassed(RunScenarios(names, "127.0.0.1", scratch_, root_.path(),
                                     {"-Dseekbridge.listenerlog=" + root_.Path("qvshrsv.log"),
                                      "-Dseekbridge.retrieval=" + machine_.Retrieval()}),
                        minimum_checks);
    }

    // Every server has ended: the lock file keeps its 33 bytes, no slot is held and no work
    // directory remains.
    void ExpectNothingHeld() {
        struct stat st {};
        ASSERT_EQ(stat(machine_.LockPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_size, kLockBytes);
        for (off_t slot = 0; slot < kLockBytes; ++slot)
            EXPECT_FALSE(SlotHeld(machine_.LockPath(), slot)) << "slot " << slot;
        std::vector<std::string> left;
        DIR* d = opendir(machine_.Retrieval().c_str());
        ASSERT_NE(d, nullptr);
        while (struct dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && strcmp(e->d_name, "retrieval.loc") != 0)
                left.emplace_back(e->d_name);
        }
        closedir(d);
        EXPECT_TRUE(left.empty()) << left.front();
    }

    std::string scratch_;
    RetrievalMachine machine_{root_};
    std::unique_ptr<Listener> listener_;
};

TEST_F(SeekBridgeRetrievalTest, WholeSession) {
    Scenarios({"retrieval-session"}, 14);
    ExpectNothingHeld();
}

TEST_F(SeekBridgeRetrievalTest, ConditionsOverSeveralRecordsGetOneAnswer) {
    Scenarios({"retrieval-long"}, 7);
    // The server received the search as several records, all but the last flagged as continued.
    std::vector<Received> records = ReceivedRecords(machine_.LogDir());
    std::vector<uint8_t> search;
    for (const Received& r : records) {
        if (r.kind == AP_KIND_SESTRREQ)
            search.push_back(r.contflg & AP_CONT_CONT);
    }
    ASSERT_GE(search.size(), 2u) << "records received: " << records.size();
    EXPECT_EQ(search.back(), 0);
    EXPECT_EQ(std::count(search.begin(), search.end() - 1, AP_CONT_CONT), static_cast<long>(search.size() - 1));
}

TEST_F(SeekBridgeRetrievalTest, CancelDuringALongSearch) {
    Scenarios({"retrieval-cancel"}, 12);
    ExpectNothingHeld();
}

TEST_F(SeekBridgeRetrievalTest, RightsAndThe33rdConnect) {
    Scenarios({"retrieval-slots"}, 5 + 4 * 32);
    ExpectNothingHeld();
}

TEST_F(SeekBridgeRetrievalTest, SixteenSessionsAtOnce) {
    Scenarios({"retrieval-concurrency"}, 1 + 16 * 9);
    ExpectNothingHeld();
}

} // namespace
