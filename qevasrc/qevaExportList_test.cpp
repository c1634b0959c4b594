// The shared library's dynamic symbol table defines exactly the 29 exported functions.
//
// The table is read from the ELF file itself (what `nm -D --defined-only` lists): every symbol of
// .dynsym that has a section. The version script qevasrc/q7mzQeva.map keeps everything else local,
// weak instantiations of C++ library templates included.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/scoped_machine_root.h"

namespace {

// The expected names, which both tests below compare against. A new export has to be added here
// and in the version script, or one of the tests fails.
const std::set<std::string> kExports = {
    "QevaAllocHandleSelect",     "QevaInitSelect",           "QevaAddQuerySelect",
    "QevaDeleteQuerySelect",     "QevaSetSchemaSelect",      "QevaSetDataSelect",
    "QevaExecuteSelect",         "QevaFreeHandleSelect",     "QevaAllocHandleAnalyze",
    "QevaExecuteAnalyze",        "QevaSetWorkFolderAnalyze", "QevaSetDHBucketAnalyze",
    "QevaSetDHThresholdAnalyze", "QevaFreeHandleAnalyze",    "QevaAllocHandleReplace",
    "QevaInitReplace",           "QevaExecuteReplace",       "QevaFreeHandleReplace",
    "QevaGetErrorMessage",       "QevaGetErrorLevel",        "QevaGetMessageID",
    "QevaGetMessageText",        "QevaGetAPIName",           "QevaGetMemoryUsage",
    "QevaLibLo_GetMsgBody",      "QevaLibLo_BuildMessage",   "QevaLibLo_BuildErrorMessage",
    "qevaRlsOpelogOutPre",       "qevaRlsOpelogOutPost",
};

std::string LibraryPath() {
    return std::string(QV_BUILD_DIR) + "/lib/libq7mzQeva.so";
}

// Defined symbols of the dynamic symbol table of a 64-bit ELF file; every offset is checked
// against the file size before it is used.
bool DefinedDynamicSymbols(const std::string& path, std::set<std::string>* names, std::string* error) {
    // Opened at its end so that tellg gives the size. A file that cannot be opened gives an empty
    // vector, which the first size check below reports as "short file".
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> file(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    // Compares size with what is left after offset instead of adding the two, because a sum of
    // large header values could wrap. In a 100-byte file, offset 90 with size 20 fails as 20 > 10.
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    Elf64_Ehdr eh;
    // The comma expression stores the reason in *error and then returns false; the other failure
    // returns use the same form.
    if (!fits(0, sizeof eh))
        return *error = "short file", false;
    std::memcpy(&eh, file.data(), sizeof eh);
    // The class is checked before any other header field is used, since a 32-bit file lays those
    // fields out differently.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) {
        return *error = "not a 64-bit ELF file", false;
    }
    // Copies one section header out of the file, which also avoids reading it through a pointer
    // that may be misaligned. False means the index or the position lies outside the table or the
    // file.
    auto section = [&](uint32_t index, Elf64_Shdr* out) {
        uint64_t offset = eh.e_shoff + uint64_t{index} * eh.e_shentsize;
        if (index >= eh.e_shnum || eh.e_shentsize < sizeof *out || !fits(offset, sizeof *out))
            return false;
        std::memcpy(out, file.data() + offset, sizeof *out);
        return true;
    };
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        Elf64_Shdr strings;
        if (!section(i, &sh))
            return *error = "bad section table", false;
        if (sh.sh_type != SHT_DYNSYM)
            continue;
        // sh_link of a symbol table is the index of the section holding its names. The entry size
        // check also keeps the loop below moving, as a size of 0 would never advance it.
        if (!section(sh.sh_link, &strings) || !fits(sh.sh_offset, sh.sh_size) ||
            !fits(strings.sh_offset, strings.sh_size) || sh.sh_entsize < sizeof(Elf64_Sym)) {
            return *error = "bad symbol table", false;
        }
        // The bound takes whole entries only, so a cut entry at the end of the section is not
        // read.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sh.sh_size; at += sh.sh_entsize) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + at, sizeof sym);
            // Leaves out imported symbols, which have no section, entries without a name, and name
            // offsets outside the string table.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0 || sym.st_name >= strings.sh_size)
                continue;
            const char* name = file.data() + strings.sh_offset + sym.st_name;
            // The length is limited to the rest of the string table, in case the last name has no
            // ending NUL.
            names->insert(std::string(name, strnlen(name, strings.sh_size - sym.st_name)));
        }
        // Stops at the first dynamic symbol table.
        return true;
    }
    return *error = "no dynamic symbol table", false;
}

// Compares both ways, so a lost export and an additional one are reported separately and by name,
// then checks through the loader that the names really resolve.
TEST(QevaExportList, DynamicSymbolTableHoldsExactlyTheExports) {
    std::set<std::string> names;
    std::string error;
    ASSERT_TRUE(DefinedDynamicSymbols(LibraryPath(), &names, &error)) << error;
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    // set_difference needs sorted input, which both std::set operands provide.
    std::set_difference(kExports.begin(), kExports.end(), names.begin(), names.end(), std::back_inserter(missing));
    for (const std::string& name : names) {
        if (kExports.count(name) != 0)
            continue;
        extra.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "exported by mistake: " << ::testing::PrintToString(extra);

    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
    // not at some later call.
    void* lib = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& name : kExports)
        EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    for (const char* hidden : {"qevaFrameAllocHandle", "xmorv_InitSelect", "xmorv_AllocHandleAnalyze", "iIsDHMode"}) {
        EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
    }
    dlclose(lib);
}

// The version script names the same 29 functions.
TEST(QevaExportList, VersionScriptListsTheExports) {
    std::string text = qv::testing::ReadFile(std::string(QV_SOURCE_DIR) + "/qevasrc/q7mzQeva.map");
    size_t global = text.find("global:");
    size_t local = text.find("local:");
    ASSERT_NE(global, std::string::npos);
    ASSERT_NE(local, std::string::npos);
    // The 7 skips the length of "global:". What lies between the two keywords is the export list.
    std::string list = text.substr(global + 7, local - global - 7);
    std::set<std::string> names;
    // The words of the list: runs of letters, digits and "_" that do not begin with a digit.
    auto wordByte = [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // Takes one word per pass, so "QevaInitSelect;" yields the name and then steps over the
    // semicolon.
    for (size_t at = 0; at < list.size();) {
        size_t end = at;
        while (end < list.size() && wordByte(list[end]))
            ++end;
        // A run that begins with a digit cannot be a C name and is dropped whole.
        if (end > at && std::isdigit(static_cast<unsigned char>(list[at])) == 0)
            names.insert(list.substr(at, end - at));
        // Where no word starts, the position moves by one byte, so each pass makes progress.
        at = end > at ? end : at + 1;
    }
    EXPECT_EQ(names, kExports);
}

} // namespace
