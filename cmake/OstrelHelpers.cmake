# ostrel_add_test(NAME SOURCES ... LIBS ... LABELS ... [ENV ...] [TIMEOUT s] [WORKING_DIRECTORY d]
#                 [DEPENDS targets...] [RESOURCE_LOCK name] [KEYRING])
# One test executable registered with CTest. Qt tests run offscreen unless ENV says otherwise, and
# never reach the machine's polkit or fprintd (OSTREL_BIOMETRIC_BUS=none).
# DEPENDS: programs the test runs (built first); KEYRING: the test runs in a private D-Bus session
# with an unlocked throwaway keyring (tools/with-keyring.sh).
function(ostrel_add_test name)
    if(NOT OSTREL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "KEYRING" "TIMEOUT;WORKING_DIRECTORY;RESOURCE_LOCK"
        "SOURCES;LIBS;LABELS;ENV;ARGS;DEPENDS" ${ARGN})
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
    foreach(dependency ${T_DEPENDS})
        if(TARGET ${dependency})
            add_dependencies(${name} ${dependency})
        endif()
    endforeach()
    set(command ${name})
    if(T_KEYRING)
        set(command ${PROJECT_SOURCE_DIR}/tools/with-keyring.sh $<TARGET_FILE:${name}>)
    endif()
    if(T_WORKING_DIRECTORY)
        add_test(NAME ${name} COMMAND ${command} ${T_ARGS} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    else()
        add_test(NAME ${name} COMMAND ${command} ${T_ARGS})
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTREL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};OSTREL_BIOMETRIC_BUS=none;${T_ENV}")
    if(T_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
endfunction()

# ostrel_add_app_test(NAME [QML] SOURCES ... LABELS ... [LIBS extra...] [other ostrel_add_test options])
# A test of the app: links the logic target (with QML: the QML module and its plugin, for tests
# that load pages), the shared test helpers and QtTest.
function(ostrel_add_app_test name)
    cmake_parse_arguments(A "QML" "" "LIBS" ${ARGN})
    if(A_QML)
        set(base ostrel_app_libs Qt6::Quick)
    else()
        set(base ostrel_app_services)
    endif()
    ostrel_add_test(${name} ${A_UNPARSED_ARGUMENTS}
        LIBS ${base} ostrel_testsupport Qt6::Test ${A_LIBS})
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
