// Result files that appear only when whole.
//
// The engines write a result as their buffers fill, so a run that fails half-way (a full disk, a
// read error, a signal) would leave a result that ends on some record boundary and looks complete.
// A result therefore only becomes visible when the run has ended well:
// - a new result (the path is absent, or a regular file that the run replaces) is written to its
//   temporary beside the path (qevaResultTempPath, include/q7mzQevaResult.h), which takes the mode
//   of the file it replaces, and is renamed onto the path on commit; an append to an absent file
//   is a new result too, so a failed run leaves no file behind;
// - an appended result is written in place; the earlier length of a regular file is kept and the
//   file is cut back to it when the result is discarded;
// - standard output, and a replaced path that is not a regular file (a symbolic link, a pipe), are
//   written in place as they are, since a rename would replace the link or the pipe.
// A result is either committed or discarded, once; until then it holds an open descriptor.
// A run that was killed cannot remove its temporary: each open of a result at a path first removes
// the temporaries of that path whose process is gone (the folder is read once a second at most, so
// a run that opens many results in one folder reads it once).
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "q7mzQeva.h"
#include "qevasrc/qevaBuf.h"

// How a result file is being written.
struct QevaResultPlace {
    std::string temp;          // the temporary renamed onto the path on commit; "" when in place
    int64_t earlier = -1;      // the appended file's length before the run; -1 when none
    bool holdReplaced = false; // the commit holds the regular file it replaces (QevaReplacedFiles)
};

// The files that commits replace, let go on a few threads while the commits go on.
//
// A rename onto a regular file frees the replaced file when its last reference goes, inside the
// rename; on ext4 (mounted with discard) that costs more than the rename itself: a thousand
// replaced results took 140-190 ms to commit on one thread, 70-90 ms when each replaced file was
// held open across its rename and then closed on other threads (whose time is mostly spent waiting
// for the device). A commit holds the file it replaces and hands it here; the set closes it on its
// threads, started at the first file, and Finish closes what is left on the calling thread too and
// waits for them. Only the thread on which a replaced file's last reference drops changes: what is
// renamed, in which order, and what a failure reports stay those of the plain commit. Only files
// with blocks on ext2/3/4, where this was measured, are held: a network file system would move a
// replaced file that is still open aside under a name of its own instead.
class QevaReplacedFiles {
public:
    // At most `threads` threads of its own; 0 closes every file in Release itself.
    explicit QevaReplacedFiles(int threads) : most_(threads) {}
    ~QevaReplacedFiles() { Finish(); }
    QevaReplacedFiles(const QevaReplacedFiles&) = delete;
    QevaReplacedFiles& operator=(const QevaReplacedFiles&) = delete;

    // Holds the file at `path` that a rename is about to replace: its descriptor, or -1 when none
    // could be held (the rename then frees it as it would anyway). errno is kept.
    static int Hold(const std::string& path);
    // Closes `held` (a descriptor from Hold, or -1) on one of the threads.
    void Release(int held);
    // Closes every file released and waits for the threads; the set can be used again after it.
    void Finish();

private:
    void Work();

    int most_; // the most threads it runs (lowered when one cannot be started)
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<int> held_;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};

// Opens the result at `path` (none = standard output) for mode 1 (replace) or any other mode
// (append), as qevaOpenResultFile does, but in the place the rules above give. 0 with *fd set, or
// -9 with the system-call message for `path`.
int qevaOpenWholeResult(int* fd, const char* path, int32_t mode, QevaResultPlace* place, QevaMsgContext* ctx);
// Closes the descriptor (standard output stays open) and makes the result visible; a regular file
// that the result replaces is let go through `replaced` where one is given. 0; -11 with errno and
// *failedStep (QEVA_STEP_CLOSE) when the close or the rename failed, the result then discarded.
// Reports nothing: the caller names the failed step in its message.
int qevaCommitWholeResult(int fd, const std::string& path, QevaResultPlace* place, int32_t* failedStep,
                          QevaReplacedFiles* replaced = nullptr);
// Closes the descriptor and takes the result back: the temporary is removed, an appended file is
// cut back to its earlier length. errno is kept.
void qevaDiscardWholeResult(int fd, const std::string& path, QevaResultPlace* place);
// Writes out what `buf` holds and then ends the result as qevaCloseResultFile ends a file, with its
// trace lines: made visible when `keep` is set and everything was written, taken back otherwise.
// 0; -11 with errno of the failing call and *failedStep QEVA_STEP_WRITE (the final write) or
// QEVA_STEP_CLOSE (the close or the rename), the result then taken back; the clear's code when the
// buffer could not be emptied. Reports nothing: the caller names the failed step in its message.
int qevaCloseWholeResult(int fd, QevaBuf* buf, const std::string& path, QevaResultPlace* place, bool keep,
                         int32_t* failedStep, QevaMsgContext* ctx);
