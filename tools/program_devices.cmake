# Checks which device layer a program was linked with: the handheld's own
# (its device paths, none of the desktop stand-in's texts) or the stand-in.
# -DPROGRAM=path -DEXPECT=handheld|desktop
file(STRINGS "${PROGRAM}" standin REGEX "desktop window|No display for the window")
file(STRINGS "${PROGRAM}" devices REGEX "^/dev/(mem|fb0|dsp|mixer)$|^/proc/warm$")
list(LENGTH devices device_count)
if(EXPECT STREQUAL "handheld")
  if(standin OR device_count LESS 5)
    message(FATAL_ERROR "${PROGRAM}: not the handheld's device layer (${standin}; ${devices})")
  endif()
else()
  if(NOT standin)
    message(FATAL_ERROR "${PROGRAM}: no desktop stand-in")
  endif()
endif()
message(STATUS "${PROGRAM}: ${EXPECT} devices")
