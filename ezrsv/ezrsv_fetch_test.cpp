// The result fetch on the server's end of a socketpair, with send/ filled by hand and the worker
// states set directly, as the merge thread leaves them at the moments that matter.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "al_apkind.h"
#include "aprclient.h"
#include "ezrsv_handlers.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"
#include "ezrsv_workdir.h"
#include "server_harness.h"

namespace {

using namespace qv::ezrsv;
using qv::ezrsv::testing::AprClient;
using qv::ezrsv::testing::kReceived;
using qv::ezrsv::testing::RetrievalMachine;
using qv::ezrsv::testing::WriteFile;

constexpr int kAnswerMs = 60000;
// About 100 KB of lines, twenty times what the smallest socket buffer holds: the fetch is still
// sending the day, waiting on the reader, when the test moves the next day in.
constexpr int kDayLines = 1000;

// A day's file as the merge leaves it: the header, then lines of 100 bytes and more.
std::string DayFile(const std::string& day, int lines) {
    std::string file = "\"Date\",\"Host\",\"Key\",\"Text\"\r\n";
    for (int i = 0; i < lines; ++i)
        file += day + " 10:00:00,h,k" + std::to_string(i) + "," + std::string(80, 't') + "\r\n";
    return file;
}

class FetchTest : public qv::testing::MachineRootTest {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // The smallest buffer: an answer of a few records already waits for the console to read.
        int small = 1;
        ASSERT_EQ(setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
        g_server.io.sock = pair[0];
        g_server.io.sender = AP_SENDER_RETRIEVAL;
        client_ = std::make_unique<AprClient>(pair[1]);
        g_server.dirs = MakeWorkDirNames(machine_.Retrieval(), 4345);
        std::string failed;
        ASSERT_EQ(CreateWorkDirs(g_server.dirs, &failed), 0) << failed;
        g_search = SearchSettings{};
        g_result_offset = 0;
        g_server.request_state = 1;
        g_server.search_state = 0;
        g_server.merge_state = 0;
        g_server.search_failed = false;
    }
    void TearDown() override {
        close(g_server.io.sock);
        g_server.io.sock = -1;
        g_server.request_state = 0;
        g_server.merge_state = 0;
    }

    struct Fetched {
        int rc = -1;
        int lines = 0;
        int32_t more = -1;
    };
    // The answer to a fetch of `lines` lines that runs on its own thread; `while_sending` runs once
    // the answer's first bytes are in the socket, before the console reads any of them.
    Fetched Fetch(int32_t lines, const std::function<void()>& while_sending = {}) {
        auto request = AprClient::Request(AP_KIND_SERESREQ);
        ALsetextdata(request.get(), AP_TAG_LINECOUNT, &lines, sizeof lines);
        Fetched f;
        std::thread server([&] { f.rc = resultreq(request.get()); });
        if (while_sending) {
            struct pollfd readable = {client_->fd(), POLLIN, 0};
            EXPECT_EQ(poll(&readable, 1, kAnswerMs), 1);
            while_sending();
        }
        APRLIST* list = nullptr;
        EXPECT_EQ(client_->ReceiveAnswer(&list, kAnswerMs), kReceived);
        server.join();
        APRLISTITER iter;
        ALallgetextlist_init(list, AP_TAG_RESULTTEXT, &iter);
        while (void* value = ALallgetextlist(list, nullptr, &iter))
            f.lines += strcmp(static_cast<const char*>(value), "\n") == 0;
        if (void* more = ALgetextlist(list, AP_TAG_MORERESULTS))
            memcpy(&f.more, more, sizeof f.more);
        ALdelaprlist(list);
        return f;
    }

    RetrievalMachine machine_{root_};
    std::unique_ptr<AprClient> client_;
};

// The merge moves the last day into send/ and falls idle while the fetch is still sending the
// day before: the answer to the end of that day must say that more follows, or the console stops
// one day short.
TEST_F(FetchTest, ADayMovedInWhileTheDayBeforeIsSentIsAnnounced) {
    g_server.merge_state = 1;
    WriteFile(g_server.dirs.send + "20070801001.csv", DayFile("2007/08/01", kDayLines));
    Fetched first = Fetch(kDayLines + 1, [] {
        WriteFile(g_server.dirs.tmp + "20070802001.csv", DayFile("2007/08/02", 3));
        ASSERT_EQ(rename((g_server.dirs.tmp + "20070802001.csv").c_str(),
                         (g_server.dirs.send + "20070802001.csv").c_str()),
                  0);
        g_server.merge_state = 0;
    });
    EXPECT_EQ(first.rc, 0);
    EXPECT_EQ(first.lines, kDayLines);
    EXPECT_EQ(first.more, 1);

    Fetched last = Fetch(100);
    EXPECT_EQ(last.rc, 0);
    EXPECT_EQ(last.lines, 3);
    EXPECT_EQ(last.more, 0);
}

} // namespace
