// qvezrbkrsclsetunset, started under four names: qvezrbackup saves the tool set's management
// information (six folders) into a backup folder, qvezrrestore puts a saved copy back, and
// qvezrcsset / qvezrcsunset only check their command line and record a successful run.
//
//   tool set        backup folder        only plain files directly inside each folder are copied:
//   etc/rule        etc/rule             regular files found without following links (symbolic
//   etc/qeva        etc/qeva             links, devices and FIFOs are passed over, so a planted
//   data/etc        data/etc             link never carries an outside file in or out), with their
//   data/rule       data/rule            mode and times, and their owner when run as root; names
//   data/retrieval  data/retrieval       beginning with "." and subfolders are left out. Folders
//   data/total      data/total           are created with mode BKRS_FOLDER_MODE.
//
// A backup is built in <backup>/etctmp and <backup>/datatmp and then moved to <backup>/etc and
// <backup>/data, so an earlier backup is replaced only by a complete copy; a folder of that name
// that holds anything but an earlier backup's folders is never removed: the backup fails instead.
// A restore copies into the siblings "<etc>tmp" and "<data>tmp", moves the current folders to
// "<etc>back" and "<data>back" (a folder left there by an interrupted restore makes it fail), moves
// the copies in and removes the old ones; every failing step undoes the steps before it. Every move
// is RenameRetry (which refuses a folder at its target) on one file system.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <string>

#include "cmdframe.h"

#define BKRS_MODE_BACKUP 0
#define BKRS_MODE_RESTORE 1
#define BKRS_MODE_CSSET 2
#define BKRS_MODE_CSUNSET 3
#define BKRS_DIR_MAX 100
#define BKRS_FOLDER_MODE 0750
#define BKRS_FAILED 255

// Results of CheckOption.
#define BKRS_OK 0
#define BKRS_BAD_COUNT 1 /* wrong number of arguments: the usage is printed */
#define BKRS_BAD_DIR 2   /* too long, no full path, not 7-bit */
#define BKRS_NO_DIR 3    /* cannot be examined */
#define BKRS_NOT_DIR 4
#define BKRS_BAD_NAME 255 /* started under an unknown name */

struct BKRSOPT {
    int mode;
    std::string dir; // the backup folder, one final "/" removed (except for "/")
};

// The program name after the last "/", less its last four characters when it holds a ".",
// lower-cased.
std::string CutCommandName(const char* argv0);
// The mode by name (prefix comparison in the order backup, restore, csset, csunset) and the
// checked arguments; BKRS_OK or one of the results above after its message.
int CheckOption(CMDINFO* info, int argc, char** argv, BKRSOPT* option);
// The usage line of the mode on standard output, without label, followed by one blank.
void PrintUsage(int mode);

// Copies the six folders from the etc and data folders given to the target etc and data folders;
// on a failure removes the target etc tree (from the third folder on the target data tree too).
int ResourceCopy(const std::string& etc, const std::string& data, const std::string& target_etc,
                 const std::string& target_data);
// Removes each folder tree that is given (empty strings are passed over); failures are not reported.
void ResourceDelete(const std::string& first, const std::string& second);
// The regular files and symbolic links directly inside `source` into `target` (created with its
// missing parents), each link as the same link; 0, or -1 when the target cannot be made, the source
// cannot be listed or a copy fails.
int CopyPlainFiles(const std::string& source, const std::string& target);

// 0 or -1; the tool-set folders come from the context.
int backup(CMDINFO* info, const std::string& dir);
int restore(CMDINFO* info, const std::string& dir);

// Test seam: the move that backup and restore use (RenameRetry unless set; NULL restores it).
using BkrsRename = int (*)(const char* from, const char* to);
void SetBkrsRename(BkrsRename rename);

// The whole command after a successful start; the exit code.
int RunBkrs(CMDINFO* info);
