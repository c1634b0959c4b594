// The message catalogue of the query engine: every message the library or its commands can set.
//
// Ids fall into seven ranges; a range may have empty slots (5103-5109, 5118-5119, ...), which a
// lookup does not find. The texts stand exactly as the callers' documentation quotes them,
// including their slips of wording, because callers and operators match on them.
// Placeholders are "<letter>*": D-K a 64-bit integer, d-k an int, r-z a text, taken strictly in
// order; so no body holds a literal "*".
#include "qevasrc/qevaMsgCatalogue.h"

#include <algorithm>
#include <iterator>

namespace {

// Sorted by id.
constexpr QevaMsgBody kCatalogue[] = {
    {0, 1000, "Processing has been completed. (s*)", {0, 0, 0, 0, 0}},
    {0, 1001, "usage: s* t*", {0, 0, 0, 0, 0}},
    {1, 2000, "A division-by-zero occurred while performing arithmetical operations. Aggregation item number = d*. (s*)", {0, 0, 0, 0, 0}},
    {1, 2001, "An overflow occurred while performing arithmetical operations. Aggregation item number = d*. (s*)", {0, 0, 0, 0, 0}},
    {1, 2002, "A division-by-zero occurred while performing arithmetical operations. Output item number = d*. (s*)", {0, 0, 0, 0, 0}},
    {1, 2003, "An overflow occurred while performing arithmetical operations. Output item number = d*. (s*)", {0, 0, 0, 0, 0}},
    {1, 2004, "There is an I/O error with the log file. System call = s*; File name = t*. (u*)", {0, 0, 0, 0, 0}},
    {1, 2005, "There is not enough space in the file system of log file. File name = s*. (t*)", {0, 0, 0, 0, 0}},
    {1, 2006, "The system call to operate the log file terminated abnormally. System call = s*; File name = t*; Error number = d*. (u*)", {0, 0, 0, 0, 0}},
    {5, 3000, "There is not enough memory available. (s*)", {0, 0, 0, 0, 0}},
    {5, 3001, "There is an I/O error with the specified file or directory. System call = s*; File or directory name = t*; File or directory type = u*. (v*)", {0, 0, 0, 0, 0}},
    {5, 3002, "There is not enough space in the file system of output file. File name = s*. (t*)", {0, 0, 0, 0, 0}},
    {5, 3003, "There is not enough space in the work directory. Work directory or temporary file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {5, 3004, "The system call terminated abnormally. System call = s*; Target = t*; Error number = d*. (u*)", {0, 0, 0, 0, 0}},
    {5, 3005, "System error occurred. Internal code 1 = s*; Internal code 2 = d*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4000, "A syntax error occurred. File name = s*; Record number = D*; Position in record = E*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {2, 4001, "Unexpected EOF has been detected in a file. File name = s*; Record number = D*; Start position of the record = E*; Expected token = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {2, 4002, "The specified schema file is empty. File name = s*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {2, 4003, "There is the information other than the item name in a CSV schema file. File name = s*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4004, "The size of a record has been over than is allowed. File name = s*; Record number = D*; Start position of the record = E*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {2, 4005, "The number of items for one record does not match to the number of items at the header. File name = s*; Record number = D*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4006, "The number of items for one record does not match to the number of items in the CSV schema file. Schema file name = s*; Data file name = t*; Record number = D*. (u*)", {0, 0, 0, 0, 0}},
    {2, 4007, "An overflow occurred while calculating the statistic value between input records (aggregation processing). File name = s*; Record number = D*; Aggregation item number = e*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4008, "The size of a file has been over than is allowed. File name = s*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4009, "Unexpected token has been detected in a file. File name = s*; Record number = D*; Position in record = E*; Detected token = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {2, 4010, "The same item name is used in a file. File name = s*; Item number 1 = d*; Item number 2 = e*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4011, "The value of the item in the input record specified in a group expression is too big. File name = s*; Record number = D*; Group item number = e*. (t*)", {0, 0, 0, 0, 0}},
    {2, 4012, "The item name is reserved. File name = s*; Item number = d*. (t*)", {0, 0, 0, 0, 0}},
    {4, 5000, "The handle for other function is specified. (s*)", {0, 0, 0, 0, 0}},
    {4, 5001, "Invalid handle is specified. (s*)", {0, 0, 0, 0, 0}},
    {4, 5002, "Free handle is specified. (s*)", {0, 0, 0, 0, 0}},
    {4, 5003, "The handle has not been initialized. (s*)", {0, 0, 0, 0, 0}},
    {4, 5004, "The handle has not been initialized. (s*)", {0, 0, 0, 0, 0}},
    {4, 5005, "An attempt was made to unregister the search expression that is not registered. Search number = d*. (s*)", {0, 0, 0, 0, 0}},
    {4, 5006, "An attempt was made to unregister the search expression that is referred from other search expression. Search number = d*. (s*)", {0, 0, 0, 0, 0}},
    {4, 5007, "The number of registered search expressions has reached the maximum. (s*)", {0, 0, 0, 0, 0}},
    {4, 5008, "The search expression has not been registered. (s*)", {0, 0, 0, 0, 0}},
    {4, 5009, "The input file has not been specified. (s*)", {0, 0, 0, 0, 0}},
    {3, 5100, "There is an error with the value of an argument. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5101, "There is a syntax error with one of the argument. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5102, "The size of an argument has been over than is allowed. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5110, "There is an error with a search expression. (s*)", {0, 0, 0, 0, 0}},
    {3, 5111, "There is an error with a group expression. Group item number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5112, "The number of items in the group expression has been over than is allowed (8 items). (s*)", {0, 0, 0, 0, 0}},
    {3, 5113, "There is an error with an aggregation expression. Aggregation item number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5114, "There is an error with the specified text expression. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5115, "There is an error with the specified item name. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5116, "There is an error with the specified path expression. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5117, "The specified constant is too big. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5120, "The specified file name has already existed. File name = s*; File type 1 = t*; File type 2 = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5121, "The specified path is not available. Path name = s*; Path type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5122, "Access permission denied. File or directory name = s*; Path type = t*; System call = u*; Error number = d*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5123, "The specified path is not a file. Path name = s*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5124, "The specified path is not a directory. Path name = s*; Directory type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5125, "The length of the path has been over than is allowed. File or directory name = s*; File or directory type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5126, "The specified path is not available. Path name = s*; Path type = t*; System call = u*; Error number = d*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5130, "There is an error with the specified identifier. Argument number = d*; Identifier type = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5131, "The same identifier for journal file or master file has already existed. Argument number = d*; Identifier = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5132, "The same identifier for the item has already existed. Argument number = d*; Identifier = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5133, "Undefined identifier for master file or journal file is specified. Argument number = d*; Identifier s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5134, "Undefined identifier for the item is specified. Argument number = d*; Identifier = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5140, "The schema file cannot be specified. Argument number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5141, "Multiple input files cannot be specified. (s*)", {0, 0, 0, 0, 0}},
    {3, 5142, "Multiple join conditions are referring to one master. (s*)", {0, 0, 0, 0, 0}},
    {3, 5143, "There is an error with the specification of the item identifier in the join conditions. Join condition number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5144, "A search expression to output to the standard output and a search expression to output to a normal file are specified at the same time. (s*)", {0, 0, 0, 0, 0}},
    {3, 5145, "The standard input or pipe is specified as an input file. (s*)", {0, 0, 0, 0, 0}},
    {3, 5146, "One of the join conditions is referring to multiple masters. Join condition number = d*. (s*)", {0, 0, 0, 0, 0}},
    {3, 5147, "A temporary file has already existed in the work directory. Work directory = s*; Prefix of temporary file = t*. (u*)", {0, 0, 0, 0, 0}},
    {4, 5500, "The specified option is not available. (s*)", {0, 0, 0, 0, 0}},
    {4, 5501, "Unnecessary argument has been specified. (s*)", {0, 0, 0, 0, 0}},
    {4, 5502, "The argument of an option is invalid. (s*)", {0, 0, 0, 0, 0}},
    {4, 5503, "The required option has not been specified. (s*)", {0, 0, 0, 0, 0}},
    {3, 5510, "The file does not contain a required execution parameter. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5511, "The file contains an invalid execution parameter. Line number = d*; File name = s*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5512, "There is an error with one of the values specified in execution parameters in the file. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5513, "The same execution parameter has been specified more than once in the file. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5514, "There is a syntax error in the file. Line number = d*; File name = s*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5515, "One of the lines in the file is too long. Line number = d*; File name = s*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5520, "An output definition file is not specified. (s*)", {0, 0, 0, 0, 0}},
    {3, 5521, "There is an error in one of the writing modes in the output definition file. Line number = d*; Output definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5522, "A search expression for the output file is not defined in the search definition file. Search number = d*; Search definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5523, "An output file for the search expression is not specified in the output definition file. Search number = d*; Output definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5524, "The number of search expressions in the search definition file has reached the maximum. Search definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5525, "A search expression has not been defined in the search definition file. Search number = d*; Search definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5526, "The same search number is defied in the search definition file. Search number = d*; Search definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5527, "Multiple output files are specified for one search expression. Search number = d*; Output definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5528, "There is an error with one of the search number in the file. Line number = d*; File name = s*; File type = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5530, "There is a syntax error with one of the values specified in execution parameters in the file. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5531, "The size of search expression has been over than is allowed. Search number = d*; Search definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5532, "The size of an argument has been over than is allowed. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5540, "There is an error with a search expression. Search number = d*; Search definition file name = s*. (t*)", {0, 0, 0, 0, 0}},
    {3, 5541, "There is an error with a group expression. Execution parameter = s*; Group item number = d*; Aggregation condition file name = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5542, "The number of items in the group expression has been over than is allowed (8 items). Execution parameter = s*; Aggregation condition file name = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5543, "There is an error with an aggregation expression. Execution parameter = s*; Aggregation item number = d*; Aggregation condition file name = t*. (u*)", {0, 0, 0, 0, 0}},
    {3, 5544, "There is an error with the specified text expression. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5545, "There is an error with the specified item name. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5546, "There is an error with the specified path expression. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5547, "The specified constant is too big. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5560, "There is an error with the specified identifier. Execution parameter = s*; Identifier type = t*; File name = u*; File type = v*. (w*)", {0, 0, 0, 0, 0}},
    {3, 5561, "The same identifier for journal file or master file has already existed. Execution parameter = s*; Identifier = t*; Environment file name = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5562, "The same identifier for the item has already existed. Execution parameter = s*; Identifier = t*; Join condition file name = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5563, "Undefined identifier for master file or journal file is specified. Execution parameter = s*; Identifier = t*; Join condition file name = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5564, "Undefined identifier for the item is specified. Execution parameter = s*; Identifier = t*; Join condition file name = u*. (v*)", {0, 0, 0, 0, 0}},
    {3, 5570, "The schema file cannot be specified. Execution parameter = s*; File name = t*; File type = u*. (v*)", {0, 0, 0, 0, 0}},
};

// The seven id ranges: first and last id of each.
struct IdRange {
    // Both ends belong to the range, since the lookup compares with >= and <=. A range of a single
    // id would have first equal to last, and one with first above last would match nothing.
    int32_t first;
    // In each range this is the id of the last message the catalogue holds there. A message added
    // behind it, such as 5148, needs this end raised as well, or the lookup turns the id away
    // before it searches the table.
    int32_t last;
};
// The ranges span 157 ids, of which the catalogue fills 105. The first five ranges are full;
// 5100-5147 has 17 empty slots and 5500-5570 has 35. The ranges do not overlap, and their order
// does not matter to the lookup, which tries them one after another. A range does not settle the
// level of a message: 5500 to 5503 have level 4, while the rest of that range, from 5510 on, has
// level 3. The level must therefore be read from the entry and not worked out from the id.
constexpr IdRange kRanges[] = {{1000, 1001}, {2000, 2006}, {3000, 3005}, {4000, 4012},
                               {5000, 5009}, {5100, 5147}, {5500, 5570}};

}  // namespace

extern "C" {

// Finds a message in two steps: the id must lie in one of the ranges, and a binary search must
// then meet an entry with exactly that id. Both tables must agree for a message to be found. An
// entry 5600 added to the catalogue alone would still give NULL, because no range covers it; a
// range widened alone would only let the search run and miss. NULL is the one answer for every
// kind of miss, so a caller cannot tell an id outside the ranges from an empty slot, and has to
// test the result before using it.
const QevaMsgBody* QevaLibLo_GetMsgBody(int32_t id) {
    // Zero, negative ids and ids between the ranges, such as 1500 or 5050, stop here without a
    // search. The test is a plain walk over seven pairs and needs no sorted order, unlike the
    // search below. Passing it does not mean that the message exists: 5105 lies within 5100-5147
    // but has no entry, and only the comparison of ids after the search finds that out.
    bool inRange = std::any_of(std::begin(kRanges), std::end(kRanges),
                               [id](const IdRange& r) { return id >= r.first && id <= r.last; });
    if (!inRange) {
        return nullptr;
    }
    // Gives the first entry whose id is not below the wanted one, which is the entry itself or the
    // next higher one: 5102 lands on its own entry, 5105 on 5110. This works only while the
    // catalogue is sorted by id; an entry put in the wrong place could make itself or others
    // impossible to find, and no check here would tell. Of two entries with the same id only the
    // first would be returned. The comparison takes an entry on the left and a bare id on the
    // right, the order in which lower_bound calls it.
    const QevaMsgBody* entry = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                                                [](const QevaMsgBody& e, int32_t value) { return e.id < value; });
    // The order of the tests matters. The end test comes first because the end position must not
    // be read; with the present tables an in-range id does not reach it, since the last range and
    // the catalogue both end at 5570, but it would if that range were extended without a new
    // entry. The id test then rejects the neighbour found for an empty slot. The body is tested
    // for NULL before its first character is read. Levels outside 0 to 5 and empty texts count as
    // not found, so an entry that gets through has a usable level and a text of at least one
    // character.
    if (entry == std::end(kCatalogue) || entry->id != id || entry->level < 0 || entry->level > 5 ||
        entry->body == nullptr || entry->body[0] == '\0') {
        return nullptr;
    }
    // Points straight into the constant table, so the entry stays valid for as long as the library
    // is loaded, must not be freed or written to, and can be read by several threads without a
    // lock. The body is the raw template with its placeholders still in it: id 3000 gives "There
    // is not enough memory available. (s*)", and the caller has to put the text in place of "s*".
    return entry;
}

// Counts the entries, 105 at present, and follows the table by itself when messages are added or
// removed. It is neither the highest id nor the number of ids the ranges span, so it cannot serve
// as a bound for walking through the ids; such a walk has to go through the ranges and expect NULL
// at the empty slots. An entry outside every range would be counted here although the lookup does
// not return it, so comparing this number with the count of ids that are found shows whether the
// two tables agree.
int32_t qevaCatalogueSize(void) { return static_cast<int32_t>(std::size(kCatalogue)); }

}  // extern "C"
