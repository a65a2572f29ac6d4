# Size of the shipped files. Every function and datum gets a section of its
# own, so the link drops what nothing references (--gc-sections keeps the
# sections the PE link script marks KEEP: .CRT, .tls, .ctors, resources).
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)

# tw_build_for_size(target...): the targets' code is built for size (-Os).
function(tw_build_for_size)
    foreach(target ${ARGN})
        target_compile_options(${target} PRIVATE -Os)
    endforeach()
endfunction()

# tw_keep_speed(source...): these sources of a size-built target stay at -O2
# (their flags come after the target's, so the later -O2 wins).
function(tw_keep_speed)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O2)
endfunction()
