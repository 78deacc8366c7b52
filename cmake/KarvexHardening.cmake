# Release builds are hardened as distributions harden their packages: checked string and
# memory functions (_FORTIFY_SOURCE), stack canaries in every function with arrays or
# addresses taken, and relocations resolved at start-up into read-only memory (full RELRO).
# They also map the source and build folders out of everything the compiler writes (file
# names in messages, debug information), so no installed file names the folders it was built
# in. Debug builds keep the real paths for the debugger.
#
# The checked functions stay out of sanitizer builds, whose run-time replaces the same
# functions. A level of _FORTIFY_SOURCE in the packager's own flags is kept.

set(KARVEX_RELEASE_CONFIGS $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)

add_compile_options(
    $<${KARVEX_RELEASE_CONFIGS}:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>
    $<${KARVEX_RELEASE_CONFIGS}:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>
    $<$<AND:${KARVEX_RELEASE_CONFIGS},$<COMPILE_LANGUAGE:C,CXX>>:-fstack-protector-strong>)
add_link_options($<${KARVEX_RELEASE_CONFIGS}:LINKER:-z,relro,-z,now>)

if(NOT (KARVEX_SANITIZE OR KARVEX_TSAN OR KARVEX_FUZZ)
   AND NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    # A compiler may define its own level: it is replaced, not redefined.
    add_compile_options(
        "$<$<AND:${KARVEX_RELEASE_CONFIGS},$<COMPILE_LANGUAGE:C,CXX>>:-U_FORTIFY_SOURCE>"
        "$<$<AND:${KARVEX_RELEASE_CONFIGS},$<COMPILE_LANGUAGE:C,CXX>>:-D_FORTIFY_SOURCE=2>")
endif()
