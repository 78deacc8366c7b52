# Every C++ file of the source tree is formatted as its .clang-format says: clang-format would
# change nothing. Build folders in the tree (build, build-asan, ...) are left out.
#
#   cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -DBINARY_DIR=... -P CheckFormat.cmake

cmake_minimum_required(VERSION 3.22)

file(GLOB_RECURSE files ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.c
                        ${SOURCE_DIR}/*.cc ${SOURCE_DIR}/*.cpp)
string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" source "${SOURCE_DIR}")
string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" binary "${BINARY_DIR}")
list(FILTER files EXCLUDE REGEX "^(${source}/(build[^/]*|\\.[^/]*)|${binary})/")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no C++ file found under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                RESULT_VARIABLE failed ERROR_VARIABLE report)
if(failed)
    message(FATAL_ERROR "clang-format would change these files (run clang-format -i on them):\n"
                        "${report}")
endif()
message(STATUS "${count} files formatted")
