// serverpeer: the analysis-server test peer as a program, for tests that start it as a child.
//
//   serverpeer --fixture FILE [--bind 127.0.0.1] [--key-port N] [--data-port N] [--gateway-port N]
//              [--no-gateway] [--data-only] [--log FILE] [--script FILE]
//
// Prints "key=<port> data=<port> gateway=<port>" once listening (0 = ephemeral) and runs until
// SIGTERM or SIGINT. Exit status 0 after a stop, 2 for bad arguments or fixture, 1 when it cannot listen.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "server_peer.h"

namespace {

int Usage(const char* why) {
    std::fprintf(stderr,
                 "serverpeer: %s\nusage: serverpeer --fixture FILE [--bind ADDR] [--key-port N] [--data-port N]"
                 " [--gateway-port N] [--no-gateway] [--data-only] [--log FILE] [--script FILE]\n",
                 why);
    return 2;
}

bool Port(const char* text, uint16_t* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 0 || v > 65535)
        return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    serverpeer::PeerOptions options;
    options.gateway = true;
    std::string fixture_path, script_path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--no-gateway") {
            options.gateway = false;
        } else if (a == "--data-only") {
            options.data_only = true;
        } else if (!(v = value())) {
            return Usage(("missing value of " + a).c_str());
        } else if (a == "--fixture") {
            fixture_path = v;
        } else if (a == "--bind") {
            options.bind = v;
        } else if (a == "--key-port") {
            if (!Port(v, &options.key_port))
                return Usage("bad --key-port");
        } else if (a == "--data-port") {
            if (!Port(v, &options.data_port))
                return Usage("bad --data-port");
        } else if (a == "--gateway-port") {
            if (!Port(v, &options.gateway_port))
                return Usage("bad --gateway-port");
        } else if (a == "--log") {
            options.log_path = v;
        } else if (a == "--script") {
            script_path = v;
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    if (fixture_path.empty())
        return Usage("--fixture is required");
    serverpeer::Fixture fixture;
    std::string error;
    if (!serverpeer::LoadFixture(fixture_path, &fixture, &error)) {
        std::fprintf(stderr, "serverpeer: %s: %s\n", fixture_path.c_str(), error.c_str());
        return 2;
    }
    if (!script_path.empty()) {
        std::ifstream in(script_path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || !serverpeer::ParseScript(text.str(), &fixture, &error)) {
            std::fprintf(stderr, "serverpeer: %s: %s\n", script_path.c_str(), in ? error.c_str() : "cannot read");
            return 2;
        }
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr); // before any thread starts, so sigwait gets them
    serverpeer::ServerPeer peer(std::move(fixture));
    if (!peer.Start(options, &error)) {
        std::fprintf(stderr, "serverpeer: %s\n", error.c_str());
        return 1;
    }
    std::printf("key=%u data=%u gateway=%u\n", peer.key_port(), peer.data_port(), peer.gateway_port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    peer.Stop();
    return 0;
}
