# Writes the manual page of a tool from its --help: the help text, kept as it is laid out, is
# the page's description. BUILD_LUT_DIR (or its real path) in the text becomes
# INSTALLED_LUT_DIR; a page that would still name the source or build folder is refused.
#
#   cmake -DTOOL=... -DNAME=... -DSUMMARY=... -DSEE_ALSO=... -DVERSION=...
#         -DBUILD_LUT_DIR=... -DINSTALLED_LUT_DIR=... -DSOURCE_DIR=... -DBINARY_DIR=...
#         -DGZIP=... -DOUTPUT=page.1.gz -P ManPageFromHelp.cmake

execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE failed OUTPUT_VARIABLE help)
if(failed)
    message(FATAL_ERROR "${TOOL} --help failed: ${failed}")
endif()
file(REAL_PATH "${BUILD_LUT_DIR}" real_lut_dir)
string(REPLACE "${real_lut_dir}" "${INSTALLED_LUT_DIR}" help "${help}")
string(REPLACE "${BUILD_LUT_DIR}" "${INSTALLED_LUT_DIR}" help "${help}")
foreach(folder "${SOURCE_DIR}" "${BINARY_DIR}")
    string(FIND "${help}" "${folder}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the help of ${NAME} names the folder ${folder}:\n${help}")
    endif()
endforeach()

# roff: a backslash is written \e, a minus sign \-, and a line that starts with a control
# character is protected by \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name "${NAME}")
string(REPLACE "-" "\\-" see_also "${SEE_ALSO}")

get_filename_component(page "${OUTPUT}" NAME_WLE)
set(roff "${OUTPUT}.tmp/${page}")
file(WRITE "${roff}" ".TH ${title} 1 \"\" \"${VERSION}\" \"User Commands\"
.SH NAME
${name} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}
.fi
.SH SEE ALSO
.BR ${see_also} (1)
")
# gzip -n: no name or time stamp in the file, so that it depends on its text alone.
execute_process(COMMAND ${GZIP} -9nf "${roff}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip ${roff} failed")
endif()
file(RENAME "${roff}.gz" "${OUTPUT}")
file(REMOVE_RECURSE "${OUTPUT}.tmp")
