#pragma once

#include "wrapperlib/src/Params/IVst2Effect.h"

#include <cstdint>

namespace nks {
class INKSHost;
}

namespace Norvane::WrapperLib {

// The plug-in object's two-way channel to NKS hosts: tells whether the host takes vendor calls,
// sends the plug-in's calls to it and answers the host's calls. Two transports: the host's VST3
// NKS interface, which wins when bound, or the VST2 host callback under the VST2 entry point.
// It holds no NKS state and owns none of its pointers. The pointers change only while the
// controller initialises or terminates and the VST2 entry layer initialises; no lock is taken.
//
// A member of the controller, never deleted through a pointer: no virtual destructor.
class NKSHostNotifier {
public:
  // Family of the plug-in's calls to the host ("KI"); the host's calls come in 0x4E49 ("NI"),
  // 0x4E69 ("Ni") and 0x6E69 ("ni").
  static constexpr uint32_t kPluginToHostFamily = 0x4B490000u;
  static constexpr const char* kHostCapability = "NIMKPIVendorSpecificCallbacks";
  // VST2 host opcode of vendor-specific calls.
  static constexpr int kVst2VendorSpecific = 35;

  NKSHostNotifier() = default;
  NKSHostNotifier(const NKSHostNotifier&) = delete;
  NKSHostNotifier& operator=(const NKSHostNotifier&) = delete;

  // Bound by the VST2 entry layer; null and null unbind.
  void SetVst2Transport(IVst2Effect* effect, audioMasterCallback hostCallback) {
    mVst2Effect = effect;
    mHostCallback = hostCallback;
  }
  // Bound by the controller, which keeps the one reference; null unbinds.
  void SetHostInterface(nks::INKSHost* host) { mHost = host; }
  nks::INKSHost* GetHostInterface() const { return mHost; }

  // Key colour: key number 0 to 127 and colour index (command 20).
  virtual bool NotifyHost20(uint8_t first, uint8_t second);
  virtual bool NotifyHost19(uint8_t first, uint8_t second);
  virtual bool NotifyHost22(uint8_t value);
  // Sends command `command` of the plug-in family with `size` bytes at `data`. True when the
  // VST3 host answers non-zero, or the VST2 host exactly 1; false without calling anything when
  // no NKS host is bound.
  virtual bool SendVendorSpecific(uint32_t command, void* data, int64_t size);

  bool IsNKSHost() const;

  // Answers one vendor call of the host (from any thread; reads no field): 1 when handled,
  // else 0. Answers are written only through a non-null pointer.
  int64_t HandleVendorSpecific(int32_t index, int64_t value, void* pointer) const;

private:
  IVst2Effect* mVst2Effect = nullptr;
  audioMasterCallback mHostCallback = nullptr;
  nks::INKSHost* mHost = nullptr;
};

} // namespace Norvane::WrapperLib
