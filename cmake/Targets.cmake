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

# tw_add_test(name folder LIBS ...): a GoogleTest program of every .cpp in the
# folder, run by ctest under Wine.
function(tw_add_test name folder)
    cmake_parse_arguments(T "" "" "LIBS;ENV" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources} ${TW_RESOURCES})
    target_link_options(${name} PRIVATE -municode)
    target_link_libraries(${name} PRIVATE ${T_LIBS} tw_testsupport GTest::gmock delayimp)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}" TIMEOUT 600)
endfunction()
