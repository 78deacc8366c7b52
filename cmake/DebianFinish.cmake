# Run by CPack once it has written the packages (CPACK_POST_BUILD_SCRIPTS), on each of
# CPACK_PACKAGE_FILES. It mends what CPack writes otherwise than Debian does:
# - the Multi-Arch field, which CPack cannot write, from CPACK_KARVEX_DEBIAN_MULTI_ARCH
#   (<package>=<value> entries); the debug symbols of a "same" package are "same" too;
# - the postinst and postrm scripts that call ldconfig: the library's trigger does it, and no
#   package has maintainer scripts of its own;
# - a debug-symbol package's documents, which are its package's: its doc folder is a link to
#   that package's, on which it depends with the exact version; its files are not executable;
# - the md5sums, which CPack writes for a debug-symbol package with its own staging paths:
#   they are written anew for every package from the files it holds.

find_program(KARVEX_DPKG_DEB dpkg-deb REQUIRED)

foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(work "${package_file}" NAME)
    set(work "${CPACK_TOPLEVEL_DIRECTORY}/finish/${work}")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    execute_process(COMMAND ${KARVEX_DPKG_DEB} --raw-extract "${package_file}" "${work}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb could not open ${package_file}")
    endif()

    file(READ "${work}/DEBIAN/control" control)
    string(REGEX MATCH "(^|\n)Package: ([^\n]+)" line "${control}")
    set(name "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "-dbgsym$" "" owner "${name}")
    set(multi_arch)
    foreach(entry IN LISTS CPACK_KARVEX_DEBIAN_MULTI_ARCH)
        if(entry MATCHES "^([^=]+)=(.+)$" AND CMAKE_MATCH_1 STREQUAL owner)
            set(multi_arch "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    if(NOT name STREQUAL owner AND NOT multi_arch STREQUAL "same")
        set(multi_arch)
    endif()
    if(multi_arch)
        string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+)"
                             "\\1\\2\nMulti-Arch: ${multi_arch}" control "${control}")
        file(WRITE "${work}/DEBIAN/control" "${control}")
    endif()

    foreach(script postinst postrm)
        if(EXISTS "${work}/DEBIAN/${script}")
            file(READ "${work}/DEBIAN/${script}" text)
            if(NOT text MATCHES "ldconfig")
                message(FATAL_ERROR "${name}: unexpected ${script}:\n${text}")
            endif()
            file(REMOVE "${work}/DEBIAN/${script}")
        endif()
    endforeach()

    if(NOT name STREQUAL owner)
        file(MAKE_DIRECTORY "${work}/usr/share/doc")
        file(CREATE_LINK ${owner} "${work}/usr/share/doc/${name}" SYMBOLIC)
        file(GLOB_RECURSE debug_files "${work}/usr/lib/debug/*")
        file(CHMOD ${debug_files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()

    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/*")
    list(SORT files)
    set(md5sums)
    foreach(file IN LISTS files)
        if(file MATCHES "^DEBIAN/" OR IS_SYMLINK "${work}/${file}")
            continue()
        endif()
        file(MD5 "${work}/${file}" sum)
        string(APPEND md5sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${work}/DEBIAN/md5sums" "${md5sums}")

    execute_process(COMMAND ${KARVEX_DPKG_DEB} --root-owner-group --build "${work}"
                            "${package_file}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb could not write ${package_file}")
    endif()
    file(REMOVE_RECURSE "${work}")
endforeach()
