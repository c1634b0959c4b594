// The writer's escape, exported for the summary-report commands.
#include "output/html_escape.h"

#include "html.h"

std::string LumcEscapeHtmlText(std::string_view text, bool utf8, bool blanks) {
    return EscapeHtmlText(text, utf8, blanks);
}
