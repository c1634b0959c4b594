# Build check: every message id that the engine's sources raise has a text in every catalogue list.
#
#   cmake -DSOURCE_DIR=<engine folder> -DCATALOGUE_LISTS=<list;list...> [-DINSERT_IDS=<file>] [-DSTAMP=<file>]
#         -P CheckMessageCatalogues.cmake
#
# An id is raised where a product source (not a test, nothing under testing/) holds it as a string
# literal: "LUM45001I", "LUM46003", or "PUM17343", which the catalogue lookup reads as LUM17343. Ids in
# comments do not count. The lookup finds a text by the id's catalogue (its first five characters with
# the first two made "LU") and its number (characters 6 to 8), so a list line answers an id when its
# first eight characters are the id's, rewritten so. The base library's built-in texts (LUM15002,
# LUM15003) need no line. INSERT_IDS names a file of ids (one a line, "LUM17331") whose texts are
# filled with one insert wherever they are raised: the message block of a transport failure, with the
# error code (lumcerrids writes them). These are raised too, and each of their texts must hold "%1".
# On success the stamp file (when named) is written; otherwise the missing ids and the texts without their insert
# are listed and the build fails.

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

set(with_insert)
if(DEFINED INSERT_IDS)
    file(STRINGS "${INSERT_IDS}" with_insert REGEX "^LUM[0-9][0-9][0-9][0-9][0-9]$")
    if(NOT with_insert)
        message(FATAL_ERROR "${INSERT_IDS} lists no message ids")
    endif()
    list(APPEND raised ${with_insert})
endif()
list(REMOVE_DUPLICATES raised)
list(SORT raised)

set(missing)
set(no_insert)
foreach(list_file IN LISTS CATALOGUE_LISTS)
    get_filename_component(name "${list_file}" NAME)
    # One element a line: a semicolon in a text would split it and a bracket join it to the next
    # lines, so they are made other characters first (only the ids and "%1" are looked at).
    file(READ "${list_file}" text)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(known)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[A-Z][A-Z][A-Z][0-9][0-9][0-9][0-9][0-9]")
            continue()
        endif()
        string(SUBSTRING "${line}" 2 6 tail)
        list(APPEND known "LU${tail}")
        if("LU${tail}" IN_LIST with_insert AND NOT line MATCHES "%1")
            list(APPEND no_insert "LU${tail} (${name})")
        endif()
    endforeach()
    foreach(id IN LISTS raised)
        if(NOT id IN_LIST known)
            list(APPEND missing "${id} (${name})")
        endif()
    endforeach()
endforeach()

set(faults)
if(missing)
    list(JOIN missing "\n  " shown)
    list(APPEND faults "The engine raises message ids that have no catalogue text:\n  ${shown}")
endif()
if(no_insert)
    list(JOIN no_insert "\n  " shown)
    list(APPEND faults "The engine fills these texts with the error code, but they have no insert %1:\n  ${shown}")
endif()
if(faults)
    list(JOIN faults "\n" shown)
    message(FATAL_ERROR "${shown}")
endif()
if(DEFINED STAMP)
    list(LENGTH raised count)
    file(WRITE "${STAMP}" "${count} message ids raised, each with a text in every catalogue list\n")
endif()
