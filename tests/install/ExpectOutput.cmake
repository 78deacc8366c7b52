# Runs COMMAND (a list) and fails unless it exits with 0 and its output matches EXPECT (and
# does not match REJECT, when given).
#
#   cmake "-DCOMMAND=tool;arg" -DEXPECT=regex [-DREJECT=regex] -P ExpectOutput.cmake

execute_process(COMMAND ${COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "${COMMAND} exited with ${result}:\n${output}")
endif()
if(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "the output of ${COMMAND} does not match \"${EXPECT}\":\n${output}")
endif()
if(DEFINED REJECT AND output MATCHES "${REJECT}")
    message(FATAL_ERROR "the output of ${COMMAND} matches \"${REJECT}\":\n${output}")
endif()
