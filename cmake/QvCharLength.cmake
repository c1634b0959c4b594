# The query engine's character-length rule (qevasrc/qevaCharLength.cpp) as a library of its own.
# The engine links it, and so does the retrieval server, whose escape of search values must step
# characters exactly as the engine reading the expression does; the server does not load the
# engine. Included by both folders; the first one defines the target, whichever folders are built.
if(NOT TARGET qevaCharLength)
    add_library(qevaCharLength STATIC ${PROJECT_SOURCE_DIR}/qevasrc/qevaCharLength.cpp)
    # Linked into the engine's shared library too.
    set_target_properties(qevaCharLength PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(qevaCharLength PRIVATE qv_build_flags)
    target_include_directories(qevaCharLength PUBLIC ${PROJECT_SOURCE_DIR})
endif()
