# Checks that the folders of src/ stand in layers: an include of one folder's file from
# another folder reaches only a folder of a lower layer, so no two folders depend on each
# other. Headers without a folder are the public header or the including file's neighbours.
# Run as: cmake -DSOURCE_DIR=<the repository> -P CheckLayers.cmake
#
# The layers, from the ground up; folders of one layer do not include each other.
set(layers
    "base image"
    "gl"
    "state"
    "yuv sprite packed curves"
    "effects"
    "engine")

set(rank 0)
foreach(layer IN LISTS layers)
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder IN LISTS folders)
        set(rank_${folder} ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/src/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT DEFINED rank_${folder})
        string(APPEND faults "\n  src/${source}: the folder ${folder} has no layer")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
        if(NOT header MATCHES "/")
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" target "${header}")
        if(target STREQUAL folder)
            continue()
        endif()
        if(NOT DEFINED rank_${target})
            string(APPEND faults "\n  src/${source}: \"${header}\" is in no folder of src/")
        elseif(NOT rank_${target} LESS rank_${folder})
            string(APPEND faults
                   "\n  src/${source}: \"${header}\" reaches ${target}, which is not below ${folder}")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes across the layers of src/:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src/ include only folders below their own")
