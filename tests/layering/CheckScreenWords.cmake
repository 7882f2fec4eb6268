# Refuses words of another desktop in the texts of the program: what the user reads, what translators
# read beside it, and what the trace log says. Run as: cmake "-DSOURCE_DIRS=<dir>;<dir>" -P CheckScreenWords.cmake
# A quoted text with a space in it (a sentence, a trace line, a translator comment) may not name the
# Mac, Finder, the Keychain, System Settings, the Dock, the menu bar, VoiceOver or a Retina display,
# and no quoted text holds the Mac's "%@" or "%1$@" placeholders or its ⌘ key sign: here it is this
# computer, the file manager, the keyring, the desktop's settings, the panel, the tray, a screen
# reader, "%1" and "Ctrl+". Translator comments ("//:" lines) follow the same rule. Names without
# spaces (service names, stored identifiers) are not texts and stay as they are.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIRS)
  message(FATAL_ERROR "SOURCE_DIRS is not set")
endif()

set(words "Mac|Macs|macOS|Finder|Keychain|System Settings|System Preferences|Dock|menu bar|VoiceOver|Retina")
set(signs "%@|%[0-9]+\\$|⌘")
set(faults 0)
foreach(dir IN LISTS SOURCE_DIRS)
  file(GLOB_RECURSE sources ${dir}/*.h ${dir}/*.cpp)
  foreach(source IN LISTS sources)
    file(READ ${source} text)
    # Semicolons would split the texts into list items and brackets would join them; include lines
    # name files, not texts.
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "\"[^\"\n]*\"" quoted "${text}")
    string(REGEX MATCHALL "//:[^\n]*" notes "${text}")
    list(APPEND quoted ${notes})
    foreach(piece IN LISTS quoted)
      set(fault "")
      if(piece MATCHES "${signs}")
        set(fault "${CMAKE_MATCH_0}")
      elseif(piece MATCHES " " AND piece MATCHES "(^|[^A-Za-z])(${words})([^A-Za-z]|$)")
        set(fault "${CMAKE_MATCH_2}")
      endif()
      if(fault)
        file(RELATIVE_PATH shown ${dir} ${source})
        message("${shown}: ${fault} in ${piece}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} text(s) speak of another desktop")
endif()
