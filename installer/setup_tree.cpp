/*
 * Copies and removes folder trees by walking them entry by entry, judging each entry by its own
 * type, not by what a link points to. CopyTree prepares the two top folders and hands each child
 * to CopyEntry, which recurses into subfolders. RemoveTreeKeeping passes a real folder to
 * RemoveKeeping, which descends only where a kept name may lie and gives other folders and links
 * to RemoveTree. A failed step returns -1 and ends the walk.
 */
#include "setup_tree.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qv::setup {
namespace {

namespace fs = std::filesystem;

// One entry of the source tree onto the same name below the target; entries are never followed.
int CopyEntry(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::file_status from = fs::symlink_status(source, ec);
    if (ec)
        return -1;
    fs::file_status to = fs::symlink_status(target, ec);
    // A missing target can set ec as well, so the type decides whether this is an error or just an
    // entry to create.
    if (ec && to.type() != fs::file_type::not_found)
        return -1;
    bool target_exists = fs::exists(to);

    if (fs::is_directory(from)) {
        if (target_exists && !fs::is_directory(to))
            return -1;
        // The two-path form gives the new folder the source folder's attributes, on POSIX its
        // permission bits.
        if (!target_exists && !fs::create_directory(target, source, ec))
            return -1;
        // A failed increment turns the iterator into the end iterator, so only ec tells a complete
        // listing from a broken one.
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            if (CopyEntry(it->path(), target / it->path().filename()) != 0)
                return -1;
        }
        return ec ? -1 : 0;
    }
    if (fs::is_symlink(from) || fs::is_regular_file(from)) {
        // An existing link is replaced, never written through; a folder is never replaced by a file.
        if (target_exists && !fs::is_regular_file(to) && !fs::is_symlink(to))
            return -1;
        if (fs::is_symlink(from)) {
            // A symbolic link cannot be created over an existing name, so the old entry goes
            // first.
            if (target_exists && !fs::remove(target, ec))
                return -1;
            fs::copy_symlink(source, target, ec);
            return ec ? -1 : 0;
        }
        // copy_file follows a link at the target and would overwrite the file behind it.
        if (fs::is_symlink(to) && !fs::remove(target, ec))
            return -1;
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        return ec ? -1 : 0;
    }
    return -1; // devices, pipes and sockets are nothing an installation holds
}

// Removes `path` (`relative` below the top folder) but the kept files inside it.
int RemoveKeeping(const fs::path& path, const std::string& relative, const std::vector<std::string>& kept) {
    bool leads_to_kept = false;
    for (const std::string& k : kept) {
        if (k == relative) {
            std::error_code ec;
            // Tested without following links, so a link or folder under a kept name falls through
            // to removal.
            if (fs::is_regular_file(fs::symlink_status(path, ec)))
                return 0;
        } else if (relative.empty() || (k.size() > relative.size() && k.compare(0, relative.size(), relative) == 0 &&
                                        k[relative.size()] == '/')) {
            // The "/" check stops partial names: for "var/etc/a", the folder "var" leads there but
            // "va" does not.
            leads_to_kept = true;
        }
    }
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (!leads_to_kept || !fs::is_directory(status)) {
        if (fs::is_directory(status) || fs::is_symlink(status))
            return RemoveTree(path.string());
        if (status.type() == fs::file_type::not_found)
            return 0;
        return fs::remove(path, ec) && !ec ? 0 : -1;
    }
    // Listed in full first, because removing entries during iteration leaves it unspecified what
    // the iterator still returns.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        return -1;
    for (const fs::path& entry : entries) {
        std::string name = entry.filename().string();
        if (RemoveKeeping(entry, relative.empty() ? name : relative + "/" + name, kept) != 0)
            return -1;
    }
    // A folder entered for a kept name that turned out missing is empty by now and goes too.
    if (fs::is_empty(path, ec) && !ec)
        fs::remove(path, ec);
    return ec ? -1 : 0;
}

} // namespace

int CopyTree(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (!fs::is_directory(fs::status(source, ec)))
        return -1;
    fs::file_status to = fs::status(target, ec);
    if (fs::exists(to)) {
        if (!fs::is_directory(to))
            return -1;
    } else if (!fs::create_directories(target, ec)) {
        return -1;
    }
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (CopyEntry(it->path(), fs::path(target) / it->path().filename()) != 0)
            return -1;
    }
    return ec ? -1 : 0;
}

int RemoveTree(const std::string& folder) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(folder, ec);
    // Tested before ec, which may also be set for a missing path.
    if (status.type() == fs::file_type::not_found)
        return 0;
    if (ec)
        return -1;
    if (fs::is_symlink(status))
        return fs::remove(folder, ec) && !ec ? 0 : -1;
    if (!fs::is_directory(status))
        return -1;
    fs::remove_all(folder, ec);
    return ec ? -1 : 0;
}

int RemoveTreeKeeping(const std::string& folder, const std::vector<std::string>& kept) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(folder, ec);
    if (status.type() == fs::file_type::not_found)
        return 0;
    // RemoveTree settles links, files and errors, so both removals return the same for them.
    if (ec || !fs::is_directory(status))
        return RemoveTree(folder);
    return RemoveKeeping(folder, "", kept);
}

} // namespace qv::setup
