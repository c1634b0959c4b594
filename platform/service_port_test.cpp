#include "service_port.h"

#include <gtest/gtest.h>

#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

// Names no system database holds, so the stand-in file decides.
TEST(ServicePort, StandInFileByNameOrAliasTcpOnly) {
    testing::ScopedMachineRoot root;
    // qvudp has a udp line before its tcp line, so 4103 shows that the search passes over the
    // first. The range ends are tried with 0, 65535 and 65536.
    root.WriteFile(kServicesFile,
                   "# qvnone 1/tcp\n"
                   "qvport  4101/tcp  qvalias  # note\n"
                   "qvudp   4102/udp\n"
                   "qvudp   4103/tcp\n"
                   "qvbad   41x/tcp\n"
                   "qvzero  0/tcp\n"
                   "qvbig   65536/tcp\n"
                   "qvnoproto 4104\n"
                   "qvlast  65535/tcp\n");
    struct Case {
        const char* name;
        std::optional<uint16_t> port;
    };
    // qvnone and note stand behind a '#', so neither may be found.
    const Case cases[] = {
        {"qvport", 4101},   {"qvalias", 4101},        {"qvudp", 4103},
        {"qvbad", std::nullopt}, {"qvzero", std::nullopt}, {"qvbig", std::nullopt},
        {"qvnoproto", std::nullopt}, {"qvnone", std::nullopt}, {"qvlast", 65535},
        {"note", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServicePort(c.name), c.port) << c.name;
}

TEST(ServicePort, NothingWithoutTheFile) {
    testing::ScopedMachineRoot root;
    EXPECT_EQ(ServicePort("qvport"), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
