# The one library of JUCE modules, compiled once from Debian's module sources and linked by every
# target that needs JUCE. Targets that need further modules add them here.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(juce_modules STATIC)
# Linked privately: the modules' sources are compiled into this library only, never again into
# its consumers.
# juce_events, juce_audio_basics and juce_audio_devices: the MIDI output ports and the message thread;
# juce_data_structures: the message-thread timers and values of the processor host;
# juce_graphics: the UI library's colours (no display needed).
target_link_libraries(juce_modules PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures
                      juce::juce_audio_basics juce::juce_audio_devices juce::juce_graphics)
# Debian's juce_graphics decodes images with the system's libpng and libjpeg.
target_link_libraries(juce_modules PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
set_target_properties(juce_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Every consumer compiles the JUCE headers with the library's own settings. On Linux JUCE's debug
# mode (which changes class layouts and a link-time check) follows _DEBUG.
target_compile_definitions(juce_modules PUBLIC
  $<$<CONFIG:Debug>:_DEBUG=1>
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_data_structures=1
  JUCE_MODULE_AVAILABLE_juce_audio_basics=1
  JUCE_MODULE_AVAILABLE_juce_audio_devices=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  # Nested dispatch loops (MessageManager::runDispatchLoopUntil): tests pump the message thread
  # with it, and modal dialogs need it later.
  JUCE_MODAL_LOOPS_PERMITTED=1)
# SYSTEM: JUCE's warnings are not ours to fix.
target_include_directories(juce_modules SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_compile_options(juce_modules PRIVATE -w)
