// Test support for search runs: options, registered expressions with result files in a temporary
// folder, the run's pools, and the run itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qevasrc/qevaTestContext.h"
#include "scoped_machine_root.h"
#include "selsrc/selKeyword.h"
#include "selsrc/selRun.h"
#include "selsrc/selSkipChar.h"
#include "selsrc/selWorkMem.h"

namespace sel::testing {

// Holds everything one search run needs for the length of a test. Call Add for the expressions
// first, then Run with the paths that Input returned, and read Hits and Out afterwards; all of
// them share set, work and results.
class RunHarness {
public:
    // Uses EXPECT_EQ because a fatal ASSERT cannot be used in a constructor, so a failed setup
    // marks the test but does not stop it. The line feed defaults to 0 (LF), unlike SelRunRequest,
    // which defaults to 1.
    explicit RunHarness(int32_t inFileType, int32_t lineFeedMode = 0) : lineFeedMode_(lineFeedMode) {
        options.inFileType = inFileType;
        EXPECT_EQ(selSetSeparateCharacter(inFileType, &options.separate, nullptr, lineFeedMode, &t.ctx), 0);
        EXPECT_EQ(selCreatePools(&work, &t.ctx), 0);
    }
    ~RunHarness() {
        selFreePools(&work);
        selResetQuerySet(&set);
    }
    // The destructor releases the pools and the queries, so a copy would release them a second
    // time.
    RunHarness(const RunHarness&) = delete;
    RunHarness& operator=(const RunHarness&) = delete;

    // Registers an expression writing to its own file (or standard output); the file's path.
    std::string Add(const std::string& expression, int32_t writeMode = 0, bool toStdout = false) {
        auto* q = new SelQuery;
        EXPECT_EQ(selEnterKeywords(q, expression.c_str(), &options, &set, &t.ctx), 0) << expression << t.trace();
        q->text = expression;
        q->writeMode = writeMode;
        q->toStdout = toStdout;
        // The number is taken before the query is registered: with an empty set the file is out1.
        // For standard output the returned path stays empty.
        if (!toStdout)
            q->outPath = dir.Path("out" + std::to_string(set.count + 1));
        selRegisterQuery(&set, q);
        return q->outPath;
    }
    // Writes an input file in the temporary folder; its path.
    std::string Input(const std::string& name, const std::string& content) const {
        std::string path = dir.Path(name);
        // Binary mode and an explicit length keep CRLF and NUL bytes as the test gave them.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    }
    // Returns the code unchecked so that tests can expect failures. A schema path that is not
    // empty switches the schema on, which selRunSearch heeds for CSV only.
    int Run(const std::vector<std::string>& inputs, const std::string& schema = "") {
        SelRunRequest r;
        r.queries = &set;
        r.options = &options;
        r.lineFeedMode = lineFeedMode_;
        r.inputs = inputs;
        r.schemaInUse = schema.empty() ? 0 : 1;
        r.schemaPath = schema;
        return selRunSearch(r, &work, &results, &workSize, &t.ctx);
    }
    // Counts outputs from 0, and gives -1 for one without a result, as after a failed run, to tell
    // it from 0 hits.
    int64_t Hits(size_t output) const { return output < results.size() ? results[output].hits : -1; }
    // Counts queries from 1, unlike Hits, so the first file is Out(1); the query must be
    // registered.
    std::string Out(size_t query) const { return qv::testing::ReadFile(set.slots[query - 1]->outPath); }

    qeva::testing::TestContext t;
    SelOptions options{};
    SelQuerySet set;
    SelWork work;
    qv::testing::TempDir dir;
    std::vector<SelOutputResult> results;
    uint64_t workSize = 0;

private:
    int32_t lineFeedMode_;
};

} // namespace sel::testing
