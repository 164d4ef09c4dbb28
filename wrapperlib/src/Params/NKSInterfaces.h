#pragma once

#include "wrapperlib/src/Params/ControllerKeys.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

// The VST3 extension interfaces of the NKS channel. Hosts reach the plug-in object's faces by
// their interface identifiers and call the one method after FUnknown's three by its slot, so the
// identifiers and the method signatures are the binary contract; the names are ours.
namespace nks {

namespace detail {
namespace Keys = ::Norvane::WrapperLib::ControllerKeys;
} // namespace detail

// The plug-in object's face for vendor calls from the host.
class INKS1Plugin : public Steinberg::FUnknown {
public:
  // Answers one host call (index: family in the high 16 bits, command in the low 16 bits);
  // 1 when handled, else 0.
  virtual Steinberg::int64 PLUGIN_API VendorSpecific(Steinberg::int32 index, Steinberg::int64 value, void* pointer) = 0;

  static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(INKS1Plugin, detail::Keys::NksPluginIid[0], detail::Keys::NksPluginIid[1],
                  detail::Keys::NksPluginIid[2], detail::Keys::NksPluginIid[3])

// The plug-in object's face for the parameter metadata document.
class INKSMetadataPlugin : public Steinberg::FUnknown {
public:
  // Writes the metadata document into the stream: kResultOk (0), or kResultFalse (1) for a null
  // stream or a document that could not be written.
  virtual Steinberg::tresult PLUGIN_API WriteMetadata(Steinberg::IBStream* stream) = 0;

  static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(INKSMetadataPlugin, detail::Keys::NksMetadataPluginIid[0], detail::Keys::NksMetadataPluginIid[1],
                  detail::Keys::NksMetadataPluginIid[2], detail::Keys::NksMetadataPluginIid[3])

// The host's face, asked from the host context, for the plug-in's own vendor calls.
class INKSHost : public Steinberg::FUnknown {
public:
  // Delivers one plug-in call (index 0x4B490000 | command) with `size` bytes at `data`;
  // non-zero when the host took it. Pointer-sized like a VST2 host callback's answer, so that a
  // host can forward either transport's answer unchanged.
  virtual Steinberg::int64 PLUGIN_API VendorSpecific(Steinberg::int32 index, Steinberg::int64 size, void* data,
                                                     float option) = 0;

  static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(INKSHost, detail::Keys::NksHostIid[0], detail::Keys::NksHostIid[1], detail::Keys::NksHostIid[2],
                  detail::Keys::NksHostIid[3])

} // namespace nks
