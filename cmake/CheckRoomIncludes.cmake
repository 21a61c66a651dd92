# Fails when a file of a room includes a room it may not: each room
# includes only itself and the rooms below it (docs/architecture.md,
# "Rooms"). Run by the build for each room, before its library.
#   cmake -DROOM=<name> -DALLOWED=<a|b> -DROOMS=<every room, "|" between>
#         -DSTAMP=<file> -DFILES=<sources and headers> -P CheckRoomIncludes.cmake
cmake_minimum_required(VERSION 3.25)
foreach(list ALLOWED ROOMS FILES)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(broken "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" room "${line}")
    if(room STREQUAL ROOM OR NOT room IN_LIST ROOMS OR room IN_LIST ALLOWED)
      continue()
    endif()
    string(APPEND broken "  ${file}: includes ${room}/, which ${ROOM}/ may not\n")
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "Room rule broken:\n${broken}")
endif()
file(TOUCH "${STAMP}")
