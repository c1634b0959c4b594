# Helpers that make each deliverable a few lines.
#
#   qv_library(NAME SOURCES ... [LINKS ...] [STATIC] [ALLOW_UNDEFINED])
#                                                       shared library lib<NAME>.so in <build>/lib; it links
#                                                       with --no-undefined unless ALLOW_UNDEFINED is given
#   qv_folder_sources(VAR)                              every *.cpp of the current folder but *_test.cpp
#   qv_program(NAME SOURCES ... [LINKS ...])             program <NAME> in <build>/bin
#   qv_outside_library(NAME SOURCES ... [LINKS ...])     stand-in of an outside library, in <build>/outside-lib
#   qv_test(NAME SOURCES ... [LINKS ...] [TEST_PROPERTIES ...] [ISOLATED] [CASES_PER_SHARD N])
#                                                       GoogleTest program registered with CTest as a
#                                                       few shards (NAME-IofN, label NAME), each a process
#                                                       running every N-th case; CASES_PER_SHARD lowers
#                                                       the share of a program whose cases take seconds
#                                                       each; ISOLATED registers every case as a process
#                                                       of its own (for cases that need settings read once
#                                                       per process); TEST_PROPERTIES go to every test it
#                                                       registers; every test program keeps off the
#                                                       default machine root (platform/testing/
#                                                       default_root_guard.cpp); with QV_PCH it reads
#                                                       GoogleTest's headers precompiled
#   qv_precompile_library_headers()                     called once every folder is added: with QV_PCH the
#                                                       libraries read the standard headers precompiled
#
# Symbols are hidden by default; the system's exports are marked with QV_EXPORT (include/qv_export.h).
# Programs find the libraries through an RPATH of $ORIGIN/../lib, in the build tree as in the
# installed tree (cmake/QvInstall.cmake).

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/static)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(QV_OUTSIDE_LIB_DIR ${CMAKE_BINARY_DIR}/outside-lib)
set(QV_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/test-bin)

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

find_package(Threads REQUIRED)

