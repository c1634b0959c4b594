// Copying and removing the installed folder trees, in-process: no command interpreter ever sees a
// path, so a path holding quotes, "$(...)" or backquotes is just a path.
#pragma once

#include <string>
#include <vector>

namespace qv::setup {

// Copies the folder `source` with every file and subfolder (empty ones too) to `target`, made a
// folder together with its missing parents. Existing files are overwritten without asking; a
// symbolic link is copied as a link and never followed, on either side. 0, or -1 when the source is
// not a folder, the target (or an entry inside it) exists but is not of the source's kind, or an
// entry cannot be read or written; what was copied before a failure stays.
int CopyTree(const std::string& source, const std::string& target);

// Removes the folder with everything inside it, never following a link (a link is removed as an
// entry). 0 also when nothing exists there; -1 when it is not a folder or cannot be removed whole.
int RemoveTree(const std::string& folder);

// RemoveTree, but the regular files named in `kept` (paths relative to `folder`, "/"-separated) stay
// where they are, with the folders that lead to them; everything else goes. A kept name that is a
// link or a folder is removed like any other entry. 0, or -1 as RemoveTree.
int RemoveTreeKeeping(const std::string& folder, const std::vector<std::string>& kept);

} // namespace qv::setup
