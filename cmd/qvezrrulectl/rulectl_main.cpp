// qvezrrulectl: the command frame around the rule control operations.
#include <clocale>

#include "cmdframe.h"
#include "rulectl.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return RunCommand(argc, argv, RULECTL_FAILED, RunRuleControl);
}
