# tw_split_debug(target limitBytes): the linked file ships without debug
# sections; they go to <file>.debug beside it, which a .gnu_debuglink section
# of the file names. The link prints the file's size and warns when it is
# larger than limitBytes. Off with -DTW_SPLIT_DEBUG=OFF (the file keeps its
# debug sections).
option(TW_SPLIT_DEBUG "Move the debug sections of the shipped files beside them" ON)
if(NOT CMAKE_OBJCOPY)
    find_program(CMAKE_OBJCOPY ${TOOLCHAIN_PREFIX}-objcopy REQUIRED)
endif()

function(tw_split_debug target limitBytes)
    if(NOT TW_SPLIT_DEBUG)
        return()
    endif()
    # A link launcher rather than a POST_BUILD step: that step may only be
    # added in the folder that defines the target.
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
                 "sh ${CMAKE_SOURCE_DIR}/cmake/split-debug-link.sh ${CMAKE_OBJCOPY} ${limitBytes}")
endfunction()
