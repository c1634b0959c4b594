// The merge thread's parts: finding the next numbered result, merging it into the day's files,
// moving finished days to send/, and the line reader of the result fetch.
//
// A day's files are tmp/<yyyymmdd><NNN>.csv (NNN from 001), each beginning with a header line and
// holding the day's results merged so far, ordered by their third CSV field (byte comparison; on
// equal fields the earlier result's line first). A merge writes tmp/<yyyymmdd><NNN> files (no
// extension), cut before a file would reach the per-day size limit, and renames them to .csv
// once complete. Lines are read whole, whatever their length.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>

namespace qv::ezrsv {

inline constexpr size_t kMergeHeaderMax = 1140; // bytes kept of a result's header line
inline constexpr size_t kSortFieldMax = 30;     // bytes of each of the first three fields
inline constexpr size_t kFieldBufferSize = 32768;
inline constexpr size_t kResultDateFromEnd = 26; // the date of a numbered result path
inline constexpr int kRenamePauseMs = 200;

// What the merge thread keeps between results of one request.
struct MergeData {
    int expected = 1;    // the number of the next result
    std::string current; // its path once found
    int out_count = 0;   // per-day outputs written by the merge in progress
    std::string header;  // the header line of the result being merged
};

// Finds result/<expected>_... : 0 found (data->current set, expected moved on), 1 no more
// results (a cancel, or the search is over and none came), -1 failure (1009) or server end.
int Getfile(MergeData* data);
// Merges the result into the day's files. 0, 1 cancelled, -1 after message 1003 or 1004.
int Mergefile(MergeData* data, const std::string& day, const std::string& result);
// Appends the line to the output, starting the next output file of the day first when the
// line would make the file reach the limit. 0 or -1 (message 1004).
int Outputfile(MergeData* data, FILE** output, uint64_t* size, const std::string& day, std::string_view line);
// Moves every file of tmp/ to send/. 0 or -1 (message 1004 or 1009).
int Rename();

// The next line of a per-day file for the result fetch: drops the header line at the start of
// the file, and stops (moving to the end of the file) at the first line whose first field is
// later than the end bound. False when no line is left.
bool GetLine(FILE* file, const std::string& end_bound, std::string* line);

} // namespace qv::ezrsv
