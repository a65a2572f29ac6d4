# tw_payload_fixture(name DESC json [VARIANT v] [EXE target] [FILLER bytes] [ARGS ...] [DEPENDS ...])
# Builds ${CMAKE_BINARY_DIR}/fixtures/payload/<name>.exe at build time with
# tools/payload/write_payload.py: a payload described by the JSON file,
# appended to the built executable of target EXE or to FILLER zero bytes.
# Adds the output to the list TW_PAYLOAD_FIXTURES of the calling scope.
# The distribution's interpreter (scripts/install-deps.sh installs it) first.
find_program(TW_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TW_PYTHON3)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    set(TW_PYTHON3 ${Python3_EXECUTABLE})
endif()
set(TW_PAYLOAD_WRITER ${CMAKE_SOURCE_DIR}/tools/payload/write_payload.py)
set(TW_PAYLOAD_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/payload)

function(tw_payload_fixture name)
    cmake_parse_arguments(F "" "DESC;VARIANT;EXE;FILLER" "ARGS;DEPENDS" ${ARGN})
    set(out ${TW_PAYLOAD_FIXTURE_DIR}/${name}.exe)
    set(base --filler 4096)
    set(deps ${F_DESC} ${TW_PAYLOAD_WRITER} ${F_DEPENDS})
    if(F_EXE)
        set(base --exe $<TARGET_FILE:${F_EXE}>)
        list(APPEND deps ${F_EXE})
    elseif(F_FILLER)
        set(base --filler ${F_FILLER})
    endif()
    set(variant)
    if(F_VARIANT)
        set(variant --variant ${F_VARIANT})
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TW_PAYLOAD_FIXTURE_DIR}
        COMMAND ${TW_PYTHON3} ${TW_PAYLOAD_WRITER} --desc ${F_DESC} ${variant} ${base} --out ${out} ${F_ARGS}
        DEPENDS ${deps}
        COMMENT "Payload fixture ${name}.exe"
        VERBATIM)
    set(TW_PAYLOAD_FIXTURES ${TW_PAYLOAD_FIXTURES} ${out} PARENT_SCOPE)
endfunction()

# One fixture per variant of a JSON file {"common": {...}, "variants": {"name": {...}}},
# named <stem>-<variant>; a file without variants gives one fixture <stem>.
# ARGS go to the writer of every variant.
function(tw_payload_fixtures_from desc)
    cmake_parse_arguments(F "" "EXE;FILLER" "ARGS;DEPENDS" ${ARGN})
    get_filename_component(stem ${desc} NAME_WE)
    file(READ ${desc} text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${desc})
    set(extra)
    if(F_EXE)
        list(APPEND extra EXE ${F_EXE})
    endif()
    if(F_FILLER)
        list(APPEND extra FILLER ${F_FILLER})
    endif()
    string(JSON count ERROR_VARIABLE none LENGTH "${text}" variants)
    if(none OR NOT count)
        tw_payload_fixture(${stem} DESC ${desc} ${extra} ARGS ${F_ARGS} DEPENDS ${F_DEPENDS})
    else()
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON variant MEMBER "${text}" variants ${i})
            tw_payload_fixture(${stem}-${variant} DESC ${desc} VARIANT ${variant} ${extra}
                ARGS ${F_ARGS} DEPENDS ${F_DEPENDS})
        endforeach()
    endif()
    set(TW_PAYLOAD_FIXTURES ${TW_PAYLOAD_FIXTURES} PARENT_SCOPE)
endfunction()
