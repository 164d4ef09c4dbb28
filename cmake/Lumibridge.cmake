# The AAX shell: Lumibridge.so, with its own copy of the common utilities and no JUCE. Only the
# entry points of the AAX-shaped binary interface are exported.

# The short hash of the checkout at configure time.
find_package(Git QUIET)
set(LUMIBRIDGE_GIT_REVISION "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE _lumibridge_revision OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _lumibridge_git_result ERROR_QUIET)
  if(_lumibridge_git_result EQUAL 0 AND _lumibridge_revision)
    set(LUMIBRIDGE_GIT_REVISION "${_lumibridge_revision}")
  endif()
endif()

# Everything but the entry points, also linked into the tests that drive the shell in process.
add_library(lumibridge_core STATIC
  ${PROJECT_SOURCE_DIR}/lumibridge/src/CWrapperGUI.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/Lumibridge_Chunks.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/Lumibridge_Describe.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/Lumibridge_ParameterBridge.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/Lumibridge_Parameters.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/Lumibridge_Render.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/vst3/CFakeHostVST3.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/vst3/CHandleMidi.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/vst3/CVST3Loader.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/vst3/HostProcessing.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/vst3/HostTimer.cpp
  ${PROJECT_SOURCE_DIR}/lumibridge/src/vst3/InterfaceIds.cpp)
target_include_directories(lumibridge_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(lumibridge_core PRIVATE LUMIBRIDGE_GIT_REVISION="${LUMIBRIDGE_GIT_REVISION}")
target_link_libraries(lumibridge_core PUBLIC lumi_platform_aax basictools vst3sdk_base)
set_target_properties(lumibridge_core PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                 VISIBILITY_INLINES_HIDDEN ON)
lumi_warnings(lumibridge_core)

add_library(Lumibridge MODULE ${PROJECT_SOURCE_DIR}/lumibridge/src/Lumibridge_Exports.cpp)
target_include_directories(Lumibridge PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(Lumibridge PRIVATE lumibridge_core)
lumi_warnings(Lumibridge)
set_target_properties(Lumibridge PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                            LIBRARY_OUTPUT_DIRECTORY ${LUMI_RUNTIME_DIR})
target_link_options(Lumibridge PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/lumibridge.map
                    -Wl,--no-undefined)
set_property(TARGET Lumibridge APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/lumibridge.map)
