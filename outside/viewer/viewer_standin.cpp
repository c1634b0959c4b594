// The outside data-mining viewer, as far as the bridge sees it: each entry appends what it received
// to the call log (viewer_calls_log.h) and returns 0. One source builds every library: the entry it
// exports and the name it logs come from compile definitions.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "clients/lumxintr_records.h"
#include "machine_root.h"
#include "qv_export.h"
#include "viewer_calls_log.h"

#if defined(QV_VIEWER_PELLAMINER) || defined(QV_VIEWER_CHARTLOOMIX)
namespace {

// Writes two digits per byte, high half first, so the byte 0x1f becomes 1f. FromHex in
// viewer_calls_log.h reads the pairs back in that order. Going through unsigned char keeps the
// shifted index within 0 to 15 for bytes of 0x80 and above.
std::string Hex(const void* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// A null text is logged as (null), since building a std::string from a null pointer is undefined.
// An empty text stays empty, so the log tells the two apart.
std::string Text(const char* text) {
    return text == nullptr ? "(null)" : text;
}

// The null test must come first, before stat sees the path. A directory also counts as existing.
bool Exists(const char* path) {
    struct stat st {};
    return path != nullptr && stat(path, &st) == 0;
}

// The mkdir result is ignored because the folder is usually there from an earlier call. If the log
// can't be opened the lines are dropped, and the entry still returns 0.
void Append(const std::string& lines) {
    mkdir(qv::platform::MachinePath("viewer").c_str(), 0755);
    if (FILE* f = std::fopen(qv::platform::MachinePath(viewer_standin::kCallsLog).c_str(), "ab")) {
        std::fwrite(lines.data(), 1, lines.size(), f);
        std::fclose(f);
    }
}

// The call field marks the start of a new ViewerCall for ReadViewerCalls, so this line has to
// precede the record and entries lines of the same call. Whether the data file exists is looked up
// during the call, so the answer holds even if the file is deleted afterwards.
std::string Head(const char* call, intptr_t count, const char* name, const char* dataFile) {
    return std::string("call=") + call + "\tlib=" QV_VIEWER_LIBRARY "\tcount=" + std::to_string(count) +
           "\tname=" + Text(name) + "\tfile=" + Text(dataFile) + "\tfile_exists=" + (Exists(dataFile) ? "1" : "0");
}

} // namespace
#endif

extern "C" {

#if defined(QV_VIEWER_PELLAMINER)
QV_EXPORT int PellaMiner(void* cv, int32_t* word1, const char* name, const char* dataFile, intptr_t recordCount,
                         const MinerItemRecordV10* records, int32_t* word2, char* buffer256) {
    std::string lines = Head("PellaMiner", recordCount, name, dataFile) + "\tcv=" + Pointer(cv) + "\n";
    // A count of 0 or below logs no record lines and never touches the records pointer.
    for (intptr_t i = 0; i < recordCount; ++i)
        lines += "record=" + std::to_string(i) + "\thex=" + Hex(&records[i], sizeof records[i]) + "\n";
    Append(lines);
    // The outputs the bridge provides, written as a viewer would.
    *word1 = 1;
    *word2 = 2;
    // The caller must supply 256 writable bytes here, and both word pointers must be valid.
    std::snprintf(buffer256, 256, "%s", "done");
    return 0;
}
#endif

#if defined(QV_VIEWER_CHARTLOOMIX)
QV_EXPORT int ChartLoomix(void* cv, const char* name, const char* dataFile, intptr_t recordCount,
                          const MinerItemRecord* records, const char* textA, const char* textB, intptr_t numberA,
                          intptr_t numberB, const char* textC, const char* textD, intptr_t numberC, const char* textE,
                          void* tableHead, void* further, const char* interfaceVersion,
                          const MinerServerEntries* entries) {
    std::string lines = Head("ChartLoomix", recordCount, name, dataFile) + "\tcv=" + Pointer(cv) +
                        "\ttextA=" + Text(textA) + "\ttextB=" + Text(textB) + "\tnumberA=" + std::to_string(numberA) +
                        "\tnumberB=" + std::to_string(numberB) + "\ttextC=" + Text(textC) + "\ttextD=" + Text(textD) +
                        "\tnumberC=" + std::to_string(numberC) + "\ttextE=" + Text(textE) +
                        "\ttablehead=" + Pointer(tableHead) + "\tfurther=" + Pointer(further) +
                        "\tversion=" + Text(interfaceVersion) + "\n";
    for (intptr_t i = 0; i < recordCount; ++i)
        lines += "record=" + std::to_string(i) + "\thex=" + Hex(&records[i], sizeof records[i]) + "\n";
    lines += "entries=";
    // The table's functions are only logged as addresses, never called. The comma goes before each
    // entry but the first, as the reader splits the list on commas.
    for (int i = 0; i < LUMXINTR_SERVER_ENTRY_COUNT; ++i)
        lines += (i ? "," : "") + Pointer(reinterpret_cast<const void*>(entries->entry[i]));
    Append(lines + "\n");
    return 0;
}
#endif

// Something to export when neither entry is built (the library without its entry point).
QV_EXPORT int LumxStandInLoaded(void) {
    return 1;
}

} // extern "C"
