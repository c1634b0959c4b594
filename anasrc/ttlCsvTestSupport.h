// Test support: one CSV read of an aggregation context over files in a temp folder, with every
// record the reader hands on kept as strings (and, on request, the records put in a grouping tree).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "anasrc/q_hyd.h"
#include "anasrc/t_csvr.h"
#include "anasrc/xmorv_GetAnalyze.h"
#include "platform/testing/scoped_machine_root.h"
#include "qevasrc/qevaEngine.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaMemReserv.h"

namespace ttl::testing {

// What the consumer saw of one record.
struct SeenRecord {
    std::vector<std::string> values;
    std::vector<int> marks;
    std::vector<int> markCounts;
    std::string key0; // the first group item's key bytes (empty when it has none)
};

class CsvRun {
public:
    explicit CsvRun(int32_t charCode = 0, int32_t lineFeedMode = 1) {
        EXPECT_EQ(xmorv_AllocHandleAnalyze(&context_, lineFeedMode, nullptr), 0);
        context_->charCode = charCode;
        EXPECT_EQ(ttlMemReservInit(&pool_, 1000, 0, Msg()), 0);
    }
    ~CsvRun() {
        iFreeHydra(&hydra_);
        ttlCsvReaderFree(&reader_);
        qevaFreeRpnFormula(&set_);
        if (info_ != nullptr) {
            iFreeFormulaInfo(info_);
            std::free(info_);
        }
        ttlMemReservFree(&pool_);
        xmorv_FreeHandleAnalyze(context_);
    }
    CsvRun(const CsvRun&) = delete;
    CsvRun& operator=(const CsvRun&) = delete;

    // Writes a file into the temp folder and returns its full path.
    std::string File(const std::string& name, const std::string& content) {
        std::string path = dir_.Path(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Reads the list `inFile` with the expressions; tree = true puts the records in a grouping tree;
    // hints = true keeps the group values the reader hints ahead (and hands them to the tree).
    int Read(const std::string& inFile, const char* g = "$a", const char* r = "count()", bool tree = false,
             bool hints = false) {
        QevaMsgContext* ctx = Msg();
        int rc = iCheckInfiles(ANALYZE_IN_CSV, inFile.c_str(), &context_->inFiles, context_);
        if (rc == 0)
            rc = iAnalyzeFormula(&set_, context_, g, r, &info_, ctx);
        if (rc == 0)
            rc = ttlCsvReaderInit(&reader_, context_, &pool_, ctx);
        if (rc == 0 && automatonOnly)
            reader_.simpleCut = 2;
        if (rc == 0 && tree)
            rc = iInitHydra(context_, info_, &hydra_, ctx);
        if (rc != 0)
            return rc;
        QevaLibLo_ClearMessage(ctx, "test");
        CsvConsumer consumer{tree ? &CsvRun::Insert : &CsvRun::Keep, this, hints ? &CsvRun::Hint : nullptr};
        return ttlAnalyzeRecord(&reader_, info_, &consumer, ctx);
    }

    int id() const { return context_->msg.current->id; }
    std::string text() const { return context_->msg.current->text; }
    QevaMsgContext* Msg() { return ttlGetMsgContext(context_); }
    AnalyzeContext* context() { return context_; }
    Hydra* hydra() { return hydra_; }

    std::vector<SeenRecord> records;
    std::vector<std::vector<std::string>> hinted; // group values per hint ("<none>" for no value)
    int hintAnswer = 1;                           // 0: the reader hints no more in the current read
    bool automatonOnly = false;                   // every record through the automaton, none cut simply

private:
    static int Keep(CsvReader* reader, GroupKeyRecord* key, void* user) {
        auto* self = static_cast<CsvRun*>(user);
        SeenRecord seen;
        const CsvFieldTable* t = reader->fields;
        for (int32_t c = 0; c < t->count; ++c) {
            const CsvField& f = t->fields[c];
            seen.values.emplace_back(t->text + f.offset, static_cast<size_t>(f.length));
            seen.marks.push_back(f.marks);
            seen.markCounts.push_back(f.markCount);
        }
        if (key->count > 0 && key->entries[0].key != nullptr)
            seen.key0.assign(reinterpret_cast<const char*>(key->entries[0].key),
                             static_cast<size_t>(key->entries[0].keyLength));
        self->records.push_back(seen);
        return 0;
    }
    // Every hint is kept; the answer is hintAnswer.
    static int Hint(const GroupValue* values, void* user) {
        auto* self = static_cast<CsvRun*>(user);
        std::vector<std::string> seen;
        for (int32_t i = 0; i < self->info_->group->count; ++i) {
            const GroupValue& v = values[i];
            seen.push_back(v.text != nullptr ? std::string(v.text, static_cast<size_t>(v.length)) : "<none>");
        }
        self->hinted.push_back(seen);
        if (self->hydra_ != nullptr)
            ttlHydraAhead(self->hydra_, self->info_->group, values);
        return self->hintAnswer;
    }
    static int Insert(CsvReader* reader, GroupKeyRecord* key, void* user) {
        auto* self = static_cast<CsvRun*>(user);
        Keep(reader, key, user);
        return iMakeHydra(self->info_, self->info_->existing, key, reader->fields, self->context_->charCode,
                          self->hydra_, self->context_->phase, reader, self->Msg());
    }

    qv::testing::TempDir dir_;
    AnalyzeContext* context_ = nullptr;
    QevaMemReserv* pool_ = nullptr;
    QevaRpnFormulaSet* set_ = nullptr;
    AnalyzeFormulaInfo* info_ = nullptr;
    CsvReader reader_{};
    Hydra* hydra_ = nullptr;
};

} // namespace ttl::testing
