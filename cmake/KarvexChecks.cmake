# The compiler's checks of the project's own code: its warnings (errors with KARVEX_WERROR) and
# the sanitizers. They are two interface targets that every target of the project's own folders
# links, once the folders have added their targets, so that code built with the project but not
# of it (the googletest sources that a cross build compiles) keeps its own flags.

if(KARVEX_SANITIZE AND KARVEX_TSAN)
    message(FATAL_ERROR "KARVEX_SANITIZE and KARVEX_TSAN exclude each other: ThreadSanitizer "
                        "cannot run beside AddressSanitizer; turn one of them off")
endif()

add_library(karvex_warnings INTERFACE)
target_compile_options(karvex_warnings INTERFACE -Wall -Wextra)
if(KARVEX_WERROR)
    target_compile_options(karvex_warnings INTERFACE -Werror)
endif()

add_library(karvex_sanitizers INTERFACE)
if(KARVEX_SANITIZE)
    target_compile_options(karvex_sanitizers INTERFACE -fsanitize=address,undefined
                           -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(karvex_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(KARVEX_TSAN)
    target_compile_options(karvex_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(karvex_sanitizers INTERFACE -fsanitize=thread)
endif()

# Every binary, library and object library of the folders in the source tree; the folders
# outside it (googletest's) are not entered. Installed targets carry neither.
function(karvex_link_checks)
    set(folders ${CMAKE_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${folder}" NORMALIZE inside)
        if(NOT inside)
            continue()
        endif()
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
                target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:karvex_warnings>
                                                        $<BUILD_INTERFACE:karvex_sanitizers>)
            endif()
        endforeach()
    endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL karvex_link_checks)
