// What the object model's tests share: a fixture that turns the API trace file and the dump log on in
// its own temporary folder, and readers of both.
//
// The trace and the dump log read their settings once per process at their first record; the fixture
// sets them before anything is recorded and makes both read them again, so each case writes into its
// own folder whether CTest runs it in a process of its own or the program runs every case in one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumcsysc_testing.h"
#include "scoped_machine_root.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "testing/raised_by.h"

namespace lumo::testing {

// One record of the API trace file.
struct TraceRecord {
    unsigned kind = 0; // KestTraceKind of the record type: 1 start, 2 end, 3 trace, 4 error
    unsigned function = 0;
    std::string session; // the pointers as the trace prints them
    std::string object;
    std::string text;
};

inline std::string TracePointer(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, KEST_TRACE_PTR, KestTracePointer(pointer));
    return text;
}

using lumd::testing::Raised;
using lumd::testing::RaisedBy;

// The address of an object about to be deleted, as a caller keeps a stale pointer: hidden from the
// compiler's tracking of freed pointers, which would otherwise warn about the very call under test.
inline std::uintptr_t StaleAddress(const void* object) {
    auto address = reinterpret_cast<std::uintptr_t>(object);
    asm volatile("" : "+r"(address));
    return address;
}

class TracedTest : public ::testing::Test {
protected:
    // `fileType` limits the trace file to records whose type is at most that type's (null: all).
    explicit TracedTest(const char* fileType = nullptr) {
        ::setenv("QD_KESTAPITRACE_DUMP", "YES", 1);
        ::setenv("QD_KESTAPITRACE_FILE", dir_.Path("api.tsv").c_str(), 1);
        if (fileType != nullptr)
            ::setenv("QD_KESTAPITRACE_TYPE", fileType, 1);
        else
            ::unsetenv("QD_KESTAPITRACE_TYPE");
        ::setenv("QD_LOG_DUMP", "YES", 1);
        ::setenv("QD_LOG_DIRECTORY", dir_.path().c_str(), 1);
        ::unsetenv("QD_LOG_INVALID");
        // Here rather than in SetUp: a derived fixture's SetUp need not call ours, and may trace.
        KestApiTraceRereadSettingsForTesting();
        LumcErrorLog_ResetForTesting();
    }

    // The records of the trace file with one of `functions`, in order.
    std::vector<TraceRecord> Records(std::vector<unsigned> functions) const {
        std::vector<TraceRecord> out;
        std::istringstream in(qv::testing::ReadFile(dir_.Path("api.tsv")));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            if (fields.size() < 8 || fields[0] == "INDEX")
                continue;
            TraceRecord r;
            r.kind = static_cast<unsigned>(std::stoul(fields[3]));
            r.function = static_cast<unsigned>(std::stoul(fields[4]));
            r.session = fields[5];
            r.object = fields[6];
            r.text = fields.size() == 9 ? fields[7] : "";
            for (unsigned f : functions)
                if (f == r.function)
                    out.push_back(r);
        }
        return out;
    }
    // Each of `functions` wrote the three frame records of a call without a session on `object` (kinds
    // 1, 1, 2), all with empty texts.
    void ExpectSessionlessFrame(std::vector<unsigned> functions, const std::string& object) const {
        for (unsigned id : functions) {
            const auto records = Records({id});
            ASSERT_EQ(records.size(), 3u) << id;
            const unsigned kinds[] = {1, 1, 2};
            for (std::size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(records[i].kind, kinds[i]) << id;
                EXPECT_EQ(records[i].session, TracePointer(nullptr)) << id;
                EXPECT_EQ(records[i].object, object) << id;
                EXPECT_EQ(records[i].text, "") << id;
            }
        }
    }
    // The dump log's lines that begin "LUM_O - ".
    std::vector<std::string> DumpLines() const {
        std::vector<std::string> out;
        std::istringstream in(qv::testing::ReadFile(dir_.Path("LumcD_.log")));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("LUM_O - ", 0) == 0)
                out.push_back(line);
        return out;
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
};

// A record as bytes: what `object` writes (mode 1) into the file at `path`.
template <class Object> std::string SavedRecord(Object& object, const std::string& path) {
    {
        std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
        object.Serialize2(&out, 1);
    }
    return qv::testing::ReadFile(path);
}

// Lets `object` read (mode 0) the record `bytes` from the file at `path`.
template <class Object> void LoadRecord(Object& object, const std::string& path, const std::string& bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::fstream in(path, std::ios::in | std::ios::binary);
    object.Serialize2(&in, 0);
}

// The bytes of a string literal that holds NUL bytes, without the literal's closing NUL.
inline std::string LiteralBytes(const char* text, std::size_t size) {
    return std::string(text, size - 1);
}
#define RECORD_BYTES(literal) ::lumo::testing::LiteralBytes(literal, sizeof literal)

} // namespace lumo::testing
