# Refuses an include that climbs a layer. Run as: cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
#   core      includes core and the platform interfaces
#   render    adds render
#   services  adds services and the Linux platform implementations
#   ui        adds ui
#   app       anything but the test doubles
#   platform interfaces include core and each other; linux/ adds itself; testing/ (the doubles) adds
#   linux/ and itself, and only tests include it.
# A file's layer is its path: src/<Feature>/[<Area>/]<layer>/<Stem>, src/platform/[linux|testing/]<Stem>.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

function(layer_of path out)   # path relative to src/
  if(path MATCHES "^platform/linux/")
    set(${out} "platform-linux" PARENT_SCOPE)
  elseif(path MATCHES "^platform/testing/")
    set(${out} "platform-testing" PARENT_SCOPE)
  elseif(path MATCHES "^platform/[^/]+$")
    set(${out} "platform" PARENT_SCOPE)
  elseif(path MATCHES "^main\\.cpp$")
    set(${out} "app" PARENT_SCOPE)
  elseif(path MATCHES "^[A-Z][A-Za-z0-9]*/([A-Z][A-Za-z0-9]*/)?(core|render|services|ui|app)/[^/]+$")
    set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(allowed_core core platform)
set(allowed_render core render platform)
set(allowed_services core render services platform platform-linux)
set(allowed_ui core render services ui platform platform-linux)
set(allowed_app core render services ui app platform platform-linux)
set(allowed_platform core platform)
set(allowed_platform-linux core platform platform-linux)
set(allowed_platform-testing core platform platform-linux platform-testing)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults 0)
foreach(source IN LISTS sources)
  layer_of("${source}" layer)
  if(layer STREQUAL "")
    message("${source}: not in a layer folder (src/<Feature>/[<Area>/]<layer>/ or src/platform/)")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS ${SOURCE_DIR}/${included})
      if(included MATCHES "^moc_|\\.moc$")
        continue()
      endif()
      message("${source}: includes \"${included}\", which is not named by its path from src/")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
    layer_of("${included}" target)
    if(NOT target IN_LIST allowed_${layer})
      message("${source}: ${layer} includes ${target} \"${included}\"")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layering (${count} files read)")
endif()
message("layering holds over ${count} files")
