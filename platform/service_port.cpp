#include "service_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "machine_root.h"

namespace qv::platform {

namespace {
constexpr long kLowestPort = 1;
constexpr long kHighestPort = 65535;
constexpr size_t kEntryBufferSize = 4096; // room for one entry's name, aliases and protocol
}  // namespace

std::optional<uint16_t> ServicePort(const char* name) {
    // The reentrant form: connections are made from many threads at once.
    struct servent entry {};
    struct servent* found = nullptr;
    char buffer[kEntryBufferSize];
    if (getservbyname_r(name, "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return ntohs(static_cast<uint16_t>(found->s_port));
    std::ifstream in(MachinePath(kServicesFile));
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string service, port_proto;
        if (!(words >> service >> port_proto))
            continue;
        size_t slash = port_proto.find('/');
        if (slash == std::string::npos || port_proto.substr(slash + 1) != "tcp")
            continue;
        bool match = service == name;
        for (std::string alias; !match && words >> alias;)
            match = alias == name;
        if (!match)
            continue;
        char* end = nullptr;
        long port = strtol(port_proto.c_str(), &end, 10);
        // Parsing must stop exactly at the slash, so "41x/tcp" is skipped; a number too big for
        // long comes back as a limit of long and fails the range check.
        if (end != port_proto.c_str() + slash || port < kLowestPort || port > kHighestPort)
            continue;
        return static_cast<uint16_t>(port);
    }
    return std::nullopt;
}

}  // namespace qv::platform
