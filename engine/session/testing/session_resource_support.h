// What the tests of the resource connections and lists share: answers of the resource list (2257) and
// of the connection check (2273), the server's environment descriptor (2215), the request blocks of
// the connect (2274), and a session opened on the road.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session_test_support.h"

namespace lumd::testing {

using lumvw::testing::Field;

// One 476-byte record of the resource list: name, comment, kind code and listed connect mode.
inline std::string ListedResource(const std::string& name, const std::string& comment, uint32_t kind,
                                  uint32_t listedMode) {
    return Le32(1) + Le32(kind) + Field("KIND" + std::to_string(kind), 52) + Field(name, 132) + Field(comment, 260) +
           Le32(0) + Le32(listedMode) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
}
inline std::string ResourceList(const std::vector<std::string>& records) {
    return AnswerRule("list", 2257).Form1({records}, 476).str();
}

// The connection check's answer.
struct CheckAnswer {
    uint32_t status = 0;
    uint32_t connectMode = 0;
    uint32_t userNameMode = 0;
    std::string registeredUser = "registered";
    uint32_t passwordMode = 5;
};
inline AnswerRule& AddCheck(AnswerRule& rule, const CheckAnswer& a) {
    return rule.Answer(664)
        .U32(512, a.status)
        .U32(516, a.connectMode)
        .U32(520, a.userNameMode)
        .Text(524, a.registeredUser)
        .U32(656, a.passwordMode);
}
inline std::string Check(const CheckAnswer& a, const std::string& ruleName = "check") {
    AnswerRule rule(ruleName, 2273);
    return AddCheck(rule, a).str();
}
// The check of one resource by name.
inline std::string CheckOf(const std::string& name, const CheckAnswer& a) {
    AnswerRule rule("check_" + name, 2273);
    rule.Match(324, name + '\0');
    return AddCheck(rule, a).str();
}

// The server's environment descriptor: access value A and descriptor B.
inline std::string Descriptor(uint32_t access, uint32_t descriptor) {
    return AnswerRule("descriptor", 2215).Answer(348).U32(340, access).U32(344, descriptor).str();
}

// The connect request the session sends.
inline std::string ConnectBlock(const std::string& name, uint32_t kind, const std::string& user, uint32_t passwordMode,
                                const std::string& password, const std::string& option = "") {
    return RequestBlock(2274, 992,
                        {{324, Field(name, 132)},
                         {456, Le32(kind)},
                         {460, Field(user, 132)},
                         {592, Le32(passwordMode)},
                         {596, Field(password, 132)},
                         {728, Field(option, 264)}});
}

class SessionResourceTest : public SessionTest {
protected:
    // A session of client `kind` opened on the road with `rules` in front (server `version`).
    CZovEdizSession& Open(const std::string& rules = {}, int kind = 3, uint32_t version = 80000000) {
        StartRoad(version, rules);
        session_ = NewSession(0, kind);
        session_->Open("alice", "secret", kHost, "");
        opened_ = Requests().size();
        return *session_;
    }
    // The requests since the session opened.
    std::vector<std::string> Since() const {
        const std::vector<std::string> all = Requests();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(opened_), all.end());
    }
    void Reopen() {
        session_.reset();
        Restart();
    }

    std::unique_ptr<CZovEdizSession> session_;
    size_t opened_ = 0;
};

// A file's whole bytes.
inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The type, function id and message of each record of an API trace file.
struct TraceRecord {
    std::string type, function, message;
};
inline std::vector<TraceRecord> TraceRecords(const std::string& path) {
    std::vector<TraceRecord> out;
    std::istringstream in(FileText(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 9 && fields[0] != "INDEX")
            out.push_back({fields[3], fields[4], fields[7]});
    }
    return out;
}

// Every trace of the process on, into traces_: the API trace file of all types (api.tsv), the engine
// base's debug trace at level 9 and its dump log. The settings are read once per process.
class SessionTraceAllTest : public SessionResourceTest {
protected:
    SessionTraceAllTest() {
        traces_ = dir_.Path("traces");
        std::filesystem::create_directories(traces_);
        env_.Set("QD_KESTAPITRACE_DUMP", "YES");
        env_.Set("QD_KESTAPITRACE_FILE", traces_ + "/api.tsv");
        env_.Set("QD_KESTAPITRACE_TYPE", std::nullopt);
        env_.Set("QD_KESTAPITRACE_MEMDUMP", std::nullopt);
        env_.Set("PUMCJDBG", traces_ + "/debug.log");
        env_.Set("PUMCJLVL", "9");
        env_.Set("QD_LOG_DUMP", "YES");
        env_.Set("QD_LOG_DIRECTORY", traces_);
    }
    std::string traces_;
};

} // namespace lumd::testing
