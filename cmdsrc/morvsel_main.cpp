// morvSelect: one search of the query engine from four parameter files.
//
//   morvSelect [ -s environment_file ] [ -i input_definition_file ] -q query_definition_file
//              [ -o output_definition_file ]
//
// Reads and checks the files, registers every expression with its output, names the input, runs
// all expressions in one pass and reports on standard error. Exit status 0 success, 1 any error,
// 2 the search ran and ended with a warning.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "morvsel_defs.h"
#include "morvsel_interrupt.h"
#include "morvsel_msg.h"
#include "q7mzQeva.h"

namespace qv::morvsel {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitWarning = 2;
constexpr int kLevelWarning = 1;
// Four bytes without a closing NUL, to be compared with memcmp and not as a string.
constexpr char kValid[4] = {'Q', 'E', 'V', 'A'};

// An empty string stands for an option that was not given; the readers take it as no file.
struct Options {
    std::string env, input, query, output;
};

// Prints the cause, then the usage, and returns -1 for the caller to pass on.
int UsageAfter(const char* number) {
    qevaCmdPutMsg(stderr, nullptr, number, 1, kEngineName);
    qevaCmdPutMsg(stderr, nullptr, "01001", 2, kCommandName, kUsage);
    return -1;
}

// Takes the arguments in pairs of flag and value and fills options through the pointers in the
// table.
int morvselGetOption(int argc, char** argv, Options* options) {
    struct Option {
        const char* flag;
        std::string* value;
        bool seen;
    } table[] = {{"-s", &options->env, false},
                 {"-i", &options->input, false},
                 {"-q", &options->query, false},
                 {"-o", &options->output, false}};
    // The argument after a flag is its value whatever it looks like: -q -o names a query file
    // called -o.
    for (int i = 1; i < argc; i += 2) {
        Option* option = nullptr;
        for (Option& o : table) {
            if (strcmp(argv[i], o.flag) == 0)
                option = &o;
        }
        // An empty argument has no dash and so gets 05501.
        if (option == nullptr)
            return UsageAfter(argv[i][0] == '-' ? "05500" : "05501");
        if (option->seen)
            return UsageAfter("05500");
        if (i + 1 >= argc)
            return UsageAfter("05502");
        option->seen = true;
        *option->value = argv[i + 1];
    }
    // Index 2 is the -q row, so the order of the table matters here. An empty path after -q passes
    // and is stopped by morvselCheckDefs with 05008.
    if (!table[2].seen)
        return UsageAfter("05503");
    return 0;
}

// Checks the records against each other. morvselAddQueries dereferences the expressions and paths
// from 1 to the count without a test and relies on this having passed.
int morvselCheckDefs(const Options& o, const QueryTable& queries, const OutputTable& outputs,
                     const InputRecord& input) {
    if (queries.count == 0) {
        qevaCmdPutMsg(stderr, nullptr, "05008", 1, kEngineName);
        return -1;
    }
    if (outputs.count < 0 && queries.count > 1) {
        qevaCmdPutMsg(stderr, nullptr, "05520", 1, kEngineName);
        return -1;
    }
    // The numbers must run from 1 without a gap. With expressions 1, 2 and 5 the count is 3, slot
    // 3 is empty, and 05525 names 3.
    for (int n = 1; n <= queries.count; ++n) {
        if (!queries.expressions[n]) {
            qevaCmdPutMsg(stderr, nullptr, "05525", 3, n, o.query.c_str(), kEngineName);
            return -1;
        }
        if (outputs.count >= 0 && !outputs.paths[n]) {
            qevaCmdPutMsg(stderr, nullptr, "05523", 3, n, o.output.c_str(), kEngineName);
            return -1;
        }
    }
    // The loop above found an output for every expression, so a different count means extra
    // outputs, and their numbers lie above queries.count: with 2 expressions and outputs 1, 2 and
    // 4 the message names 4.
    if (outputs.count >= 0 && outputs.count != queries.count) {
        for (int n = queries.count + 1; n <= kQueryMax; ++n) {
            if (outputs.paths[n]) {
                qevaCmdPutMsg(stderr, nullptr, "05522", 3, n, o.query.c_str(), kEngineName);
                return -1;
            }
        }
        // Reached only if the count disagrees with the filled slots.
        InternalError(nullptr, __LINE__);
        return -1;
    }
    // This also refuses a file that holds a SchemaFile line alone. No file at all is -1 and
    // passes.
    if (input.count == 0) {
        qevaCmdPutMsg(stderr, nullptr, "05009", 1, kEngineName);
        return -1;
    }
    return 0;
}

// The handle's current message, read directly as the engine's header lays it out.
const QevaMessage* CurrentMessage(const QevaHandle* h) {
    // The valid mark is compared before msgContext is followed, so a handle that does not carry it
    // is not read further.
    if (h == nullptr || memcmp(h->valid, kValid, sizeof kValid) != 0 || h->msgContext == nullptr)
        return nullptr;
    const QevaMessage* m = h->msgContext->current;
    return m != nullptr && m->text != nullptr ? m : nullptr;
}

// The value of the current message's first argument (an int); -1 when it has none.
int FirstArgument(const QevaMessage* m) {
    return m->args[0].kind == 0 ? m->args[0].word1 : -1;
}

// The engine's text of the current message, unchanged, with a line feed.
void PutEngineText(QevaHandle* h, int line) {
    // The line is the caller's, so an internal error names the place where a message was expected.
    const QevaMessage* m = CurrentMessage(h);
    if (m == nullptr) {
        InternalError(&h->logFile, line);
        return;
    }
    // Written with fputs and not as a format, so percent signs in the text come out as they are.
    fputs(m->text, stderr);
    fputc('\n', stderr);
    fflush(stderr);
}

// After a failed QevaInitSelect: the engine's argument number becomes the key of the file.
void ReportOptionError(QevaHandle* h, const Options& o) {
    // In the order of QevaInitSelect's parameters from the second on, the handle being the first:
    // argument 4 gives index 2, SkipChar.
    static constexpr const char* kKeys[] = {"CharacterCode", "InFileType", "SkipChar",
                                            "SeparateChar",  "ANKmix",     "KNJmix"};
    static constexpr struct {
        int engine;
        const char* command;
    } kMap[] = {{5100, "05512"}, {5101, "05530"}, {5102, "05532"}, {5114, "05544"},
                {5115, "05545"}, {5116, "05546"}, {5117, "05547"}};
    const QevaMessage* m = CurrentMessage(h);
    if (m != nullptr) {
        int argument = FirstArgument(m);
        for (const auto& entry : kMap) {
            // An id from the map whose argument lies outside 2 to 7, or is missing (-1), has no
            // key to name and falls through to the engine's own text.
            if (entry.engine == m->id && argument >= 2 && argument <= 7) {
                qevaCmdPutMsg(stderr, &h->logFile, entry.command, 4, kKeys[argument - 2], o.env.c_str(),
                              FileKindName(FileKind::kEnvironment), kEngineName);
                return;
            }
        }
    }
    PutEngineText(h, __LINE__);
}

int morvselAddQueries(QevaHandle* h, const Options& o, const QueryTable& queries, const OutputTable& outputs) {
    for (int n = 1; n <= queries.count; ++n) {
        const char* out = outputs.count >= 0 ? outputs.paths[n]->c_str() : nullptr;
        // The engine must number the expressions as the file does, so success returns n itself.
        // Another value of 0 or more means that the two are out of step.
        int rc =
            QevaAddQuerySelect(h, queries.expressions[n]->c_str(), outputs.modes[n], out, nullptr, nullptr, nullptr);
        if (rc == n)
            continue;
        if (rc >= 0) {
            InternalError(&h->logFile, __LINE__);
            return -1;
        }
        const QevaMessage* m = CurrentMessage(h);
        // Argument 2 is the expression; 5102 about another argument keeps the engine's text.
        if (m != nullptr && m->id == 5102 && FirstArgument(m) == 2)
            qevaCmdPutMsg(stderr, &h->logFile, "05531", 3, n, o.query.c_str(), kEngineName);
        else if (m != nullptr && m->id == 5110)
            qevaCmdPutMsg(stderr, &h->logFile, "05540", 3, n, o.query.c_str(), kEngineName);
        else
            PutEngineText(h, __LINE__);
        return -1;
    }
    return 0;
}

// Frees the handle when it goes; the records, declared after it, go first.
class HandleGuard {
public:
    QevaHandle* h = nullptr;
    ~HandleGuard() {
        // The log is a member of the handle being freed, so none is passed. The exit status is
        // already settled and does not change.
        if (h != nullptr && QevaFreeHandleSelect(h) != 0)
            InternalError(nullptr, __LINE__);
    }
};

// The files are read and checked before the engine handle exists, so their messages go to standard
// error without a log. The engine calls then follow in order: allocate, initialize, add
// expressions, set schema, set data, execute. A failed step returns from here and leaves the
// freeing to HandleGuard.
int Run(int argc, char** argv) {
    // No outputs are armed yet: until ArmInterruptOutputs a signal prints its message and exits
    // without touching a result.
    InstallInterruptHandlers();
    Options options;
    if (morvselGetOption(argc, argv, &options) != 0)
        return kExitError;
    HandleGuard handle;
    auto env = std::make_unique<EnvRecord>();
    auto queries = std::make_unique<QueryTable>();
    auto outputs = std::make_unique<OutputTable>();
    auto input = std::make_unique<InputRecord>();
    if (morvselReadEnvFile(options.env, env.get()) != 0 || morvselReadQueryDef(options.query, queries.get()) != 0 ||
        morvselReadOutputDef(options.output, outputs.get(), *env) != 0 ||
        morvselReadInputDef(options.input, input.get()) != 0) {
        return kExitError;
    }
    if (morvselCheckDefs(options, *queries, *outputs, *input) != 0)
        return kExitError;

    const char* log = env->log_file ? env->log_file->c_str() : nullptr;
    if (QevaAllocHandleSelect(&handle.h, log) != 0) {
        // Keeps HandleGuard from freeing a handle whose allocation failed.
        handle.h = nullptr;
        // 0 means that the check has already printed what is wrong with the log path; otherwise
        // the log is not the cause and 03000 is reported.
        if (qevaCmdCheckLogFile(log) != 0)
            qevaCmdPutMsg(stderr, nullptr, "03000", 1, kEngineName);
        return kExitError;
    }
    QevaHandle* h = handle.h;
    // An unset key becomes nullptr, while a key set to an empty string is passed as one.
    auto text = [](const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; };
    if (QevaInitSelect(h, text(env->character_code), text(env->in_file_type), text(env->skip_char),
                       text(env->separate_char), env->ank_mix, env->knj_mix, nullptr, nullptr, nullptr) != 0) {
        ReportOptionError(h, options);
        return kExitError;
    }
    env.reset();
    if (morvselAddQueries(h, options, *queries, *outputs) != 0)
        return kExitError;
    for (int n = 1; outputs->count >= 0 && n <= queries->count; ++n)
        AddInterruptOutput(*outputs->paths[n], outputs->modes[n]);
    // AddInterruptOutput keeps its own copies of the paths, so the handler does not depend on
    // these tables.
    queries.reset();
    outputs.reset();

    const char* schema = input->schema ? input->schema->c_str() : nullptr;
    if (QevaSetSchemaSelect(h, schema != nullptr ? 1 : 0, schema) != 0) {
        const QevaMessage* m = CurrentMessage(h);
        if (m != nullptr && m->id == 5140)
            qevaCmdPutMsg(stderr, &h->logFile, "05570", 4, "SchemaFile", options.input.c_str(),
                          FileKindName(FileKind::kInputDef), kEngineName);
        else
            PutEngineText(h, __LINE__);
        return kExitError;
    }
    // Holds pointers into the strings of input->data, so input has to live until QevaSetDataSelect
    // has returned.
    std::vector<const char*> paths;
    for (const std::string& p : input->data)
        paths.push_back(p.c_str());
    // -1 stands for no input definition file; 0 cannot arrive here, as morvselCheckDefs refuses
    // it.
    int count = input->count >= 0 ? input->count : -1;
    if (QevaSetDataSelect(h, count, count >= 0 ? paths.data() : nullptr) != 0) {
        PutEngineText(h, __LINE__);
        return kExitError;
    }
    paths.clear();
    input.reset();

    // Comes after the last AddInterruptOutput, since the handler walks the list and it must not
    // grow meanwhile.
    ArmInterruptOutputs();
    int rc = QevaExecuteSelect(h);
    // From here a signal must not cut an appended result back to its earlier length, because the
    // run has ended.
    HoldInterrupts();
    // Printed whatever rc is; a run that leaves no message is reported as an internal error.
    PutEngineText(h, __LINE__);
    if (rc == 0)
        return kExitOk;
    int level = 0;
    // A nonzero rc covers warnings as well as errors; the level separates exit status 2 from 1.
    if (QevaGetErrorLevel(h, &level) != 0) {
        InternalError(&h->logFile, __LINE__);
        return kExitError;
    }
    return level == kLevelWarning ? kExitWarning : kExitError;
}

} // namespace
} // namespace qv::morvsel

int main(int argc, char** argv) {
    return qv::morvsel::Run(argc, argv);
}
