// qvezrreportcomment: the command frame around the summary-report comment.
#include <clocale>

#include "cmdframe.h"
#include "reportcomment.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return RunCommand(argc, argv, RPTCMT_FAILED, RunReportComment);
}
