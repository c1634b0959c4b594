/*
 * Reads and writes the library folder list as one registry string, and turns a library name into
 * the file name to look for. The two list functions mirror each other: one joins with ":", the
 * other splits on it again.
 */
#include "library_path.h"

#include "registry.h"

namespace qv::platform {

std::vector<std::string> LibrarySearchFolders() {
    std::vector<std::string> folders;
    std::string setting = RegQueryString(RegHive::LocalMachine, kLoaderKey, kLibraryPathValue).value_or("");
    std::string part;
    // The added ":" closes the last part, so "/a;/b" needs no extra push after the loop.
    for (char c : setting + ":") {
        if (c == ':' || c == ';') {
            if (!part.empty())
                folders.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return folders;
}

int SetLibrarySearchFolders(const std::vector<std::string>& folders) {
    std::string setting;
    for (const std::string& folder : folders) {
        setting += (setting.empty() ? "" : ":") + folder;
    }
    return RegSetValue(RegHive::LocalMachine, kLoaderKey, kLibraryPathValue, RegValue::Sz(setting));
}

std::string SharedObjectName(std::string_view name) {
    size_t slash = name.rfind('/');
    std::string folder(slash == std::string_view::npos ? "" : name.substr(0, slash + 1));
    std::string file(slash == std::string_view::npos ? name : name.substr(slash + 1));
    if (file.empty())
        return std::string(name);
    if ((file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) || file.find(".so.") != std::string::npos) {
        return std::string(name);
    }
    std::string stem = file;
    // A bare ".dll" is too short to have a stem, so it takes the other branch and stays as
    // written.
    if (file.size() > 4) {
        std::string tail = file.substr(file.size() - 4);
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == ".dll")
            stem = file.substr(0, file.size() - 4);
        else if (file.find('.') != std::string::npos)
            return std::string(name); // another suffix: as written
    } else if (file.find('.') != std::string::npos) {
        return std::string(name);
    }
    // "dir/my.part.DLL" arrives here with folder "dir/" and stem "my.part" and gives
    // "dir/libmy.part.so".
    return folder + "lib" + stem + ".so";
}

} // namespace qv::platform
