/*
 * Loads a library by building a full path in one folder after another and taking the first that
 * opens. A name with a folder skips that search, and a bare name found in no folder goes to
 * dlopen's own search at the end.
 */
#include "ar_loadlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library_path.h"

namespace {

// "/a.so" gives "/", "lib/a.so" gives "lib", and a path without a slash gives an empty string,
// which the search skips.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ProgramFolder() {
    std::string path(4096, '\0');
    // readlink adds no terminating zero, so the returned length trims the buffer.
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    path.resize(static_cast<size_t>(length));
    return FolderOf(path);
}

std::string DeliverablesFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&AR_LoadLibrary), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return FolderOf(info.dli_fname);
}

// Null covers both a missing file and one that fails to load; either way the search moves on.
void* TryOpen(const std::string& path) {
    if (access(path.c_str(), F_OK) != 0)
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

extern "C" {

AR_HMODULE AR_LoadLibrary(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    std::string file = qv::platform::SharedObjectName(name);
    if (file.find('/') != std::string::npos) {
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    std::vector<std::string> folders = {ProgramFolder(), DeliverablesFolder()};
    for (std::string& folder : qv::platform::LibrarySearchFolders())
        folders.push_back(std::move(folder));
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        if (void* module = TryOpen(folder + "/" + file))
            return module;
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

AR_FARPROC AR_GetProcAddress(AR_HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr)
        return nullptr;
    void* symbol = dlsym(module, name);
    return reinterpret_cast<AR_FARPROC>(symbol);
}

int AR_FreeLibrary(AR_HMODULE module) {
    if (module == nullptr)
        return -1;
    return dlclose(module) == 0 ? 0 : -1;
}

} // extern "C"