add_library(qv_build_flags INTERFACE)
target_compile_options(qv_build_flags INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports -Wrestrict inside libstdc++'s own string concatenation once optimised (a compiler
# fault fixed in GCC 13); it fires on correct code only, so it is off for that compiler.
target_compile_options(qv_build_flags INTERFACE
    $<$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
target_include_directories(qv_build_flags INTERFACE ${PROJECT_SOURCE_DIR}/include)
if(QV_WERROR)
    target_compile_options(qv_build_flags INTERFACE -Werror)
endif()
if(QV_SANITIZE)
    target_compile_options(qv_build_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # GCC 12 optimising under the sanitizers reports -Wmaybe-uninitialized inside libstdc++'s own
    # std::regex, std::function and std::optional code (a compiler fault fixed in GCC 13): the
    # instrumentation hides the initialisation from its flow analysis. The other trees keep the warning.
    target_compile_options(qv_build_flags INTERFACE
        $<$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-maybe-uninitialized>)
    target_link_options(qv_build_flags INTERFACE -fsanitize=address,undefined)
    # The sanitizers' metadata holds millions of pointers, one relative relocation each; packed (DT_RELR)
    # the loader applies them in a fraction of the time, and every test process starts that much sooner.
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QV_HAVE_PACKED_RELOCS)
    if(QV_HAVE_PACKED_RELOCS)
        target_link_options(qv_build_flags INTERFACE -Wl,-z,pack-relative-relocs)
    endif()
endif()

# How many cases of a test program one CTest process runs (0: every case a process of its own, with
# its own name in CTest), and the most processes a program is split into.
set(QV_TEST_CASES_PER_SHARD 20 CACHE STRING "Test cases per CTest process; 0 runs every case alone")
set(QV_TEST_MAX_SHARDS 16 CACHE STRING "Most CTest processes one test program is split into")

function(_qv_parse prefix)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "STATIC;ALLOW_UNDEFINED;ISOLATED" "CASES_PER_SHARD" "SOURCES;LINKS;TEST_PROPERTIES")
    set(${prefix}_SOURCES ${ARG_SOURCES} PARENT_SCOPE)
    set(${prefix}_TEST_PROPERTIES ${ARG_TEST_PROPERTIES} PARENT_SCOPE)
    set(${prefix}_LINKS ${ARG_LINKS} PARENT_SCOPE)
    set(${prefix}_STATIC ${ARG_STATIC} PARENT_SCOPE)
    set(${prefix}_ALLOW_UNDEFINED ${ARG_ALLOW_UNDEFINED} PARENT_SCOPE)
    set(${prefix}_ISOLATED ${ARG_ISOLATED} PARENT_SCOPE)
    set(${prefix}_CASES_PER_SHARD ${ARG_CASES_PER_SHARD} PARENT_SCOPE)
endfunction()

# The sources of a library whose folder several hands fill: every *.cpp but the unit tests.
function(qv_folder_sources var)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
    list(SORT sources)
    set(${var} ${sources} PARENT_SCOPE)
endfunction()

function(qv_library name)
    _qv_parse(Q ${ARGN})
    if(Q_STATIC)
        add_library(${name} STATIC ${Q_SOURCES})
    else()
        add_library(${name} SHARED ${Q_SOURCES})
        set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
        # The engine's object model and documents call libraries above them (allowed back-edges of
        # the engine stack, cmake/QvEngineStack.cmake), which bind only at load.
        if(NOT Q_ALLOW_UNDEFINED)
            target_link_options(${name} PRIVATE -Wl,--no-undefined)
        endif()
    endif()
    target_link_libraries(${name} PRIVATE qv_build_flags PUBLIC ${Q_LINKS})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(qv_outside_library name)
    _qv_parse(Q ${ARGN})
    add_library(${name} SHARED ${Q_SOURCES})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_OUTSIDE_LIB_DIR} BUILD_RPATH "$ORIGIN/../lib")
    target_link_libraries(${name} PRIVATE qv_build_flags ${Q_LINKS})
endfunction()

function(qv_program name)
    _qv_parse(Q ${ARGN})
    add_executable(${name} ${Q_SOURCES})
    set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/../lib" INSTALL_RPATH "$ORIGIN/../lib")
    target_link_libraries(${name} PRIVATE qv_build_flags ${Q_LINKS})
endfunction()

