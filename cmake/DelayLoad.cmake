# Delay-load import libraries for system DLLs that are not always taken from
# System32: the executable's import table must not name them, so a DLL planted
# beside setup.exe is never bound before the DLL search is hardened.
set(TW_DELAY_DLLS msi version comctl32 wininet uxtheme dwmapi gdiplus mpr msimg32 urlmon psapi userenv bcrypt crypt32 wintrust)

foreach(dll ${TW_DELAY_DLLS})
    set(implib /usr/i686-w64-mingw32/lib/lib${dll}.a)
    set(def ${CMAKE_BINARY_DIR}/delay/${dll}.def)
    set(out ${CMAKE_BINARY_DIR}/delay/lib${dll}_delay.a)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DIMPLIB=${implib} -DDLL=${dll} -DDEF=${def}
                -P ${CMAKE_SOURCE_DIR}/cmake/MakeDelayDef.cmake
        COMMAND ${CMAKE_DLLTOOL} -k --input-def ${def} --output-delaylib ${out}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/MakeDelayDef.cmake
        COMMENT "Delay-load library for ${dll}.dll")
    add_custom_target(tw_delay_${dll}_gen DEPENDS ${out})
    add_library(tw_delay_${dll} INTERFACE)
    add_dependencies(tw_delay_${dll} tw_delay_${dll}_gen)
    target_link_libraries(tw_delay_${dll} INTERFACE ${out})
endforeach()
