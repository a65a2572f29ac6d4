# Writes an assembly file of delay-load thunks for every function exported
# through the MinGW import library IMPLIB (i386 stdcall names "_Name@N").
# Each function gets its import pointer "__imp__Name@N", first aimed at a
# resolver stub, and a jump thunk "_Name@N"; the stub hands its entry to
# TwDelayResolve (platform/core/DelayLoad.cpp), which loads the library,
# patches the pointer and returns the address to jump to.
execute_process(COMMAND ${NM} ${IMPLIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${IMPLIB}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ T _[A-Za-z0-9_]+(@[0-9]+)?" lines "${syms}")
set(names "")
foreach(l ${lines})
    string(REGEX REPLACE "^[0-9a-f]+ T _" "" n "${l}")
    list(APPEND names "${n}")
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

set(text "/* Generated from ${IMPLIB}: delay-load thunks for ${DLL}.dll. */\n")
string(APPEND text "    .section .rdata,\"dr\"\n__twdl_dll:\n    .asciz \"${DLL}.dll\"\n")
set(i 0)
foreach(n ${names})
    string(REGEX REPLACE "@[0-9]+$" "" plain "${n}")
    string(APPEND text "
    .section .rdata,\"dr\"
__twdl_name_${i}:
    .asciz \"${plain}\"
    .data
    .align 4
    .globl __imp__${n}
__imp__${n}:
    .long __twdl_stub_${i}
__twdl_entry_${i}:
    .long __imp__${n}
    .long __twdl_dll
    .long __twdl_name_${i}
    .text
    .globl _${n}
_${n}:
    jmp *__imp__${n}
__twdl_stub_${i}:
    pushl %ecx
    pushl %edx
    pushl $__twdl_entry_${i}
    call _TwDelayResolve@4
    popl %edx
    popl %ecx
    jmp *%eax
")
    math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT} "${text}")
