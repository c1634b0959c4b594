// The load check of the engine stack: every engine library binds when loaded, and no library reaches a
// symbol against the link order except over an allowed back-edge.
//
// CMake writes the libraries in link order (<build>/engine_libraries.txt, cmake/QvEngineStack.cmake):
//   <name> <file> needs=<engine libraries it links> back=<allowed back-edges>
// The check never links an engine library itself: each load happens in a fresh child, so one library
// that does not bind cannot hide another, and the symbols are read with the binutils' nm from the
// files, as the dynamic loader sees them.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

struct EngineLibrary {
    std::string name;
    std::string file;
    std::vector<std::string> needs;
    std::vector<std::string> back;
    std::vector<std::string> exports; // the scripting API's named exports
};

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::vector<EngineLibrary> ReadManifest() {
    std::vector<EngineLibrary> libraries;
    std::ifstream in(ENGINE_LIBRARIES_FILE);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream words(line);
        EngineLibrary library;
        words >> library.name >> library.file;
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            const std::string key = word.substr(0, eq);
            const std::vector<std::string> values = SplitCommas(word.substr(eq + 1));
            if (key == "needs")
                library.needs = values;
            else if (key == "back")
                library.back = values;
            else if (key == "exports")
                library.exports = values;
        }
        libraries.push_back(library);
    }
    return libraries;
}

// Everything a child writes into the read end of a pipe, until it closes it; the end is closed.
std::string Drain(int fd) {
    std::string out;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(got));
    close(fd);
    return out;
}

// Runs a tool by its argument vector (no shell) and returns what it wrote to standard output.
std::string RunTool(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    const std::string out = Drain(fds[0]);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return out;
}

using SymbolsByFile = std::map<std::string, std::set<std::string>>;

// The dynamic symbols each file defines or needs, without their version suffixes, read by one nm run
// over all files. Weak undefined symbols are left out: the loader binds them to nothing when nobody
// defines them.
SymbolsByFile DynamicSymbols(const std::set<std::string>& files, bool undefined) {
    SymbolsByFile symbols;
    std::vector<std::string> args{"nm", "-D", "-A", undefined ? "--undefined-only" : "--defined-only"};
    for (const std::string& file : files) {
        args.push_back(file);
        symbols[file];
    }
    std::stringstream lines(RunTool(args));
    std::string line;
    while (std::getline(lines, line)) {
        // "<file>:<address> <type> <name>", the address blank for an undefined symbol (the paths of
        // the build hold no colon).
        const auto end = line.find(':');
        if (end == std::string::npos)
            continue;
        std::stringstream fields(line.substr(end + 1));
        std::vector<std::string> words;
        std::string word;
        while (fields >> word)
            words.push_back(word);
        if (words.size() < 2 || (undefined && words[words.size() - 2] != "U"))
            continue;
        const std::string& name = words.back();
        symbols[line.substr(0, end)].insert(name.substr(0, name.find('@')));
    }
    return symbols;
}

// The files the loader maps for each library: its NEEDED closure with the C and C++ run-times, read
// by one ldd run over all libraries.
std::map<std::string, std::vector<std::string>> LoadedClosures(const std::vector<std::string>& libraries) {
    std::map<std::string, std::vector<std::string>> closures;
    std::vector<std::string> args{"ldd"};
    args.insert(args.end(), libraries.begin(), libraries.end());
    std::stringstream lines(RunTool(args));
    std::string line;
    std::string current = libraries.size() == 1 ? libraries.front() : "";
    if (libraries.size() == 1)
        closures[current];
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == ':' && line.front() != '\t') {
            current = line.substr(0, line.size() - 1);
            closures[current]; // a library that needs nothing ("statically linked") has an empty closure
            continue;
        }
        // "\tlibx.so => /path/libx.so (address)", or "\t/lib64/ld-linux-x86-64.so.2 (address)" for
        // the loader itself, which defines a few symbols too (__tls_get_addr).
        const auto arrow = line.find("=> /");
        std::stringstream rest(arrow == std::string::npos ? line : line.substr(arrow + 3));
        std::string path;
        rest >> path;
        if (path.empty() || path.front() != '/')
            continue;
        closures[current].push_back(path);
    }
    return closures;
}

