# GCC 12 leaks the coroutine frame when a co_await stands in an if's condition and the coroutine then
# leaves by co_return (AddressSanitizer showed it in the messaging backend). Awaited results are
# named first; this check keeps that shape out of the tree.
#   cmake -DSOURCE_DIRS="<dir>;<dir>" -P CheckAwaitShapes.cmake
set(found "")
foreach(dir IN LISTS SOURCE_DIRS)
  file(GLOB_RECURSE sources "${dir}/*.cpp" "${dir}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "if \\(!?co_await ")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      message(NOTICE "${source}: ${line}")
      set(found TRUE)
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "name the awaited result before testing it (GCC 12 leaks the frame otherwise)")
endif()
