# ostrel_add_test(NAME SOURCES ... LIBS ... LABELS ... [ENV ...] [TIMEOUT s] [WORKING_DIRECTORY d])
# One test executable registered with CTest. Qt tests run offscreen unless ENV says otherwise.
function(ostrel_add_test name)
    if(NOT OSTREL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
    if(NOT T_LABELS)
        message(FATAL_ERROR "ostrel_add_test(${name}): LABELS is required")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(T_WORKING_DIRECTORY)
        add_test(NAME ${name} COMMAND ${name} ${T_ARGS} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    else()
        add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTREL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()

# Adds every direct subfolder of the current source dir that has a CMakeLists.txt,
# so parallel work on separate areas never edits the same list.
function(ostrel_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