// Loads a file in a fresh child with every symbol bound now; empty when it loads, else dlerror().
std::string LoadAlone(const std::string& file, const std::vector<std::string>& exports = {}) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string error;
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = dlerror();
        } else {
            for (const std::string& name : exports)
                if (dlsym(handle, name.c_str()) == nullptr)
                    error += "export " + name + " not found; ";
        }
        if (!error.empty() && write(fds[1], error.data(), error.size()) < 0)
            _exit(3);
        _exit(error.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string error = Drain(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        error = "the loading child ended abnormally";
    return error;
}

class EngineLoadCheck : public ::testing::Test {
protected:
    void SetUp() override {
        libraries_ = ReadManifest();
        ASSERT_FALSE(libraries_.empty()) << ENGINE_LIBRARIES_FILE;
        for (const EngineLibrary& library : libraries_)
            byName_[library.name] = &library;
    }

    // The engine libraries a library links, directly or through others.
    std::set<std::string> ForwardClosure(const std::string& name) const {
        std::set<std::string> closure;
        std::vector<std::string> open{name};
        while (!open.empty()) {
            const std::string next = open.back();
            open.pop_back();
            if (!closure.insert(next).second || byName_.count(next) == 0)
                continue;
            for (const std::string& need : byName_.at(next)->needs)
                open.push_back(need);
        }
        return closure;
    }

    std::vector<EngineLibrary> libraries_;
    std::map<std::string, const EngineLibrary*> byName_;
};

// A library whose closure holds no library with back-edges, or the targets of all of them, loads
// alone: it calls nothing that its own closure does not define.
TEST_F(EngineLoadCheck, EachLibraryWithoutOpenBackEdgesLoadsAlone) {
    for (const EngineLibrary& library : libraries_) {
        if (library.name == "ZOVEDIZA")
            continue;
        const std::set<std::string> closure = ForwardClosure(library.name);
        bool whole = true;
        for (const std::string& member : closure)
            if (byName_.count(member) != 0)
                for (const std::string& edge : byName_.at(member)->back)
                    whole = whole && closure.count(edge) != 0;
        if (!whole)
            continue;
        EXPECT_EQ(LoadAlone(library.file), "") << library.name;
    }
}

// The whole stack, back-edges included, binds; the scripting API alone too, with its named exports.
TEST_F(EngineLoadCheck, StackBindsAndScriptingApiLoads) {
    EXPECT_EQ(LoadAlone(ENGINE_STACK_PROBE), "");
    for (const EngineLibrary& library : libraries_) {
        if (library.name == "ZOVEDIZA") {
            EXPECT_EQ(LoadAlone(library.file, library.exports), "");
        }
    }
}

// Every symbol a library needs comes from its own closure, the C and C++ run-times, or one of its
// allowed back-edges; anything else (a new back-edge, a call no engine library implements) fails,
// naming the symbol and where it is defined.
TEST_F(EngineLoadCheck, UndefinedSymbolsComeOnlyFromAllowedBackEdges) {
    std::vector<std::string> files;
    std::set<std::string> libraryFiles;
    for (const EngineLibrary& library : libraries_) {
        if (library.name != "ZOVEDIZA") {
            files.push_back(library.file);
            libraryFiles.insert(library.file);
        }
    }
    const auto closures = LoadedClosures(files);
    std::set<std::string> allFiles = libraryFiles;
    for (const auto& [library, closure] : closures)
        allFiles.insert(closure.begin(), closure.end());
    const SymbolsByFile defined = DynamicSymbols(allFiles, false);
    const SymbolsByFile needed = DynamicSymbols(libraryFiles, true);

    for (const EngineLibrary& library : libraries_) {
        if (library.name == "ZOVEDIZA")
            continue;
        ASSERT_EQ(closures.count(library.file), 1u) << library.name;
        std::set<std::string> available;
        for (const std::string& file : closures.at(library.file))
            available.insert(defined.at(file).begin(), defined.at(file).end());
        std::string edges;
        for (const std::string& edge : library.back) {
            const std::set<std::string>& symbols = defined.at(byName_.at(edge)->file);
            available.insert(symbols.begin(), symbols.end());
            edges += " " + edge;
        }
        for (const std::string& symbol : needed.at(library.file)) {
            if (available.count(symbol) != 0)
                continue;
            std::string where;
            for (const EngineLibrary& other : libraries_)
                if (libraryFiles.count(other.file) != 0 && defined.at(other.file).count(symbol) != 0)
                    where += " " + other.name;
            ADD_FAILURE() << library.name << " needs " << symbol << ", defined in"
                          << (where.empty() ? " no engine library" : where)
                          << "; allowed back-edges:" << (edges.empty() ? " none" : edges);
        }
    }
}

} // namespace
