#include "setup_probe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>

#include "scoped_machine_root.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;

// Binds the console's name as the console does; -1 when it cannot.
int BindConsoleName() {
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, kConsoleMutexName, std::strlen(kConsoleMutexName));
    socklen_t size =
        static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + std::strlen(kConsoleMutexName));
    if (sock < 0 || bind(sock, reinterpret_cast<struct sockaddr*>(&address), size) != 0) {
        if (sock >= 0)
            close(sock);
        return -1;
    }
    return sock;
}

TEST(ConsoleRunningTest, RunningWhileTheNameIsHeld) {
    ASSERT_EQ(ConsoleRunning(), 0);
    ASSERT_EQ(ConsoleRunning(), 0); // the check itself leaves the name free
    int console = BindConsoleName();
    ASSERT_GE(console, 0);
    EXPECT_EQ(ConsoleRunning(), 1);
    close(console);
    EXPECT_EQ(ConsoleRunning(), 0);
}

class RetrievalInUseTest : public ::testing::Test {
protected:
    RetrievalInUseTest() : lock_(temp_.Path("retrieval/retrieval.loc")) {
        fs::create_directories(temp_.Path("retrieval"));
    }

    // Another open of the file, as a running server has, holding `length` bytes from `start`.
    int Hold(off_t start, off_t length) {
        int fd = open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
        return fd;
    }

    qv::testing::TempDir temp_;
    std::string lock_;
};

TEST_F(RetrievalInUseTest, AnyHeldByteOfTheMutexAndSlotsMeansInUse) {
    ASSERT_EQ(RetrievalInUse(lock_), 0);
    EXPECT_TRUE(fs::is_regular_file(lock_)); // created
    for (off_t byte : {0, 1, 17, 32}) {
        SCOPED_TRACE(byte);
        int server = Hold(byte, 1);
        EXPECT_EQ(RetrievalInUse(lock_), 1);
        close(server);
    }
    int beyond = Hold(33, 1);
    EXPECT_EQ(RetrievalInUse(lock_), 0);
    close(beyond);
    // The check's own lock is gone at once: a server can take every byte afterwards.
    int all = Hold(0, 33);
    close(all);
}

TEST_F(RetrievalInUseTest, MissingFolderIsFreeAndOtherFailuresAreFailures) {
    EXPECT_EQ(RetrievalInUse(temp_.Path("no such folder/retrieval.loc")), 0);
    EXPECT_FALSE(fs::exists(temp_.Path("no such folder")));
    fs::create_directories(lock_);
    EXPECT_EQ(RetrievalInUse(lock_), -1); // a folder in the file's place
    fs::remove(lock_);
    fs::create_symlink(temp_.Path("elsewhere"), lock_);
    EXPECT_EQ(RetrievalInUse(lock_), -1); // never through a link
    EXPECT_FALSE(fs::exists(temp_.Path("elsewhere")));
}

} // namespace
} // namespace qv::setup
