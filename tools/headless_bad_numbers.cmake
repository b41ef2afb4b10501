# Every number headless takes, given text that is no number of its kind: the
# command must stop with a non-zero status and name the text it refused,
# instead of running with 0 or with the digits before the junk.
# -DHEADLESS=<command, '|' separated> -DIMAGE=... -DDIR=<scratch directory>
string(REPLACE "|" ";" headless "${HEADLESS}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
set(f "${DIR}/x.frz")
# command words, ',' separated | the text that must be named
set(cases
    "run,IMAGE,abc|abc"
    "run,IMAGE,99999999999999999999999|99999999999999999999999"
    "run,IMAGE,2,--freeze-at,abc,${f}|abc"
    "run,IMAGE,2,--freeze-at,1x,${f}|1x"
    "run,IMAGE,2,--freeze-at,-3,${f}|-3"
    "run,IMAGE,2,--png-every,two,${DIR}|two"
    "run,IMAGE,2,--rate,32k,--audio-hash|32k"
    "run,IMAGE,2,--sound-sync,sometimes|sometimes"
    "vram,IMAGE,2,0x10zz,3|0x10zz"
    "vram,IMAGE,2,0,three|three"
    "wram,IMAGE,2,zz,3|zz"
    "wram,IMAGE,2x,0,3|2x"
    "sound-bench,10x|10x"
    "dsp1-bench,10x|10x"
    "fx-bench,2x|2x"
    "render-bench,5x|5x"
    "render-bench,5,7x|7x"
    "cpu-bench,100x|100x")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 args)
  list(GET parts 1 named)
  string(REPLACE "IMAGE" "${IMAGE}" args "${args}")
  string(REPLACE "," ";" args "${args}")
  execute_process(COMMAND ${headless} ${args}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    message(FATAL_ERROR "headless ${args}: exit 0\n${out}${err}")
  endif()
  set(named "'${named}'")
  string(FIND "${err}" "${named}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "headless ${args}: exit ${rc}, but ${named} is not named in:\n${err}")
  endif()
endforeach()
if(EXISTS "${f}")
  message(FATAL_ERROR "a refused --freeze-at wrote ${f}")
endif()
message("every number that does not parse is refused")
