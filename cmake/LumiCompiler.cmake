# Compiler settings shared by every target of the project.

find_program(LUMI_CCACHE ccache)
if(LUMI_CCACHE)
  # JUCE expands __DATE__/__TIME__: without this sloppiness ccache never hits on it.
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime ${LUMI_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

option(LUMI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LUMI_TSAN "Build with ThreadSanitizer" OFF)
if(LUMI_SANITIZE AND LUMI_TSAN)
  message(FATAL_ERROR "LUMI_SANITIZE and LUMI_TSAN exclude each other")
endif()
if(LUMI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LUMI_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Our own code stays at zero warnings; third-party headers come in as system headers.
function(lumi_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
