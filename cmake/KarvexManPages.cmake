# The tools' manual pages, written from their own --help at build time (ManPageFromHelp.cmake)
# and installed with them. The help names the default table folder the tool finds, which in
# the build tree is the build's: the page names the installed one. A cross build cannot run
# its tools and writes no pages.

if(CMAKE_CROSSCOMPILING OR NOT TARGET karvex-filter OR NOT TARGET karvex-lut)
    return()
endif()

set(KARVEX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(KARVEX_MAN_karvex-filter_SUMMARY
    "filter photos, raw YUV frames and YUV4MPEG2 streams with Karvex Render")
set(KARVEX_MAN_karvex-filter_SEE_ALSO karvex-lut)
set(KARVEX_MAN_karvex-lut_SUMMARY
    "convert .cube tables and HaldCLUT images into Karvex Render table files")
set(KARVEX_MAN_karvex-lut_SEE_ALSO karvex-filter)

set(pages)
foreach(tool karvex-filter karvex-lut)
    set(page ${KARVEX_MAN_DIR}/${tool}.1.gz)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DNAME=${tool}
                "-DSUMMARY=${KARVEX_MAN_${tool}_SUMMARY}" -DSEE_ALSO=${KARVEX_MAN_${tool}_SEE_ALSO}
                "-DVERSION=Karvex Render ${KARVEX_VERSION_TEXT}"
                -DBUILD_LUT_DIR=${CMAKE_BINARY_DIR}/luts
                -DINSTALLED_LUT_DIR=${CMAKE_INSTALL_FULL_DATADIR}/karvex-render/luts
                -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${CMAKE_BINARY_DIR}
                -DGZIP=${KARVEX_GZIP} -DOUTPUT=${page}
                -P ${CMAKE_CURRENT_LIST_DIR}/ManPageFromHelp.cmake
        DEPENDS ${tool} ${CMAKE_CURRENT_LIST_DIR}/ManPageFromHelp.cmake
        COMMENT "Writing the manual page of ${tool}"
        VERBATIM)
    list(APPEND pages ${page})
endforeach()
add_custom_target(karvex-man-pages ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
