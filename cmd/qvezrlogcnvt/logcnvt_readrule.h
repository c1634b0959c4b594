// The compiled rules of a normalizer run. ReadRuleFile loads the rule of a log ID once and keeps it
// in a cache for the whole run; the filters are tried in file order on the record in the tool set's
// code type (FindFilter) and the first that matches is taken.
//
//   rule file   <ruledir>/qvezrrule_<log ID in lower case>.bin; with -R the test copy instead when
//               the text after the last "_" of its path, less 4 characters, equals the lower-cased
//               log ID
//   missing     0 without filters, nothing cached, so a rule registered later in the run counts
//   cache       keyed by the whole log ID without regard to case; a rule without blocks is kept
//               too; the file's existence is looked at before the cache
//
// The file is outside input: its layout (binrule_format.h) is checked before anything is walked.
// The header must be whole; the announced blocks must fit the file at their smallest; each block
// is at least header plus one aligned pattern area, a multiple of 8 and inside the file, its entry
// offset inside it with the pattern's NUL before it; exactly the announced entries follow, each at
// least 48 bytes, a multiple of 8, inside the block, with its three texts NUL-ended inside it. Any
// fault is the unreadable rule (1048) and releases the whole cache.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "cmdframe.h"
#include "logcnvt_option.h"
#include "rule_regexp.h"

#define MSG_NO_MEMORY 1010
#define MSG_RULE_UNREADABLE 1048
#define MSG_NORMALIZE_FAILED 3208

#define RULE_FILE_PREFIX "qvezrrule_"
#define RULE_FILE_SUFFIX ".bin"
#define RULE_LOGID_MAX 80
#define RULE_TEMPORARY_ITEM 999 /* the rule variable "Temporary", value slot 0 */

// One entry of a filter (file order).
struct PARAMINFO {
    uint32_t kind = 0;  // qv::rule::FilterKeyKind
    uint32_t order = 0; // N, counted from 1
    uint32_t startcol = 0;
    uint32_t collen = 0;
    uint32_t target = 0; // item number: 1-59, or 999 for "Temporary"
    uint32_t source = 0; // item number: 1-59, 999, or any other for the record itself
    uint8_t toend = 0;
    char separator = 0;
    std::string title;   // TitleParam: the title
    std::string endtext; // TitleParam: the end text ("" for the end of the text)
    std::string settext; // SetParam
};

// One filter block: its pattern, compiled, and its entries.
struct FILTERINFO {
    FILTERINFO* next = nullptr;
    std::string pattern; // as stored, leading ".*" pairs kept
    qv::rule::regexp* program = nullptr;
    uint32_t line = 0; // the section's "[Filter]" line in the rule source
    std::vector<PARAMINFO> entries;
    ~FILTERINFO() { qv::rule::reg_free(program); }
};

// One loaded rule: the log ID it was read for (lower case) and its filters.
struct RULEINFO {
    std::string logid;
    std::vector<std::unique_ptr<FILTERINFO>> filters; // linked through FILTERINFO::next as well
    FILTERINFO* first() const { return filters.empty() ? nullptr : filters.front().get(); }
};

extern "C" {

// 0 with *first the rule's first filter (NULL when the log ID has no rule or the rule no filter);
// 255 after 1048, 1010 or 3208, with the cache released.
int ReadRuleFile(CMDINFO* info, const OPTINFO* options, const char* logid, FILTERINFO** first);
// The normalizer's own pattern compile, called by ReadRuleFile for every filter of a loaded rule:
// compiles the filter's pattern behind its leading ".*" pairs into filter->program (the stored text
// stays); 0, or 255 after 3208 with the failure traced under the normalizer's checkpoints. The
// rule compiler has a routine of the same name with other arguments and results (rule_source.h:
// pattern text in, program or NULL out, no message); the two share only the matcher calls.
int chgreg(CMDINFO* info, FILTERINFO* filter);
// The first filter from `first` on whose pattern matches somewhere in `record`; NULL when none.
FILTERINFO* FindFilter(FILTERINFO* first, const char* record);
// Releases every cached rule (the run's end, or a failed load).
void FreeRuleCache(void);
// The rule file that ReadRuleFile reads for this log ID (into CMD_PATH_SIZE bytes); -1 when it
// does not fit.
int RuleFilePath(const OPTINFO* options, const char* logid, char* path);

} // extern "C"
