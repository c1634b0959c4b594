/*
 * Finds the program that opens a file: an .exe is its own program, and other types are looked up
 * by extension in the machine registry. The file must exist before its type matters.
 */
#include "file_association.h"

#include <sys/stat.h>

#include "registry.h"

namespace qv::platform {
namespace {

// stat follows symbolic links; a folder or a missing path gives false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ".xls" of "/a/b/QDE.xls", lower-cased; empty without an extension.
std::string ExtensionOf(std::string_view file) {
    const size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    // Searching after the last slash keeps a dot in a folder name from counting: "/a.b/book" has
    // no extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot));
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

} // namespace

int FindExecutable(std::string_view file, std::string_view directory, std::string* program) {
    if (file.empty())
        return kFindExecutableFileNotFound;
    std::string path(file);
    // "/data" and "/data/" both turn "book.xls" into "/data/book.xls".
    if (file.front() != '/' && !directory.empty())
        path = std::string(directory) + (directory.back() == '/' ? "" : "/") + path;
    if (!IsRegularFile(path))
        return kFindExecutableFileNotFound;
    const std::string extension = ExtensionOf(path);
    std::string found;
    if (extension == ".exe") {
        found = path;
    } else {
        if (extension.empty())
            return kFindExecutableNoAssociation;
        found = RegQueryString(RegHive::LocalMachine, kFileAssociationsKey, extension).value_or("");
        // An entry whose program no longer exists counts as no association.
        if (found.empty() || !IsRegularFile(found))
            return kFindExecutableNoAssociation;
    }
    // Written only on success.
    if (program != nullptr)
        *program = found;
    return kFindExecutableFound;
}

} // namespace qv::platform
