# The part of the VST3 SDK that the plug-in's parameter objects build on (FObject, the update
# handler, the string classes, the interface ids and Vst::Parameter), compiled in place from the
# installed SDK. Later wrapper-layer targets link the same library.

set(LUMI_VST3_SDK_DIR "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "Folder of the VST3 SDK (juce-modules-source)")
if(NOT EXISTS "${LUMI_VST3_SDK_DIR}/public.sdk/source/vst/vstparameters.cpp")
  message(FATAL_ERROR "VST3 SDK not found in ${LUMI_VST3_SDK_DIR}: install juce-modules-source")
endif()

add_library(vst3sdk_base STATIC
  ${LUMI_VST3_SDK_DIR}/pluginterfaces/base/coreiids.cpp
  ${LUMI_VST3_SDK_DIR}/pluginterfaces/base/funknown.cpp
  ${LUMI_VST3_SDK_DIR}/pluginterfaces/base/ustring.cpp
  ${LUMI_VST3_SDK_DIR}/base/source/baseiids.cpp
  ${LUMI_VST3_SDK_DIR}/base/source/fdebug.cpp
  ${LUMI_VST3_SDK_DIR}/base/source/fobject.cpp
  ${LUMI_VST3_SDK_DIR}/base/source/fstring.cpp
  ${LUMI_VST3_SDK_DIR}/base/source/updatehandler.cpp
  ${LUMI_VST3_SDK_DIR}/base/thread/source/flock.cpp
  ${LUMI_VST3_SDK_DIR}/public.sdk/source/vst/vstparameters.cpp
  ${LUMI_VST3_SDK_DIR}/public.sdk/source/common/memorystream.cpp
  ${LUMI_VST3_SDK_DIR}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${LUMI_VST3_SDK_DIR}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
set_target_properties(vst3sdk_base PROPERTIES POSITION_INDEPENDENT_CODE ON)
# SYSTEM: the SDK's own warnings are not ours to fix.
target_include_directories(vst3sdk_base SYSTEM PUBLIC ${LUMI_VST3_SDK_DIR})
# The SDK insists on one of the two; DEVELOPMENT turns its assertions on.
target_compile_definitions(vst3sdk_base PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(vst3sdk_base PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(vst3sdk_base PUBLIC Threads::Threads)
