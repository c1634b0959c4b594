// What the document's peer tests share: the API trace in a file of the test's folder with the record
// texts of one function id read back from it, and a run that a second thread meets while the peer
// holds its aggregation.
#pragma once

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/apitrace.h"
#include "testing/raised_by.h"

namespace lum_document::testing {

// Every API trace record goes to `path` (a tab-separated dump), whatever the environment said.
inline void TraceTo(const std::string& path) {
    ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
    ::setenv("QD_KESTAPITRACE_FILE", path.c_str(), 1);
    ::unsetenv("QD_KESTAPITRACE_TYPE");
    KestApiTraceRereadSettingsForTesting();
}

// The texts of the records of function id `id` in the trace dump `path`, in the order written.
inline std::vector<std::string> TraceTexts(const std::string& path, unsigned id) {
    std::vector<std::string> out;
    std::istringstream in(qv::testing::ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() >= 8 && fields[0] != "INDEX" && fields[4] == std::to_string(id))
            out.push_back(fields.size() == 9 ? fields[7] : "");
    }
    return out;
}

// What a second thread saw of a held run, and how the run ended.
struct HeldRun {
    int busy = -1; // the code of a second document's Execute on the same session
    lumd::testing::Raised run;
};

// Runs `document`'s Execute (mode 0) while `peer` holds its aggregation command (a [command] rule with
// `hold`): once the command is held, a second document on the document's session tries Execute, and
// then the run is ended by a forced end from that thread.
inline HeldRun ExecuteHeldThenCancel(serverpeer::ServerPeer& peer, CZovEdizDoc& document) {
    HeldRun out;
    CZovEdizDoc second;
    second.SetSession(document.GetSession());
    std::thread other([&] {
        const bool held = peer.log().WaitFor(
            [](const serverpeer::LogRecord& r) {
                return r.kind == serverpeer::RecordKind::kBlock && r.func == 0x302 &&
                       r.bytes.find("AGGREGATE") != std::string::npos;
            },
            std::chrono::seconds(10));
        if (held)
            out.busy = lumd::testing::RaisedBy([&] { second.Execute(nullptr, 0); }).code;
        document.CancelExecute(2);
    });
    out.run = lumd::testing::RaisedBy([&] { document.Execute(nullptr, 0); });
    other.join();
    second.SetSession(nullptr);
    return out;
}

} // namespace lum_document::testing
