# cmake -DFROM=DIR -DTO=DIR -P copy_pictures.cmake
# Copies the bitmaps of FROM into TO and writes TO/list.json, the names the
# page fetches into the viewer's directory (a static host lists no folders).
file(GLOB pictures RELATIVE ${FROM} ${FROM}/*.bmp)
list(SORT pictures)
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
set(json "[")
foreach(name ${pictures})
  file(COPY ${FROM}/${name} DESTINATION ${TO})
  if(NOT json STREQUAL "[")
    string(APPEND json ", ")
  endif()
  string(APPEND json "\"${name}\"")
endforeach()
string(APPEND json "]\n")
file(WRITE ${TO}/list.json "${json}")
