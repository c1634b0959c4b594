# The installation medium that the installer `setup` installs from:
#
#   cmake --install build/<preset> --prefix <medium>
#
#   <medium>/setup                                  the installer (run from the medium's folder)
#   <medium>/qvezr/                                 the tool set, copied whole to <host>/qvezr
#     bin/        the commands, the retrieval server (and its name qvezrtotal), the names of
#                 qvezrbkrsclsetunset, the removal program unsetup, the message table qvezrmsg.msg
#     bin/morvSelect.dll/   the search command beside the query engine library it loads
#     lib/        the common library QvEzr, the relay SeekBridge and the engine's libraries, which the
#                 summary-report command qvezrreportput runs on (their message catalogue LUM45 in bin/)
#     etc/rule etc/qeva var/etc var/log var/retrieval var/tmp data/etc data/rule data/retrieval
#     data/total  the folders the commands and the server use; var/etc holds the template of the
#                 search command's environment file, ezrselect.cfg
#   <medium>/com.talvern.bfqx.bfvexl.audittrail.retrieval_1.0.0/       the relay's Java class
#   <medium>/com.talvern.bfqx.bfvexl.audittrail.retrieval.doc_1.0.0/   (the console's help pages)
#
# What the host machine provides stays out: the suite's outside libraries (the shared-server
# library the server and the relay link, the access-control, audit and converter libraries loaded
# by name), the item definitions qvezritem.csv and the settings qvezrconf.ini the definition
# command writes.
set(QV_TOOLSET qvezr)
set(QV_RETRIEVAL_PLUGIN com.talvern.bfqx.bfvexl.audittrail.retrieval_1.0.0)
set(QV_DOC_PLUGIN com.talvern.bfqx.bfvexl.audittrail.retrieval.doc_1.0.0)

# Installs a program or library of the build into <destination> of the medium. Each is linked once
# with the RUNPATH it has in the build tree (BUILD_RPATH), and the installed copy gets the RUNPATH of
# the installed tree (INSTALL_RPATH) as it is copied. CMake's own way pads the build tree's RUNPATH
# for an in-place rewrite at install, which leaves a trailing empty entry there, and the loader reads
# an empty entry as the current folder: a library planted where a command runs would run as its code.
function(qv_install_target target kind destination)
    get_target_property(build_rpath ${target} BUILD_RPATH)
    get_target_property(install_rpath ${target} INSTALL_RPATH)
    foreach(var IN ITEMS build_rpath install_rpath)
        if(NOT ${var})
            set(${var} "")
        endif()
        string(REPLACE ";" ":" ${var} "${${var}}")
    endforeach()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build_rpath}")
    install(TARGETS ${target} ${kind} DESTINATION ${destination})
    if(NOT build_rpath STREQUAL install_rpath)
        set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
        if(install_rpath STREQUAL "")
            install(CODE "file(RPATH_REMOVE FILE \"${installed}\")")
        else()
            install(CODE "file(RPATH_CHANGE FILE \"${installed}\" OLD_RPATH \"${build_rpath}\"
                                NEW_RPATH \"${install_rpath}\")")
        endif()
    endif()
endfunction()

# A symbolic link <folder>/<name> -> <target> in the installed tree.
function(qv_install_link folder target name)
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}\")
file(CREATE_LINK \"${target}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/${name}\" SYMBOLIC)")
endfunction()

foreach(program IN ITEMS qvezrlogcnvt qvezrrulectl qvezrbkrsclsetunset qvezrcnvtdef ezrrtrc qvezrretrieval
        qvezrreportcomment qvezrreportput)
    if(TARGET ${program})
        qv_install_target(${program} RUNTIME ${QV_TOOLSET}/bin)
    endif()
endforeach()
if(TARGET qvezrbkrsclsetunset)
    foreach(name IN ITEMS qvezrbackup qvezrrestore qvezrcsset qvezrcsunset)
        qv_install_link(${QV_TOOLSET}/bin qvezrbkrsclsetunset ${name})
    endforeach()
endif()
if(TARGET qvezrretrieval)
    qv_install_link(${QV_TOOLSET}/bin qvezrretrieval qvezrtotal)
endif()
if(TARGET setup)
    # The same program installs, and (as bin/unsetup in the installed tree) removes.
    # The installer needs no library of the tool set: the medium's copy, at the medium's top,
    # searches no folder at all.
    set_target_properties(setup PROPERTIES INSTALL_RPATH "")
    qv_install_target(setup RUNTIME .)
    install(PROGRAMS $<TARGET_FILE:setup> DESTINATION ${QV_TOOLSET}/bin RENAME unsetup)
endif()
if(TARGET QvEzr)
    qv_install_target(QvEzr LIBRARY ${QV_TOOLSET}/lib)
    install(FILES ${PROJECT_SOURCE_DIR}/common/qvezrmsg.msg DESTINATION ${QV_TOOLSET}/bin)
endif()
if(TARGET qvezrreportput)
    qv_engine_shared_libraries(engine_libraries)
    foreach(lib IN LISTS engine_libraries)
        qv_install_target(${lib} LIBRARY ${QV_TOOLSET}/lib)
    endforeach()
    if(TARGET lum45_catalogue)
        get_property(engine_catalogues GLOBAL PROPERTY QV_ENGINE_CATALOGUES)
        install(FILES ${engine_catalogues} DESTINATION ${QV_TOOLSET}/bin)
    endif()
endif()
if(TARGET morvSelect)
    qv_install_target(morvSelect RUNTIME ${QV_TOOLSET}/bin/morvSelect.dll)
    qv_install_target(q7mzQeva LIBRARY ${QV_TOOLSET}/bin/morvSelect.dll)
endif()
if(TARGET qvezrretrieval)
    install(FILES ${PROJECT_SOURCE_DIR}/ezrsv/var/etc/ezrselect.cfg DESTINATION ${QV_TOOLSET}/var/etc)
endif()
if(TARGET SeekBridge)
    qv_install_target(SeekBridge LIBRARY ${QV_TOOLSET}/lib)
    get_target_property(QV_SEEKBRIDGE_JAR SeekBridgeJar JAR_FILE)
    install(FILES ${QV_SEEKBRIDGE_JAR} DESTINATION ${QV_RETRIEVAL_PLUGIN})
endif()

foreach(folder IN ITEMS etc/rule etc/qeva var/etc var/log var/retrieval var/tmp data/etc data/rule data/retrieval
                        data/total)
    install(DIRECTORY DESTINATION ${QV_TOOLSET}/${folder})
endforeach()
install(DIRECTORY DESTINATION ${QV_RETRIEVAL_PLUGIN})
install(DIRECTORY DESTINATION ${QV_DOC_PLUGIN})
