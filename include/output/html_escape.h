// The HTML writer's escape (engine/output/html.h) under the name the summary-report commands know
// (library LUM_C_9000): the commands write texts into the pages the writer made, and every text of
// a page goes through the one rule, stepped by the page's code.
#pragma once

#include <string>
#include <string_view>

#include "qv_export.h"

// `text` escaped for a page in Shift_JIS or (utf8) UTF-8: characters of the code copied whole, a
// byte that is no whole character written as the code's replacement, "&", "<", ">" and the double
// quote as entities, and a blank as "&nbsp;" when `blanks`.
QV_EXPORT std::string LumcEscapeHtmlText(std::string_view text, bool utf8, bool blanks);
