// Test support of the front end: a writer that records what reaches it and answers with chosen writer
// codes, installed in place of the real writers' maker for the lifetime of a ScriptedWriters.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "outputbase.h"
#include "writers.h"

namespace lumc_output::testing {

// What one cell brought to the writer.
struct ScriptedCell {
    int kind = 0;
    bool null = false;   // a null data pointer
    std::string text;    // kinds 5 to 8
    int64_t integer = 0; // kinds 1 and 3: the 32-bit slot
    double number = 0;   // kind 4
    unsigned options = 0;
    int visible = -1; // WriteSheetEx only
    int rowSpan = -1;
};

struct Script {
    // Writer code per operation name ("OpenBook", "OpenSheet", "WriteSheet", "WriteSideCell", "CloseSheet",
    // "CloseBook");
    // an operation without one succeeds.
    std::map<std::string, int> codes;
    // Filled by the writer.
    int writerType = -1;
    int frameMode = -1;
    long charSet = -1;
    int style = -1;
    void* cvt = nullptr;
    std::string path;
    std::vector<ScriptedCell> cells;
    bool destroyed = false;
};

class ScriptedWriter : public CK_OutputBase {
public:
    using CK_OutputBase::OpenSheet;
    explicit ScriptedWriter(Script& script) : m_script(script) {}
    ~ScriptedWriter() override {
        m_script.destroyed = true;
        m_script.charSet = GetCharSet();
        m_script.style = GetStyle();
    }

    void SetFrameMode(int mode) override { m_script.frameMode = mode; }
    int OpenBook(int* ret, const char* path, int, TextList*) override {
        m_script.path = path != nullptr ? path : "";
        return Answer("OpenBook", ret);
    }
    int OpenSheet(int* ret, WidthList*, long, TextList&) override { return Answer("OpenSheet", ret); }
    int OpenSheet(int* ret, long, int, WidthList*, int, TextList*) override { return Answer("OpenSheet", ret); }
    int WriteSheet(int* ret, long, int, const void* data, unsigned length, int kind, unsigned char,
                   unsigned options) override {
        Record(data, length, kind, options);
        return Answer("WriteSheet", ret);
    }
    int WriteSheetEx(int* ret, long, int, const void* data, unsigned length, int kind, unsigned char, unsigned options,
                     int visible, int rowSpan) override {
        Record(data, length, kind, options);
        m_script.cells.back().visible = visible;
        m_script.cells.back().rowSpan = rowSpan;
        return Answer("WriteSheet", ret);
    }
    int WriteSideCell(int* ret, LUMCString, int, int, int, int, int, int) override {
        return Answer("WriteSideCell", ret);
    }
    int CloseSheet(int* ret, long, int, TextList*) override { return Answer("CloseSheet", ret); }
    int CloseBook(int* ret) override { return Answer("CloseBook", ret); }

private:
    int Answer(const char* operation, int* ret) {
        const auto found = m_script.codes.find(operation);
        *ret = found != m_script.codes.end() ? found->second : 0;
        return *ret == 0 ? 1 : 0;
    }
    void Record(const void* data, unsigned length, int kind, unsigned options) {
        ScriptedCell cell;
        cell.kind = kind;
        cell.null = data == nullptr;
        cell.options = options;
        if (data != nullptr) {
            if (kind == 1 || kind == 3) {
                uint32_t slot = 0;
                std::memcpy(&slot, data, sizeof slot);
                cell.integer =
                    kind == 3 ? static_cast<int64_t>(static_cast<int32_t>(slot)) : static_cast<int64_t>(slot);
            } else if (kind == 4) {
                std::memcpy(&cell.number, data, sizeof cell.number);
            } else {
                cell.text.assign(static_cast<const char*>(data), length);
            }
        }
        m_script.cells.push_back(cell);
    }
    Script& m_script;
};

// Replaces the writers' maker while it lives: every type gets a scripted writer, recording its type.
class ScriptedWriters {
public:
    explicit ScriptedWriters(Script& script) {
        Current() = &script;
        SetWriterMakerForTesting(&Make);
    }
    ~ScriptedWriters() {
        SetWriterMakerForTesting(nullptr);
        Current() = nullptr;
    }
    ScriptedWriters(const ScriptedWriters&) = delete;
    ScriptedWriters& operator=(const ScriptedWriters&) = delete;

private:
    static Script*& Current() {
        static Script* script = nullptr;
        return script;
    }
    static CK_OutputBase* Make(int writerType, void* cvt) {
        Script& script = *Current();
        script.writerType = writerType;
        script.cvt = cvt;
        return new ScriptedWriter(script);
    }
};

} // namespace lumc_output::testing
