// The two exports of the bridge and the two ways to the viewer: the version-1.0 library with its
// shorter records, and the newer library with the entry table of the system's libraries.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "clients/lumxintr.h"
#include "library_path.h"
#include "viewer_messages.h"
#include "viewer_state.h"

namespace lumxintr {
namespace {

// A library loaded for one call, unloaded when it goes.
class LoadedLibrary {
public:
    // Only an absolute path is loaded: a bare name would let any folder on the search path supply
    // code that gets the live client handle.
    explicit LoadedLibrary(const std::string& path)
        : handle_(!path.empty() && path[0] == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary() {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    explicit operator bool() const { return handle_ != nullptr; }
    void* Find(const char* name) const { return dlsym(handle_, name); }

private:
    void* handle_;
};

template <class Fn> Fn EntryOf(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.Find(name));
}

struct SystemLibrary {
    const char* name; // as the system names it; the file is its shared-object name
    const char* entries[8];
};

// The fifteen entries in the table's order, by the library that exports them.
constexpr SystemLibrary kSystemLibraries[] = {
    {"LUMVWDIC_RULE_9000.dll", {"DICAPMakeRuleCond", "DICAPGetSumObjExprRule", "DICAPAddBaseRule"}},
    {"LUMVW00032_9000.dll",
     {"DICAPGetEntryDesc", "DICAPAddView", "DICAPAddCategory", "DICAPDelView", "DICAPWhoAmIEx", "DICAPGetView",
      "DICAPCheckSVstring", "DICAPSetDicExclusion"}},
    {"LUMCSYSC32_9000.dll", {"ASGSG0", "FRESG0", "reqstr", "GetCurrentPath"}},
};

// The folder this library was loaded from (empty when it cannot be told).
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The library's absolute path in `folder`; empty (loaded by no one) when the folder is not absolute.
std::string InFolder(const std::string& folder, const char* name) {
    if (folder.empty() || folder[0] != '/')
        return {};
    return folder + "/" + qv::platform::SharedObjectName(name);
}

void DeleteDataFile(const char* dataFile) {
    if (dataFile != nullptr && dataFile[0] != '\0')
        unlink(dataFile);
}

// The failure of a call: its box, and the data file gone.
void Fail(const ViewerState& state, int code, const char* dataFile) {
    ShowMessage(code, state.version, state.level);
    DeleteDataFile(dataFile);
}

bool Is3010(const ViewerState& state) {
    return state.version == 30 && state.level == 10;
}

void VersionOnePath(const ViewerState& state, void* cv, const char* name, const char* dataFile, intptr_t count,
                    const MinerItemRecord* records) {
    LoadedLibrary library(InFolder(state.installDirectory.bytes(), "Lumxscvc.dll"));
    if (!library)
        return Fail(state, kMsgCannotLoad, dataFile);
    const auto entry = EntryOf<LumxPellaMinerEntry>(library, "PellaMiner");
    if (entry == nullptr)
        return Fail(state, kMsgNoEntry, dataFile);
    // The viewer gets the selected columns, in their order.
    size_t selected = 0;
    for (intptr_t i = 0; records != nullptr && i < count; ++i)
        selected += records[i].selection == '1' ? 1 : 0;
    MinerItemRecordV10* out = nullptr;
    if (selected > 0) {
        out = static_cast<MinerItemRecordV10*>(std::calloc(selected, sizeof(MinerItemRecordV10)));
        if (out == nullptr)
            return Fail(state, kMsgNoMemory, dataFile);
    }
    size_t k = 0;
    for (intptr_t i = 0; k < selected && i < count; ++i) {
        const MinerItemRecord& from = records[i];
        if (from.selection != '1')
            continue;
        MinerItemRecordV10& to = out[k++];
        to.value1 = from.value1;
        std::memcpy(to.text2, from.text2, strnlen(from.text2, sizeof from.text2));
        to.value3 = from.value3;
        to.value5 = from.value5;
        to.value6 = from.value6;
    }
    int32_t word1 = 0, word2 = 0;
    char buffer[256] = {};
    entry(cv, &word1, name, dataFile, static_cast<intptr_t>(selected), out, &word2, buffer);
    std::free(out);
}

struct Arguments {
    void* cv;
    const char* name;
    const char* dataFile;
    intptr_t count;
    const MinerItemRecord* records;
    const char* textA;
    const char* textB;
    intptr_t numberA;
    intptr_t numberB;
    const char* textC;
    const char* textD;
    intptr_t numberC;
    const char* textE;
    void* tableHead;
    void* further;
};

void NewerPath(const ViewerState& state, const Arguments& a) {
    LoadedLibrary viewer(
        InFolder(state.installDirectory.bytes(), Is3010(state) ? "Lumxctrl_3010.dll" : "Lumxctrl.dll"));
    if (!viewer)
        return Fail(state, kMsgCannotLoad, a.dataFile);
    const auto entry = EntryOf<LumxChartLoomixEntry>(viewer, "ChartLoomix");
    if (entry == nullptr)
        return Fail(state, kMsgNoEntry, a.dataFile);

    MinerServerEntries table{};
    std::optional<LoadedLibrary> system[std::size(kSystemLibraries)];
    if (state.serverEngine != 0) {
        const std::string folder = OwnFolder();
        for (size_t i = 0; i < std::size(kSystemLibraries); ++i) {
            system[i].emplace(InFolder(folder, kSystemLibraries[i].name));
            if (!*system[i])
                return Fail(state, kMsgCannotLoad, a.dataFile);
        }
        size_t slot = 0;
        for (size_t i = 0; i < std::size(kSystemLibraries); ++i)
            for (const char* name : kSystemLibraries[i].entries)
                if (name != nullptr)
                    table.entry[slot++] = EntryOf<LumxEntryPoint>(*system[i], name);
    }
    char version[] = LUMXINTR_INTERFACE_VERSION;
    entry(a.cv, a.name, a.dataFile, a.count, a.records, a.textA, a.textB, a.numberA, a.numberB, a.textC, a.textD,
          a.numberC, a.textE, a.tableHead, a.further, version, &table);
}

} // namespace
} // namespace lumxintr

using namespace lumxintr;

extern "C" QV_EXPORT int IsInstalledChartLoomix(void) {
    ViewerState& state = State();
    StartUp(state);
    return state.installed != 0 ? 1 : 0;
}

extern "C" QV_EXPORT int ChartLoomix(void* cv, const char* name, const char* dataFile, intptr_t recordCount,
                                     const MinerItemRecord* records, const char* textA, const char* textB,
                                     intptr_t numberA, intptr_t numberB, const char* textC, const char* textD,
                                     intptr_t numberC, const char* textE, void* tableHead, void* further) {
    ViewerState& state = State();
    StartUp(state);
    Probe(state);
    if (state.installed == 0) {
        Fail(state, kMsgNotInstalled, dataFile);
        return 0;
    }
    if (tableHead != nullptr && (state.version == 10 || Is3010(state))) {
        Fail(state, kMsgNoTableHeads, dataFile);
        return 0;
    }
    if (state.version == 10) {
        VersionOnePath(state, cv, name, dataFile, recordCount, records);
        return 0;
    }
    NewerPath(state, {cv, name, dataFile, recordCount, records, textA, textB, numberA, numberB, textC, textD, numberC,
                      textE, tableHead, further});
    return 0;
}
