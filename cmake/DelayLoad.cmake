# Delay-load libraries for system DLLs that Windows does not always take from
# System32: the executable's import table must not name them, so a DLL planted
# beside setup.exe is never bound at start. Each library is an archive of
# generated thunks that resolve on first call (platform/core/DelayLoad.cpp).
# (binutils' own --output-delaylib leaves the i386 import slots empty.)
# comdlg32 too: under Wine its import brings comctl32, whose theme library
# would then be bound by name before the entry hardens the search.
set(TW_DELAY_DLLS msi version comctl32 comdlg32 wininet uxtheme dwmapi gdiplus mpr msimg32 urlmon psapi userenv bcrypt crypt32 wintrust)

foreach(dll ${TW_DELAY_DLLS})
    set(implib /usr/i686-w64-mingw32/lib/lib${dll}.a)
    set(asm ${CMAKE_BINARY_DIR}/delay/${dll}_thunks.S)
    add_custom_command(OUTPUT ${asm}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DIMPLIB=${implib} -DDLL=${dll} -DOUT=${asm}
                -P ${CMAKE_SOURCE_DIR}/cmake/MakeDelayThunks.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/MakeDelayThunks.cmake
        COMMENT "Delay-load thunks for ${dll}.dll")
    set_source_files_properties(${asm} PROPERTIES LANGUAGE ASM)
    add_library(tw_delay_${dll} STATIC ${asm})
    # The thunks call the resolver of the platform core.
    target_link_libraries(tw_delay_${dll} PUBLIC tw_core)
endforeach()
