// The bus-error guard: a guarded mapping whose file is cut short reads zeros and reports the fault;
// a fault outside every guarded mapping still ends the process as a bus error.
#include "qevasrc/qevaMapGuard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "scoped_machine_root.h"

namespace {

constexpr size_t kBytes = 4 * 65536;

struct MappedFile {
    explicit MappedFile(const std::string& path) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        const std::string bytes(kBytes, 'x');
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        void* p = mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE, fd, 0);
        EXPECT_NE(p, MAP_FAILED);
        base = static_cast<const volatile char*>(p);
    }
    ~MappedFile() {
        munmap(const_cast<char*>(base), kBytes);
        close(fd);
    }
    int fd = -1;
    const volatile char* base = nullptr;
};

TEST(QevaMapGuard, CutShortMappingReadsZerosAndTellsIt) {
    qv::testing::TempDir dir;
    MappedFile cut(dir.Path("cut"));
    MappedFile kept(dir.Path("kept"));
    const int a = qevaMapGuardAdd(const_cast<const char*>(cut.base), kBytes);
    const int b = qevaMapGuardAdd(const_cast<const char*>(kept.base), kBytes);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(ftruncate(cut.fd, 100), 0);
    EXPECT_EQ(cut.base[50], 'x');       // still in the file
    EXPECT_EQ(cut.base[kBytes - 1], 0); // past the new end: a page of zeros, no bus error
    EXPECT_EQ(kept.base[kBytes - 1], 'x');
    EXPECT_TRUE(qevaMapGuardFaulted(a));
    EXPECT_FALSE(qevaMapGuardFaulted(b));
    qevaMapGuardRemove(a);
    qevaMapGuardRemove(b);
    // A slot given back starts clean for the next mapping.
    const int again = qevaMapGuardAdd(const_cast<const char*>(kept.base), kBytes);
    EXPECT_FALSE(qevaMapGuardFaulted(again));
    qevaMapGuardRemove(again);
}

TEST(QevaMapGuardDeathTest, FaultOutsideGuardedMappingsIsStillABusError) {
    qv::testing::TempDir dir;
    MappedFile guarded(dir.Path("guarded"));
    MappedFile other(dir.Path("other"));
    const int slot = qevaMapGuardAdd(const_cast<const char*>(guarded.base), kBytes);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(ftruncate(other.fd, 0), 0);
    // Ended by the signal, or by the report of a sanitizer that had the signal before the guard.
    auto busError = [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    };
    EXPECT_EXIT((void)other.base[kBytes - 1], busError, "");
    qevaMapGuardRemove(slot);
}

} // namespace
