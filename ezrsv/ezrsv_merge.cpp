/*
 * Runs the merge thread, which turns numbered search results into sorted files per day. MergeAll
 * takes results from Getfile in sequence order, makes the first one of a day that day's first
 * file, merges later ones in with Mergefile, and calls Rename to move the day to send/ when
 * another day begins or no result is left. Control comes through g_server: request_state brings a
 * cancel (2) or the end (-1), search_state tells when the search is over, and merge_state reports
 * the outcome. tmp/ must hold a single day at a time, since Mergefile counts its files and Rename
 * moves them all.
 */
#include "ezrsv_merge.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "al_csv.h"
#include "ar_fmt.h"
#include "ezrsv_record.h"
#include "ezrsv_search.h"
#include "ezrsv_server.h"
#include "ezrsv_worker.h"

namespace qv::ezrsv {
namespace {

constexpr size_t kSequencePrefixMax = 3; // digits before the "_" of a numbered result
constexpr int kGetfilePollSliceMs = 50;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void SetState(int state) {
    SetWorkState(&g_server.merge_state, state);
}

std::string Three(int n) {
    char text[16];
    snprintf(text, sizeof text, "%03d", n);
    return text;
}

// The name without .csv belongs to an output still being written, so new outputs and the old files
// they are merged from can share numbers: day 20240131 with n 2 gives 20240131002 and
// 20240131002.csv.
std::string DayFile(const std::string& day, int n, bool csv) {
    return g_server.dirs.tmp + day + Three(n) + (csv ? ".csv" : "");
}

// Reads one whole line with its line end; false at the end of the file.
bool ReadLine(FILE* f, std::string* line) {
    line->clear();
    int c = 0;
    while ((c = getc(f)) != EOF) {
        line->push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line->empty();
}

// The third CSV field of a line; false when one of the first three is empty or over 30 bytes.
bool SortField(const std::string& line, std::string* field) {
    std::string copy = line;
    char* p = copy.data();
    std::vector<char> out(kFieldBufferSize);
    for (int i = 0; i < 3; ++i) {
        int n = ALGetCSVItem(&p, out.data(), static_cast<int>(out.size()));
        // Mergefile treats a false here as a read failure and gives up the merge. The limit covers
        // the first two fields too, though their text is not used.
        if (n < 1 || static_cast<size_t>(n) > kSortFieldMax)
            return false;
    }
    field->assign(out.data());
    return true;
}

int WriteFailed(const std::string& path) {
    AR_lfmt(nullptr, kMsgWriteFile, path.c_str(), nullptr);
    return -1;
}

int ReadFailed(const std::string& path) {
    AR_lfmt(nullptr, kMsgReadFile, path.c_str(), nullptr);
    return -1;
}

// Opens the next output of the day (after removing one of the name) and writes the header.
int OpenOutput(MergeData* data, const std::string& day, FILE** output, uint64_t* size) {
    ++data->out_count;
    std::string path = DayFile(day, data->out_count, false);
    // The file is opened for appending, so a leftover of the same name would otherwise stay in
    // front of the new header.
    my_remove(path);
    *output = fopen(path.c_str(), "ab");
    if (*output == nullptr)
        return WriteFailed(path);
    *size = data->header.size();
    if (fwrite(data->header.data(), 1, data->header.size(), *output) != data->header.size()) {
        fclose(*output);
        *output = nullptr;
        return WriteFailed(path);
    }
    return 0;
}

// The files of tmp/ (not "." and "..").
std::optional<std::vector<std::string>> TmpFiles() {
    DIR* dir = opendir(g_server.dirs.tmp.c_str());
    if (dir == nullptr) {
        AR_lfmt(nullptr, kMsgOpenDir, g_server.dirs.tmp.c_str(), nullptr);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

// The first result of a day becomes the day's first file.
int StartDay(const std::string& day, const std::string& result) {
    std::string target = DayFile(day, 1, true);
    my_remove(target);
    // Renamed, not rewritten: the result keeps its own header line and order as the day's first
    // file, so it must arrive sorted by its third field for later merges to work.
    if (rename(result.c_str(), target.c_str()) != 0) {
        WriteFailed(target);
        return -1;
    }
    return 0;
}

// One merge request: the result sequence in order, day by day. Leaves the merge state.
void MergeAll() {
    MergeData data;
    data.expected = g_worker_limits.first_sequence;
    std::string day, last_day;
    bool day_flag = false;
    for (;;) {
        int r = Getfile(&data);
        if (r == -1) {
            SetState(-1);
            return;
        }
        if (r == 1 && !day_flag) {
            SetState(0);
            return;
        }
        // With no result left, the emptied day differs from last_day, so control falls into the
        // day change below: Rename sends off the last day, and the cleared day_flag then ends the
        // request with state 0.
        if (r == 1) {
            day.clear();
            day_flag = false;
        } else {
            const std::string& path = data.current;
            day = path.size() >= kResultDateFromEnd ? path.substr(path.size() - kResultDateFromEnd, kDateLength) : "";
        }
        if (r == 0 && last_day.empty()) {
            if (StartDay(day, data.current) != 0) {
                SetState(2);
                return;
            }
            last_day = day;
            day_flag = true;
            continue;
        }
        if (day != last_day) {
            // Must run before StartDay, because Rename moves whatever tmp/ holds and would take
            // the new day's file along.
            if (Rename() != 0) {
                SetState(-1);
                return;
            }
            if (!day_flag) {
                SetState(0);
                return;
            }
            if (StartDay(day, data.current) != 0) {
                SetState(2);
                return;
            }
            last_day = day;
            continue;
        }
        int merged = Mergefile(&data, day, data.current);
        if (merged != 0) {
            // A cancelled merge becomes state 2, on which merge() empties tmp/ and send/,
            // half-written outputs included, and goes on; a failure becomes -1, which ends the
            // thread.
            SetState(merged == 1 ? 2 : -1);
            return;
        }
    }
}

} // namespace

int Getfile(MergeData* data) {
    bool last_scan = false;
    for (;;) {
        int request = g_server.request_state.load();
        if (request == 2)
            return 1;
        if (request == -1)
            return -1;
        // Read before the scan: a search that is over has renamed its last result already.
        bool search_over = g_server.search_state.load() == 0;
        DIR* dir = opendir(g_server.dirs.result.c_str());
        if (dir == nullptr) {
            AR_lfmt(nullptr, kMsgOpenDir, g_server.dirs.result.c_str(), nullptr);
            return -1;
        }
        std::string found;
        while (struct dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            const char* underscore = strchr(name, '_');
            size_t digits = underscore != nullptr ? static_cast<size_t>(underscore - name) : 0;
            if (digits == 0 || digits > kSequencePrefixMax)
                continue;
            // Names are matched by value: for expected 12, both "12_..." and "012_..." fit, while
            // "1a_..." fails because strspn counts 1 digit where 2 characters stand before the
            // underscore.
            if (strspn(name, "0123456789") != digits || atoi(name) != data->expected)
                continue;
            found = name;
            break;
        }
        closedir(dir);
        if (!found.empty()) {
            data->current = g_server.dirs.result + found;
            data->expected = NextSequence(data->expected);
            return 0;
        }
        if (last_scan)
            return 1;
        if (search_over) {
            // The folder is listed once more before giving up, so the end of the results rests on
            // two empty scans.
            last_scan = true;
            continue;
        }
        // The wait is cut into slices so that a cancel or server end is seen within about 50 ms.
        // The total rounds up: a poll_ms of 120 sleeps three slices, 150 ms.
        for (int slept = 0; slept < g_worker_limits.poll_ms && g_server.request_state.load() != 2 &&
                            g_server.request_state.load() != -1;
             slept += kGetfilePollSliceMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kGetfilePollSliceMs));
        }
    }
}

int Outputfile(MergeData* data, FILE** output, uint64_t* size, const std::string& day, std::string_view line) {
    // A line that would bring the file exactly to the limit moves on too: at a limit of 1000 with
    // 900 bytes written, a line of 100 starts a new file. The test is made once, so a line too
    // long even for a fresh file is written there whole.
    if (*size + line.size() >= g_worker_limits.day_file_max) {
        fclose(*output);
        *output = nullptr;
        if (OpenOutput(data, day, output, size) != 0)
            return -1;
    }
    if (fwrite(line.data(), 1, line.size(), *output) != line.size()) {
        fclose(*output);
        *output = nullptr;
        return WriteFailed(DayFile(day, data->out_count, false));
    }
    *size += line.size();
    return 0;
}

int Mergefile(MergeData* data, const std::string& day, const std::string& result) {
    // Counted before OpenOutput adds a file to tmp/. The count serves as the highest number of the
    // day's .csv files, so tmp/ must hold nothing else and the numbers must run from 1 without a
    // gap.
    std::optional<std::vector<std::string>> existing = TmpFiles();
    if (!existing)
        return -1;
    int j = static_cast<int>(existing->size());
    File added(fopen(result.c_str(), "rb"));
    if (added == nullptr)
        return ReadFailed(result);
    std::string line;
    ReadLine(added.get(), &line);
    data->header = line.substr(0, kMergeHeaderMax);
    FILE* raw_out = nullptr;
    uint64_t size = 0;
    if (OpenOutput(data, day, &raw_out, &size) != 0)
        return -1;
    File out(raw_out);
    auto write = [&](std::string_view text) {
        // A last line without its line end gets one, so that it never runs into the next.
        std::string whole(text);
        if (whole.empty() || whole.back() != '\n')
            whole.push_back('\n');
        // Outputfile may close this file and open another, so ownership is given up for the call
        // and taken back for whatever pointer it leaves. That is null after a failure, which keeps
        // a closed file from being closed twice.
        raw_out = out.release();
        int rc = Outputfile(data, &raw_out, &size, day, whole);
        out.reset(raw_out);
        return rc;
    };

    bool added_done = false;
    // Lives outside the loop over the old files: a new line that sorts after the whole of file i
    // waits here to be compared with file i+1.
    std::optional<std::string> pending_added;
    std::string added_field;
    for (int i = 1; i <= j; ++i) {
        std::string path = DayFile(day, i, true);
        File old(fopen(path.c_str(), "rb"));
        if (old == nullptr)
            return ReadFailed(path);
        ReadLine(old.get(), &line); // the header line of the earlier merge
        std::optional<std::string> pending_old;
        std::string old_field;
        for (;;) {
            if (added_done) {
                if (pending_old && write(*pending_old) != 0)
                    return -1;
                while (ReadLine(old.get(), &line)) {
                    if (write(line) != 0)
                        return -1;
                }
                old.reset();
                my_remove(path);
                break;
            }
            if (g_server.request_state.load() == 2)
                return 1;
            if (!pending_added) {
                if (!ReadLine(added.get(), &line)) {
                    added.reset();
                    my_remove(result);
                    added_done = true;
                    continue;
                }
                if (!SortField(line, &added_field))
                    return ReadFailed(result);
                pending_added = line;
            }
            if (!pending_old) {
                if (!ReadLine(old.get(), &line)) {
                    old.reset();
                    my_remove(path);
                    // After the last old file the rest of the new result sorts behind everything
                    // written, so it is copied straight. pending_added is set here because the
                    // step above either fetched a line or went on to the added_done branch.
                    if (i == j) {
                        if (write(*pending_added) != 0)
                            return -1;
                        pending_added.reset();
                        while (ReadLine(added.get(), &line)) {
                            if (write(line) != 0)
                                return -1;
                        }
                        added.reset();
                        my_remove(result);
                        added_done = true;
                    }
                    break;
                }
                if (!SortField(line, &old_field))
                    return ReadFailed(path);
                pending_old = line;
            }
            // An old "B" against a new "A" compares above 0 and writes the new line; two equal
            // keys give 0 and write the old one.
            if (old_field.compare(added_field) > 0) {
                if (write(*pending_added) != 0)
                    return -1;
                pending_added.reset();
            } else {
                if (write(*pending_old) != 0)
                    return -1;
                pending_old.reset();
            }
        }
    }
    if (!added_done) {
        // No earlier file of the day was there to merge with: the result is written as it is.
        if (pending_added && write(*pending_added) != 0)
            return -1;
        while (ReadLine(added.get(), &line)) {
            if (write(line) != 0)
                return -1;
        }
        added.reset();
        my_remove(result);
    }
    out.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(kRenamePauseMs));
    // The old .csv files were removed as they were used up, so the outputs can take over their
    // numbers.
    for (int n = 1; n <= data->out_count; ++n) {
        std::string target = DayFile(day, n, true);
        my_remove(target);
        if (rename(DayFile(day, n, false).c_str(), target.c_str()) != 0)
            return WriteFailed(target);
    }
    // Numbering starts at 001 again for the next result. Early returns can leave the count
    // standing, but MergeAll then ends and drops data.
    data->out_count = 0;
    return 0;
}

int Rename() {
    std::optional<std::vector<std::string>> names = TmpFiles();
    if (!names)
        return -1;
    for (const std::string& name : *names) {
        std::string target = g_server.dirs.send + name;
        my_remove(target);
        if (rename((g_server.dirs.tmp + name).c_str(), target.c_str()) != 0)
            return WriteFailed(target);
    }
    return 0;
}

bool GetLine(FILE* file, const std::string& end_bound, std::string* line) {
    // Position 0 is taken to mean that the header has not been read, so the caller must hand over
    // a file just opened or left where the last call stopped.
    if (ftell(file) == 0)
        ReadLine(file, line);
    if (!ReadLine(file, line))
        return false;
    std::string copy = *line;
    char* p = copy.data();
    std::vector<char> field(kFieldBufferSize + 1);
    int n = ALGetCSVItem(&p, field.data(), static_cast<int>(field.size()));
    // A line whose first field is empty or too long for the bound test is handed out unchecked.
    if (n <= 0 || static_cast<size_t>(n) > kFieldBufferSize)
        return true;
    // A field equal to the bound is still within it. On a later one the file is moved to its end,
    // so following calls return false too; line then holds the rejected text.
    if (!end_bound.empty() && end_bound.compare(field.data()) < 0) {
        fseek(file, 0, SEEK_END);
        return false;
    }
    return true;
}

void merge(void* argument) {
    auto* entry = static_cast<ThreadEntry*>(argument);
    while (WaitForWork(entry, &g_server.merge_state)) {
        g_server.merge_state.store(1);
        MergeAll();
        int state = g_server.merge_state.load();
        // State 2 clears the folders but keeps the thread for the next request, while -1 leaves
        // the loop and is passed on to EndWorker.
        if (state == 2) {
            EmptyFolder(g_server.dirs.tmp);
            EmptyFolder(g_server.dirs.send);
        }
        if (state == -1)
            break;
    }
    EndWorker(entry, g_server.merge_state.load() == -1);
}

} // namespace qv::ezrsv
