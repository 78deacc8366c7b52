# Installs the build into a fresh PREFIX and checks the installed tree: every file in its
# place (the library's in LIBDIR), the library's name and version links, its SONAME and no
# RUNPATH (it needs only the system's libraries), tools whose RUNPATH never leads into the
# build tree; the GStreamer plugin, when GST_PLUGIN names its path under the prefix, with a
# RUNPATH that finds the installed library from its own folder (and the library beside it, as
# in the build tree); the Java binding, when JAVA_JAR and JAVA_JNI name its jar and JNI library
# under the prefix, with a JNI library that finds the installed library one folder up. With
# STATIC set the library is the static archive alone, which the tools and the plugin carry in
# themselves. LINKED_LIB, when given, is made a link to the prefix's lib folder, as Debian's
# /lib is one to /usr/lib.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=... -DREADELF=... -DSONAME=... [-DSTATIC=ON]
#         [-DGST_PLUGIN=...] [-DJAVA_JAR=... -DJAVA_JNI=...] [-DLINKED_LIB=...]
#         -P CheckInstall.cmake

file(REMOVE_RECURSE ${PREFIX} ${LINKED_LIB})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()

set(library_files ${LIBDIR}/${SONAME} ${LIBDIR}/libKarvexRender.so)
if(STATIC)
    set(library_files ${LIBDIR}/libKarvexRender.a)
endif()
foreach(file ${library_files} include/KarvexRender.h
             ${LIBDIR}/cmake/KarvexRender/KarvexRenderConfig.cmake
             ${LIBDIR}/cmake/KarvexRender/KarvexRenderConfigVersion.cmake
             ${LIBDIR}/cmake/KarvexRender/KarvexRenderTargets.cmake
             ${LIBDIR}/pkgconfig/karvex-render.pc bin/karvex-filter bin/karvex-lut
             share/man/man1/karvex-filter.1.gz share/man/man1/karvex-lut.1.gz
             share/karvex-render/luts/mono.cube.rgb.bin
             share/karvex-render/luts/p4_1.cube.rgb.bin
             share/karvex-render/samples/coffee.png share/karvex-render/samples/README.md
             ${GST_PLUGIN} ${JAVA_JAR} ${JAVA_JNI})
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "${file} is not installed")
    endif()
endforeach()
file(GLOB shared ${PREFIX}/${LIBDIR}/libKarvexRender.so*)
if(STATIC AND shared)
    message(FATAL_ERROR "a static build installed a shared library: ${shared}")
endif()

if(NOT STATIC)
    file(GLOB versioned ${PREFIX}/${LIBDIR}/${SONAME}.*)
    if(NOT versioned)
        message(FATAL_ERROR "no fully versioned file ${SONAME}.* is installed")
    endif()
    execute_process(COMMAND ${READELF} -d ${PREFIX}/${LIBDIR}/${SONAME} OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "soname: \\[${SONAME}\\]")
        message(FATAL_ERROR "the installed library's SONAME is not ${SONAME}:\n${dynamic}")
    endif()
    file(READ_ELF ${PREFIX}/${LIBDIR}/${SONAME} RUNPATH runpath)
    if(NOT "${runpath}" STREQUAL "")
        message(FATAL_ERROR "the installed library has a RUNPATH: \"${runpath}\"")
    endif()
endif()
foreach(binary bin/karvex-filter ${GST_PLUGIN})
    file(READ_ELF ${PREFIX}/${binary} RUNPATH runpath)
    string(FIND "${runpath}" "${BUILD_DIR}" into_build)
    if(NOT into_build EQUAL -1)
        message(FATAL_ERROR "the installed ${binary}'s RUNPATH leads into the build: ${runpath}")
    endif()
endforeach()
if(GST_PLUGIN AND NOT STATIC)
    # The plugin's RUNPATH leads from its folder to the installed library.
    get_filename_component(plugin_dir ${GST_PLUGIN} DIRECTORY)
    file(RELATIVE_PATH to_lib ${PREFIX}/${plugin_dir} ${PREFIX}/${LIBDIR})
    string(REGEX REPLACE "/$" "" to_lib "${to_lib}")
    file(READ_ELF ${PREFIX}/${GST_PLUGIN} RUNPATH runpath)
    string(REPLACE ";" ":" runpath "${runpath}")
    if(NOT runpath STREQUAL "$ORIGIN:$ORIGIN/${to_lib}")
        message(FATAL_ERROR "the installed plugin's RUNPATH is \"${runpath}\", not "
                            "\"$ORIGIN:$ORIGIN/${to_lib}\"")
    endif()
endif()
if(JAVA_JNI)
    file(READ_ELF ${PREFIX}/${JAVA_JNI} RUNPATH runpath)
    if(NOT runpath STREQUAL "$ORIGIN/..")
        message(FATAL_ERROR "the installed JNI library's RUNPATH is \"${runpath}\", not "
                            "\"$ORIGIN/..\"")
    endif()
endif()
if(LINKED_LIB)
    file(CREATE_LINK ${PREFIX}/lib ${LINKED_LIB} SYMBOLIC)
endif()
