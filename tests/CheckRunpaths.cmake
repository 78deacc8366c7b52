# Fails when the RUNPATH or RPATH of a binary holds an empty entry or a relative one: the
# loader takes both from the current directory of whoever runs the binary. Entries relative
# to the binary's own folder ($ORIGIN) are the exception.
#
#   cmake -DREADELF=... "-DFILES=binary|binary|..." -P CheckRunpaths.cmake

string(REPLACE "|" ";" files "${FILES}")
set(faults "")
foreach(file ${files})
    if(NOT EXISTS "${file}")
        string(APPEND faults "\n${file}: not built")
        continue()
    endif()
    execute_process(COMMAND ${READELF} -d ${file} RESULT_VARIABLE failed
                    OUTPUT_VARIABLE dynamic ERROR_VARIABLE dynamic)
    if(failed)
        string(APPEND faults "\n${file}: ${READELF} -d failed: ${dynamic}")
        continue()
    endif()
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*" lines "${dynamic}")
    foreach(line ${lines})
        string(REGEX REPLACE "^.*\\[(.*)\\]$" "\\1" path "${line}")
        if(path MATCHES "^$|^:|::|:$")
            string(APPEND faults "\n${file}: an empty entry in ${line}")
        endif()
        string(REPLACE ":" ";" entries "${path}")
        foreach(entry ${entries})
            if(NOT entry MATCHES "^(/|\\$ORIGIN(/|$)|\\$\\{ORIGIN\\}(/|$))")
                string(APPEND faults "\n${file}: the relative entry \"${entry}\" in ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "binaries with a RUNPATH that searches the current directory:${faults}")
endif()
list(LENGTH files checked)
message(STATUS "${checked} binaries, none with an empty or relative RUNPATH entry")
