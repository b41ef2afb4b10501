# headless run IMAGE A+B --freeze-at A FILE, then headless run IMAGE B
# --thaw FILE: both must end with the same state hash.
# -DHEADLESS=<command, '|' separated> -DIMAGE=... -DFIRST=A -DSECOND=B -DFILE=...
if(NOT EXISTS "${IMAGE}")
  message("skipped: ${IMAGE} is absent")
  return()
endif()
string(REPLACE "|" ";" headless "${HEADLESS}")
math(EXPR total "${FIRST} + ${SECOND}")
execute_process(COMMAND ${headless} run ${IMAGE} ${total} --freeze-at ${FIRST} ${FILE}
                OUTPUT_VARIABLE straight RESULT_VARIABLE rc1)
execute_process(COMMAND ${headless} run ${IMAGE} ${SECOND} --thaw ${FILE}
                OUTPUT_VARIABLE thawed RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "headless failed (${rc1}, ${rc2}):\n${straight}\n${thawed}")
endif()
string(REGEX MATCH "hash: [0-9a-f]+" h1 "${straight}")
string(REGEX MATCH "hash: [0-9a-f]+" h2 "${thawed}")
if(NOT h1 OR NOT h1 STREQUAL h2)
  message(FATAL_ERROR "state after a thaw differs: '${h1}' against '${h2}'")
endif()
message("same ${h1}")
