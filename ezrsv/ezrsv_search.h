// The process-wide search settings of the retrieval server and the parameter files of the search
// command that the server writes into its work folder.
//
// The settings are replaced only by an accepted search request, on the main thread, while neither
// worker thread is searching or merging (both states 0, both threads waiting for their start
// event); the worker threads and the result fetch read them without a lock afterwards.
//
// Every path the server writes into a definition file goes in the quoted form with escapes off,
// so that blanks or "#" in a path cannot change what the search command reads. A path holding a
// double quote cannot be written so and is refused where it is made.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "ezrsv_reach.h"

namespace qv::ezrsv {

inline constexpr size_t kHostValueMax = 128;    // bytes of one host-name filter value
inline constexpr size_t kLogTypeValueMax = 511; // bytes of one log-type filter value
inline constexpr size_t kSearchDirMax = 511;    // bytes of the search folder of a request
inline constexpr size_t kDateDigitsMax = 14;    // yyyymmddHHMMSS
inline constexpr size_t kDateLength = 8;        // yyyymmdd

// File names in the work folder's cfg/ and err/, and the installed template below <var>/etc/.
inline constexpr const char* kEnvFileName = "ezrselect.cfg";
inline constexpr const char* kQueryFileName = "ezrquery.cfg";
inline constexpr const char* kInputFileName = "ezrinput.cfg";
inline constexpr const char* kOutputFileName = "ezroutput.cfg";
inline constexpr const char* kSelectLogName = "morvselect.txt";

struct SearchSettings {
    // Host-name filter: values, their match kinds (1 exact, 2 partial), count and logic (1, 2).
    std::vector<std::string> host_values;
    std::vector<int32_t> host_kinds;
    int32_t host_count = 0;
    int32_t host_logic = 0;
    // Log-type filter.
    std::vector<std::string> logtype_values;
    int32_t logtype_count = 0;
    std::string start_date, end_date;   // first 8 characters of the request's bounds
    std::string start_bound, end_bound; // yyyy/mm/dd HH:MM:SS forms
    // The search folder, resolved, and held open from the accepted request on: the search thread
    // lists it and opens its files below this descriptor, so what it reads is what was checked.
    std::string search_dir;
    FolderHandle search_folder;
    std::string env_path;   // set by selectcfg
    std::string query_path; // empty without an expression; emptied when a search ends
    // Learned from qvezritem.csv by the item definitions; -1 until then.
    int32_t logtype_item = -1;
    // NormalizeDir, read at connect: the search folder of a request that names none.
    std::string normalize_dir;
};

extern SearchSettings g_search;

// Releases and empties both filters (counts and logic 0).
void FreeFilters(SearchSettings* settings);

// The quoted form of a path for a definition file; false when the path holds a double quote.
bool QuotePath(std::string_view path, std::string* quoted);

// Writes the text to the file (created 0600, never through a link), truncated first or appended
// to. 0; -1 when it cannot be opened; -2 for a short write or a failed close (the file is then
// removed).
int WriteTextFile(const std::string& path, std::string_view text, bool append);

// Writes the input definition file: the quoted path of the data file alone, no line end.
// 0, -1 (a quote in the path, or the file cannot be opened), -2 (short write).
int WriteInputDef(const std::string& def_path, const std::string& data_path);
// Writes the output definition file: "1 " and the quoted result path, no line end. As above.
int WriteOutputDef(const std::string& def_path, const std::string& result_path);

// Writes the environment file: the template <var>/etc/ezrselect.cfg copied to cfg/, followed by
// the quoted path of err/morvselect.txt. 0, or -1 after message 1004 naming the target.
int selectcfg();

} // namespace qv::ezrsv
