#pragma once

// Build constants of the AAX shell: the wrapped product, its format and the shell's version.

#include "platform/aax/AAX.h"

#ifndef LUMIBRIDGE_GIT_REVISION
#define LUMIBRIDGE_GIT_REVISION "unknown"
#endif

namespace Norvane::Lumibridge {

inline constexpr const char* PLUGIN_PRODUCT_NAME = "Lumitone";
// "vst3" hosts the plug-in through the VST3 fake host, "vst" through the VST2 one.
inline constexpr const char* PLUGIN_FORMAT = "vst3";
inline constexpr const char* AAX_BUNDLE_ID = "com.norvane.aax.Lumitone";
inline constexpr const char* GIT_REVISION = LUMIBRIDGE_GIT_REVISION;
inline constexpr const char* WRAPPER_VERSION = "1.4.6";
inline constexpr const char* MANUFACTURER_NAME = "Norvane";
inline constexpr const char* VST_PLUGIN_NAME = PLUGIN_PRODUCT_NAME;
// The base name of the plug-in module on disk (bundle "Lumiplug.vst3", binary "Lumiplug.so").
inline constexpr const char* MODULE_BASE_NAME = "Lumiplug";
inline constexpr const char* file_extension = PLUGIN_FORMAT;
inline constexpr const char* MIDI_INPUT_NODE_NAME = PLUGIN_PRODUCT_NAME;
inline constexpr const char* MIDI_OUTPUT_NODE_NAME = PLUGIN_PRODUCT_NAME;
inline constexpr const char* MIDI_TRANSPORT_NODE_NAME = PLUGIN_PRODUCT_NAME;

inline constexpr AAX_CTypeID cWrapper_ManufacturerID = AAX_FourCC("Nrvn");
// Product ID, native plug-in ID, state chunk identifier and the accepted VST2 unique ID.
inline constexpr AAX_CTypeID cWrapper_ProductID = AAX_FourCC("Lmtn");

} // namespace Norvane::Lumibridge
