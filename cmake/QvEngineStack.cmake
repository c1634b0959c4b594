# The engine libraries as one stack.
#
# CMake refuses cycles, yet the object model, the documents, the converter and the old format call
# each other both ways. So the libraries link in one order, lowest first (an arrow points down it),
# and a call against that order stays an undefined symbol of the lower library that binds when the
# stack is loaded. Only the back-edges listed here are allowed; the load check
# (tests/engine_loadcheck) fails on any other, and on any symbol that no engine library defines.
#
#   lum_engine_stack          INTERFACE target linking every engine library that this build has; the
#                             scripting API, the summary-report command and every engine test link it
#   qv_engine_stack_finish()  called once every folder is added: fills lum_engine_stack and writes
#                             <build>/engine_libraries.txt for the load check; the scripting API's
#                             library ZOVEDIZA is loaded alone there too, and its target property
#                             QV_LOADCHECK_EXPORTS names the exports the check looks up
set(QV_ENGINE_LINK_ORDER
    lumcmfc_9000 lum_f_9000 LUMCSYSC32_9000
    LUWCE_9000 LUWCE_M_9000
    LUMVW00032_9000 LUMVW_MART_9000 LUMVW_DBAP_9000 LUMVWDIC_RULE_9000
    LUMXINTR_9000 LUM_I_9000 LUMH_9000 LUM_D_9000
    LUM_C_9000 LUM_O_9000 LUM_A_9000 LUM_Z_9000 LUM_OO_9000)

# Allowed back-edges: the page embeds the layout and builds command objects; control points and data
# items call the document and the layout; the document drives the merge object and the old format.
# These two libraries link with ALLOW_UNDEFINED and list their forward edges alone.
set(QV_ENGINE_BACK_EDGES_LUM_O_9000 LUM_A_9000 LUM_Z_9000)
set(QV_ENGINE_BACK_EDGES_LUM_A_9000 LUM_Z_9000 LUM_OO_9000)

add_library(lum_engine_stack INTERFACE)

# qv_engine_shared_libraries(<var>): the engine libraries of this build that are shared objects, in
# link order; the installation medium carries them for the summary-report command.
function(qv_engine_shared_libraries out)
    set(shared)
    foreach(lib IN LISTS QV_ENGINE_LINK_ORDER)
        if(TARGET ${lib})
            get_target_property(type ${lib} TYPE)
            if(type STREQUAL "SHARED_LIBRARY")
                list(APPEND shared ${lib})
            endif()
        endif()
    endforeach()
    set(${out} ${shared} PARENT_SCOPE)
endfunction()

function(qv_engine_stack_finish)
    set(libs)
    foreach(lib IN LISTS QV_ENGINE_LINK_ORDER)
        if(TARGET ${lib})
            list(APPEND libs ${lib})
        endif()
    endforeach()
    # Every library is loaded, even one a program calls nothing of: the back-edges need it.
    target_link_options(lum_engine_stack INTERFACE -Wl,--no-as-needed)
    target_link_libraries(lum_engine_stack INTERFACE ${libs})

    # One line per library, in link order:
    #   <name> <file> needs=<engine libraries it links, comma-separated> back=<allowed back-edges>
    # and, when the scripting API is built, one line "ZOVEDIZA <file> exports=<names>".
    set(lines "")
    foreach(lib IN LISTS libs)
        get_target_property(links ${lib} LINK_LIBRARIES)
        set(needs)
        foreach(link IN LISTS links)
            if(link IN_LIST libs)
                list(APPEND needs ${link})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES needs)
        set(back)
        foreach(edge IN LISTS QV_ENGINE_BACK_EDGES_${lib})
            if(TARGET ${edge})
                list(APPEND back ${edge})
            endif()
        endforeach()
        list(JOIN needs "," needs)
        list(JOIN back "," back)
        string(APPEND lines "${lib} $<TARGET_FILE:${lib}> needs=${needs} back=${back}\n")
    endforeach()
    if(TARGET ZOVEDIZA)
        get_target_property(exports ZOVEDIZA QV_LOADCHECK_EXPORTS)
        if(NOT exports)
            set(exports)
        endif()
        list(JOIN exports "," exports)
        string(APPEND lines "ZOVEDIZA $<TARGET_FILE:ZOVEDIZA> exports=${exports}\n")
    endif()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/engine_libraries.txt CONTENT "${lines}")
endfunction()

# qv_engine_library(NAME [ALLOW_UNDEFINED] [WHOLE_STACK_TESTS] LINKS ... [OWN_TESTS file ...]): an
# engine library of the current folder, from every *.cpp of it but the unit tests (several hands drop
# sources there), and one test program <name>_test (lower case) from its *_test.cpp. The tests link the
# library alone, or the whole stack with WHOLE_STACK_TESTS (a library above a back-edge binds only with
# the whole stack). OWN_TESTS are left out of that program: the folder builds them into programs of
# their own (tests that link the objects of lower libraries directly, or need a process of their own).
function(qv_engine_library name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ALLOW_UNDEFINED;WHOLE_STACK_TESTS" "" "LINKS;OWN_TESTS")
    qv_folder_sources(sources)
    set(undefined)
    if(ARG_ALLOW_UNDEFINED)
        set(undefined ALLOW_UNDEFINED)
    endif()
    qv_library(${name} SOURCES ${sources} LINKS ${ARG_LINKS} ${undefined})
    target_link_libraries(${name} PRIVATE qv_platform)
    # The toolchain links --as-needed, which drops a listed engine library that this one happens to
    # call nothing of; but a library above it may rely on it being loaded to bind its back-edges, and
    # the load check reads the listed links as the loaded ones.
    target_link_options(${name} PRIVATE -Wl,--no-as-needed)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(own IN LISTS ARG_OWN_TESTS)
        list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${own})
    endforeach()
    if(tests)
        string(TOLOWER "${name}_test" test)
        list(SORT tests)
        set(under_test ${name})
        if(ARG_WHOLE_STACK_TESTS)
            set(under_test lum_engine_stack)
        endif()
        qv_test(${test} SOURCES ${tests} LINKS ${under_test} qv_mfc qv_platform)
    endif()
endfunction()
