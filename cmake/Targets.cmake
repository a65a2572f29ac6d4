# tw_add_library(name folder): a static library of every .cpp in the folder
# (an empty one while the folder holds no sources yet).
function(tw_add_library name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        set(sources ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
        if(NOT EXISTS ${sources})
            file(WRITE ${sources} "// ${folder} holds no sources yet.\n")
        endif()
    endif()
    add_library(${name} STATIC ${sources})
endfunction()

# tw_add_test(name folder LIBS ... [ENV ...] [ISOLATED] [SHARDS n]): a
# GoogleTest program of every .cpp in the folder, run by ctest under Wine.
# ISOLATED runs it in a Wine prefix and display of its own
# (scripts/run-isolated.sh); SHARDS n splits its tests over n ctest entries
# name_0 ... name_(n-1) that run side by side.
function(tw_add_test name folder)
    cmake_parse_arguments(T "ISOLATED" "SHARDS" "LIBS;ENV" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources} ${TW_RESOURCES})
    target_link_options(${name} PRIVATE -municode)
    target_link_libraries(${name} PRIVATE ${T_LIBS} tw_testsupport GTest::gmock delayimp)
    if(T_ISOLATED)
        set(command sh ${CMAKE_SOURCE_DIR}/scripts/run-isolated.sh $<TARGET_FILE:${name}> --gtest_color=no)
    else()
        set(command ${name} --gtest_color=no)
    endif()
    if(NOT T_SHARDS)
        add_test(NAME ${name} COMMAND ${command})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}" TIMEOUT 900)
        return()
    endif()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
        add_test(NAME ${name}_${i} COMMAND ${command})
        set_tests_properties(${name}_${i} PROPERTIES
            ENVIRONMENT "${T_ENV};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}" TIMEOUT 900)
    endforeach()
endfunction()
