# headless run with outputs it cannot write: a freeze file or PNG frames in
# a directory that does not exist, and a freeze file over a directory. Each
# run must exit 1 with its message, and leave what was there.
# -DHEADLESS=<command, '|' separated> -DIMAGE=... -DDIR=<scratch directory>
string(REPLACE "|" ";" headless "${HEADLESS}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}/taken.frz")
file(WRITE "${DIR}/taken.frz/keep" "old")
set(cases
    "--freeze-at,1,${DIR}/missing/x.frz|cannot write the freeze file"
    "--freeze-at,1,${DIR}/taken.frz|cannot write the freeze file"
    "--png-every,1,${DIR}/missing|cannot write ${DIR}/missing/frame")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 args)
  list(GET parts 1 expected)
  string(REPLACE "," ";" args "${args}")
  execute_process(COMMAND ${headless} run ${IMAGE} 2 ${args}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${args}: exit ${rc}, not 1\n${out}${err}")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${args}: no '${expected}' in:\n${err}")
  endif()
endforeach()
file(READ "${DIR}/taken.frz/keep" kept)
if(NOT kept STREQUAL "old")
  message(FATAL_ERROR "the directory in the freeze file's place was changed")
endif()
message("every failed write exits 1")
