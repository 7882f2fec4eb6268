# Common settings of every target of ours: warnings, and a precompiled header fitting its layer.
#   quillory_target(name [QT])  -- QT: the target uses Qt, so Qt headers go into its precompiled header
function(quillory_target name)
  cmake_parse_arguments(ARG "QT" "" "" ${ARGN})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                         -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference)
  if(QUILLORY_WERROR)
    target_compile_options(${name} PRIVATE -Werror)
  endif()
  target_precompile_headers(${name} PRIVATE
    <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <string> <string_view> <vector>
    <nlohmann/json.hpp>)
  if(ARG_QT)
    target_precompile_headers(${name} PRIVATE <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QTimer>)
    target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  endif()
endfunction()
