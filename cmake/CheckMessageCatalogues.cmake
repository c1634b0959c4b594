# Build check: every message id that the engine's sources raise has a text in every catalogue list.
#
#   cmake -DSOURCE_DIR=<engine folder> -DCATALOGUE_LISTS=<list;list...> -DSTAMP=<file> -P CheckMessageCatalogues.cmake
#
# An id is raised where a product source (not a test, nothing under testing/) holds it as a string
# literal: "LUM45001I", "LUM46003", or "PUM17332", which the catalogue lookup reads as LUM17332. Ids in
# comments do not count. The lookup finds a text by the id's catalogue (its first five characters with
# the first two made "LU") and its number (characters 6 to 8), so a list line answers an id when its
# first eight characters are the id's, rewritten so. The base library's built-in texts (LUM15002,
# LUM15003) need no line. On success the stamp file is written; otherwise the missing ids are listed
# and the build fails.

cmake_minimum_required(VERSION 3.25)

set(kBuiltInIds LUM15002 LUM15003)

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(raised)
foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.cpp$|/testing/")
        continue()
    endif()
    file(READ "${source}" text)
    if(NOT text MATCHES "\"[LP]UM[0-9][0-9][0-9][0-9][0-9]")
        continue()
    endif()
    # Semicolons would split the text into a list; comments are dropped before the ids are taken.
    string(REPLACE ";" "," text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "\"[LP]UM[0-9][0-9][0-9][0-9][0-9][A-Z]?\"" ids "${text}")
    foreach(id IN LISTS ids)
        string(SUBSTRING "${id}" 3 6 tail)
        set(id "LU${tail}")
        if(NOT id IN_LIST kBuiltInIds)
            list(APPEND raised "${id}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES raised)
list(SORT raised)

set(missing)
foreach(list_file IN LISTS CATALOGUE_LISTS)
    file(STRINGS "${list_file}" lines REGEX "^[A-Z][A-Z][A-Z][0-9][0-9][0-9][0-9][0-9]")
    set(known)
    foreach(line IN LISTS lines)
        string(SUBSTRING "${line}" 2 6 tail)
        list(APPEND known "LU${tail}")
    endforeach()
    foreach(id IN LISTS raised)
        if(NOT id IN_LIST known)
            get_filename_component(name "${list_file}" NAME)
            list(APPEND missing "${id} (${name})")
        endif()
    endforeach()
endforeach()

if(missing)
    list(JOIN missing "\n  " shown)
    message(FATAL_ERROR "The engine raises message ids that have no catalogue text:\n  ${shown}")
endif()
list(LENGTH raised count)
file(WRITE "${STAMP}" "${count} message ids raised, each with a text in every catalogue list\n")