# Options of the test harness files; they come after qv_build_flags' on the command line.
add_library(qv_harness_flags INTERFACE)
target_compile_options(qv_harness_flags INTERFACE $<$<CONFIG:Release>:-O0>)
# In a unity source every harness file but the first counts as a header, where GCC warns of a test
# class deriving from a fixture of the file's anonymous namespace; within one program that is sound.
target_compile_options(qv_harness_flags INTERFACE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
if(QV_SANITIZE)
    target_compile_options(qv_harness_flags INTERFACE -fno-sanitize=undefined)
endif()
string(REGEX MATCH "-O[0-9sgz]*" _qv_release_level "${CMAKE_CXX_FLAGS_RELEASE}")

# GoogleMock's and GoogleTest's headers cost a harness unit about three seconds of a sanitized build
# before its first line, and the standard library's headers cost a library's unit up to a second;
# precompiled once and read by every unit, they cost it a fraction. GCC reads a precompiled header only
# under the options it was made with, so each is made by a target of its own with exactly the options
# of the targets that read it (position-independent for a library, for a program), and they reuse it.
option(QV_PCH "Precompile GoogleTest's headers for the test programs and the standard library's for the libraries" OFF)
function(_qv_reuse_test_headers name)
    if(NOT TARGET qv_test_headers)
        set(main ${CMAKE_BINARY_DIR}/qv_test_headers.cpp)
        file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
        add_executable(qv_test_headers ${main})
        set_target_properties(qv_test_headers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-headers)
        target_link_libraries(qv_test_headers PRIVATE qv_build_flags qv_harness_flags GTest::gmock)
        target_precompile_headers(qv_test_headers PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    endif()
    target_precompile_headers(${name} REUSE_FROM qv_test_headers)
endfunction()

# Gives the product's sources of a test program back what qv_harness_flags takes from the program's
# harness files (a source property is shared by every target of the folder, so the options apply only
# where the source builds into a test program); a source with options of its own builds outside the
# unity sources.
function(_qv_test_product_sources name)
    get_target_property(sources ${name} SOURCES)
    set(in_test $<BOOL:$<TARGET_PROPERTY:QV_TEST_PROGRAM>>)
    set(options "$<$<AND:$<CONFIG:Release>,${in_test}>:${_qv_release_level}>")
    if(QV_SANITIZE)
        list(APPEND options "$<${in_test}:-fsanitize=undefined>")
    endif()
    list(GET options 0 level)
    foreach(src IN LISTS sources)
        if(src MATCHES "_test\\.cpp$" OR src MATCHES "^\\$<")
            continue()
        endif()
        get_property(given SOURCE ${src} TARGET_DIRECTORY ${name} PROPERTY COMPILE_OPTIONS)
        if(NOT level IN_LIST given)
            set_property(SOURCE ${src} TARGET_DIRECTORY ${name} APPEND PROPERTY COMPILE_OPTIONS ${options})
        endif()
        # Built under other options than the harness, they could not read its precompiled headers.
        set_property(SOURCE ${src} TARGET_DIRECTORY ${name} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
endfunction()

# Links into a test program the objects of some of a library's sources, for tests of classes the
# library keeps hidden; the sources then compile once, as the library has them. With no source names,
# every object of the library.
function(qv_test_objects_of test library)
    if(ARGN)
        # The objects are picked by their file names, so these sources build alone in a unity build.
        get_target_property(library_dir ${library} SOURCE_DIR)
        foreach(src IN LISTS ARGN)
            set_property(SOURCE ${library_dir}/${src} TARGET_DIRECTORY ${library}
                         PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endforeach()
        list(JOIN ARGN "|" names)
        string(REPLACE "." "\\." names "${names}")
        target_sources(${test} PRIVATE "$<FILTER:$<TARGET_OBJECTS:${library}>,INCLUDE,/(${names})\\.o$>")
    else()
        target_sources(${test} PRIVATE $<TARGET_OBJECTS:${library}>)
    endif()
endfunction()

function(qv_test name)
    if(NOT QV_TESTS)
        return()
    endif()
    _qv_parse(Q ${ARGN})
    add_executable(${name} ${Q_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR} BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
    target_link_libraries(${name} PRIVATE qv_build_flags qv_testing qv_default_root_guard ${Q_LINKS} GTest::gmock
                          GTest::gtest_main)
    # The *_test.cpp files are only the harness around the product's code, and they are most of what a
    # build compiles (the assertion macros expand to much code, and every file parses GoogleTest and the
    # headers of what it tests). So they build unoptimised, and a program's harness files build
    # together, sixteen to a compiler run, in a third of the time they take one by one or less. Their
    # file-local names must therefore differ within a program. UndefinedBehaviorSanitizer's checks cost them more
    # than AddressSanitizer's (a third of their build time); the code under test keeps both, the harness
    # keeps AddressSanitizer, so a test that reads or writes out of bounds still stops. The product's
    # code that a test program builds in keeps the release level (_qv_test_product_sources).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16 QV_TEST_PROGRAM ON)
    target_link_libraries(${name} PRIVATE qv_harness_flags)
    if(QV_PCH)
        _qv_reuse_test_headers(${name})
    endif()
    # Folders add sources to a test program after making it, so the product's ones are picked out once
    # the folder is read.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _qv_test_product_sources ${name})")
    target_compile_definitions(${name} PRIVATE
        QV_BUILD_DIR="${CMAKE_BINARY_DIR}" QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Engine tests bind every symbol at load, so a library reaching a symbol that no engine library
    # implements fails at once rather than at the first call.
    set(environment)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^(engine/|tests/engine_)" OR "lum_engine_stack" IN_LIST Q_LINKS)
        list(APPEND environment LD_BIND_NOW=set:1)
    endif()
    if(Q_ISOLATED OR QV_TEST_CASES_PER_SHARD LESS_EQUAL 0)
        set(bind_now)
        if(environment)
            set(bind_now ENVIRONMENT_MODIFICATION ${environment})
        endif()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${name} ${bind_now} ${Q_TEST_PROPERTIES})
        return()
    endif()
    # A process per case cost more than the cases themselves: a sanitized test process takes about half
    # a second to load. GoogleTest's own sharding runs every N-th case of the program in one process, in
    # the program's order; the case count is read off the sources, so a parameterised case counts once.
    set(cases 0)
    foreach(src IN LISTS Q_SOURCES)
        if(src MATCHES "_test\\.cpp$")
            get_filename_component(path ${src} ABSOLUTE)
            file(STRINGS ${path} heads REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
            list(LENGTH heads n)
            math(EXPR cases "${cases} + ${n}")
        endif()
    endforeach()
    set(per_shard ${QV_TEST_CASES_PER_SHARD})
    if(Q_CASES_PER_SHARD AND Q_CASES_PER_SHARD LESS per_shard)
        set(per_shard ${Q_CASES_PER_SHARD})
    endif()
    math(EXPR shards "(${cases} + ${per_shard} - 1) / ${per_shard}")
    if(shards LESS 1)
        set(shards 1)
    elseif(shards GREATER QV_TEST_MAX_SHARDS)
        set(shards ${QV_TEST_MAX_SHARDS})
    endif()
    # Without timings of an earlier run (a fresh CI machine) CTest starts the costliest tests first; the
    # cases a shard holds stand in for its cost (weighed up where a program's cases are slow), so a long
    # program does not start last.
    math(EXPR cost "(${cases} + ${shards} - 1) / ${shards} * ${QV_TEST_CASES_PER_SHARD} / ${per_shard}")
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
        set(test ${name}-${i}of${shards})
        set(shard_environment GTEST_TOTAL_SHARDS=set:${shards} GTEST_SHARD_INDEX=set:${i} ${environment})
        add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${test} PROPERTIES LABELS ${name}
            ENVIRONMENT_MODIFICATION "${shard_environment}" COST ${cost} ${Q_TEST_PROPERTIES})
    endforeach()
endfunction()

# Called once every folder is added: the libraries built with the project's options read the standard
# library's headers precompiled (QV_PCH), but for those with DISABLE_PRECOMPILE_HEADERS set.
set(QV_PCH_STANDARD_HEADERS <algorithm> <array> <atomic> <cerrno> <chrono> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map>
    <utility> <vector>)
function(_qv_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _qv_targets_below(${sub} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qv_precompile_library_headers)
    if(NOT QV_PCH)
        return()
    endif()
    set(main ${CMAKE_BINARY_DIR}/qv_library_headers.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "// The standard library's headers, precompiled for the libraries.\n")
    add_library(qv_library_headers OBJECT ${main})
    target_link_libraries(qv_library_headers PRIVATE qv_build_flags)
    target_precompile_headers(qv_library_headers PRIVATE ${QV_PCH_STANDARD_HEADERS})
    _qv_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(links ${target} LINK_LIBRARIES)
        get_target_property(test ${target} QV_TEST_PROGRAM)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        if(NOT type MATCHES "^(SHARED|STATIC|OBJECT|MODULE)_LIBRARY$" OR NOT "qv_build_flags" IN_LIST links OR test
           OR disabled OR target STREQUAL "qv_library_headers")
            continue()
        endif()
        target_precompile_headers(${target} REUSE_FROM qv_library_headers)
    endforeach()
endfunction()
