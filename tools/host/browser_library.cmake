# The fixture library of the browser's end-to-end test, run with cmake -P:
#   -DMODE=make  -DBUNDLE=... -DFIXTURE=... -DOUT=...   a copy of the bundle beside a portable data folder
#                                                      holding two user banks (Leads, Pads), so the
#                                                      factory bank and those two are the whole library
#   -DMODE=check -DOUT=...                             after the script: the preset dragged from Leads was
#                                                      copied into the first free slot of Pads
if(MODE STREQUAL "make")
  file(REMOVE_RECURSE "${OUT}")
  file(MAKE_DIRECTORY "${OUT}")
  file(COPY "${BUNDLE}" DESTINATION "${OUT}")
  file(COPY "${FIXTURE}/Tavelo_Data" DESTINATION "${OUT}")
elseif(MODE STREQUAL "check")
  set(copied "${OUT}/Tavelo_Data/Presets/Pads/003.sy1")
  if(NOT EXISTS "${copied}")
    message(FATAL_ERROR "the drag copied nothing into ${copied}")
  endif()
  file(STRINGS "${copied}" first LIMIT_COUNT 1)
  file(READ "${copied}" copy)
  string(FIND "${copy}" "\n19,127\n" cutoff)
  if(NOT first STREQUAL "Bright Lead" OR cutoff LESS 0)
    message(FATAL_ERROR "${copied} is not the dragged preset: ${first}")
  endif()
  message(STATUS "copied: ${copied}")
else()
  message(FATAL_ERROR "MODE make or check")
endif()
