// CQDELDataDetailObjectNew: the path of a condition file. While a document is open the path is full;
// inside a saved document it is relative to the document's folder, so that a document and its
// condition files move together. The three path operations are pure text: "/" and "\" both separate,
// empty components are dropped, a component with ":" is a drive, results are built with "/", the file
// name (the text after the last separator) is never interpreted, and a double-byte character is never
// split at a trail byte that looks like a separator.
//
// A path that begins with "/" is a full path of this system: it has no drive, so it is kept whole
// where a path of another drive would be (made relative it would point into the document's folder
// once loaded). Relative paths may lead out of the document's folder with "..": opening the file
// named is what a condition file is for.
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "condfile_internal.h"
#include "dump_scope.h"
#include "objects/datadetailobject.h"

namespace {

constexpr std::string_view kSeparators = "/\\";
constexpr char kRoot = '/';

// The positions of every separator of `text`, outside double-byte characters.
std::vector<size_t> Separators(std::string_view text, uint32_t codePage) {
    std::vector<size_t> out;
    size_t from = 0;
    for (;;) {
        const size_t found = qv::platform::FindFirstOfOutsideDoubleByte(codePage, text.substr(from), kSeparators);
        if (found == std::string_view::npos)
            return out;
        out.push_back(from + found);
        from += found + 1;
    }
}

// The non-empty components of `text` between its separators; the text after the last separator is
// a component too unless `fileName` takes it.
std::vector<std::string> Components(std::string_view text, uint32_t codePage, std::string* fileName = nullptr) {
    std::vector<std::string> out;
    size_t begin = 0;
    for (size_t separator : Separators(text, codePage)) {
        if (separator > begin)
            out.emplace_back(text.substr(begin, separator - begin));
        begin = separator + 1;
    }
    if (fileName != nullptr)
        *fileName = std::string(text.substr(begin));
    else if (begin < text.size())
        out.emplace_back(text.substr(begin));
    return out;
}

// Equal without regard to the case of single-byte letters; double-byte characters compare exactly.
bool EqualNoCase(std::string_view a, std::string_view b, uint32_t codePage) {
    if (a.size() != b.size())
        return false;
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (qv::platform::IsDBCSLeadByteEx(codePage, x)) {
            if (x != y || (i + 1 < a.size() && a[i + 1] != b[i + 1]))
                return false;
            ++i;
        } else if (lower(x) != lower(y)) {
            return false;
        }
    }
    return true;
}

template <class List> std::string Joined(const List& components, const std::string& fileName, bool rooted) {
    std::string out = rooted ? std::string(1, kRoot) : std::string();
    for (const std::string& component : components)
        out += component + kRoot;
    return out + fileName;
}

} // namespace

void CQDELDataDetailObjectNew::GetImportedCondFilePath(LUMCString& path) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetImportedCondFilePath");
    path = m_strImportedCondFilePath;
}

void CQDELDataDetailObjectNew::SetImportedCondFilePath(LUMCString& path) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetImportedCondFilePath");
    m_strImportedCondFilePath = path;
}

LUMCString CQDELDataDetailObjectNew::getFileDir(LUMCString path) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::getFileDir");
    const std::string& text = path.bytes();
    const std::vector<size_t> separators = Separators(text, qv::platform::GetACP());
    if (separators.empty())
        return LUMCString();
    return LUMCString(text.substr(0, separators.back() + 1));
}

LUMCString CQDELDataDetailObjectNew::getRelativePath(LUMCString folder, LUMCString path) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::getRelativePath");
    const std::string& full = path.bytes();
    if (full.empty())
        return LUMCString();
    if (folder.bytes().empty())
        return path;
    const uint32_t codePage = qv::platform::GetACP();
    std::string fileName;
    const std::vector<std::string> pathFolders = Components(full, codePage, &fileName);
    std::deque<std::string> rest(pathFolders.begin(), pathFolders.end());
    const std::vector<std::string> folderComponents = Components(folder.bytes(), codePage);
    for (size_t k = 0; k < folderComponents.size(); ++k) {
        // Once a ".." stands in front, the next folder component is compared with it.
        if (!rest.empty() && EqualNoCase(rest.front(), folderComponents[k], codePage)) {
            rest.pop_front();
        } else if (k == 0) {
            // Another drive, or another tree of this system: the path stays full.
            return LUMCString(Joined(rest, fileName, full[0] == kRoot));
        } else {
            rest.emplace_front("..");
        }
    }
    return LUMCString(Joined(rest, fileName, false));
}

LUMCString CQDELDataDetailObjectNew::getFullPath(LUMCString folder, LUMCString path) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::getFullPath");
    const std::string& relative = path.bytes();
    if (relative.empty())
        return LUMCString();
    if (folder.bytes().empty() || relative[0] == kRoot)
        return path;
    const uint32_t codePage = qv::platform::GetACP();
    bool rooted = folder.bytes()[0] == kRoot;
    std::vector<std::string> result = Components(folder.bytes(), codePage);
    std::string fileName;
    for (const std::string& component : Components(relative, codePage, &fileName)) {
        if (component == ".")
            continue;
        if (component == "..") {
            if (!result.empty())
                result.pop_back();
        } else if (qv::platform::FindFirstOfOutsideDoubleByte(codePage, component, ":") != std::string_view::npos) {
            result.clear();
            rooted = false;
            result.push_back(component);
        } else {
            result.push_back(component);
        }
    }
    return LUMCString(Joined(result, fileName, rooted));
}

void CQDELDataDetailObjectNew::CheckImportedCondFilePath(const std::string& path) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::CheckImportedCondFilePath");
    lumo::condfile::EnterUserLocale(m_pSession, this, lumo::condfile::kCheckLocaleFunction);
    // Read and write, so that a file the user may not change fails as well; nothing is read or written.
    int error = 0;
    const int fd = lumo::condfile::OpenConditionFile(path, O_RDWR, &error);
    if (fd < 0)
        ThrowFileOpenErrorMessage(error, path);
    ::close(fd);
}
