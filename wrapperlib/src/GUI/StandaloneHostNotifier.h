#pragma once

#include "wrapperlib/src/GUI/IStandaloneHostNotifier.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Sends notifications to the standalone application's listener at once when one is attached;
// until then keeps the latest payload of each kept kind and the latest MIDI event list, and
// delivers them when the listener arrives. Message thread only.
class StandaloneHostNotifier : public IStandaloneHostNotifier {
public:
  StandaloneHostNotifier();
  ~StandaloneHostNotifier() override;

  void NotifyEvent0() override;
  void NotifyText1(const std::string& text) override;
  void NotifyText2(const std::string& text) override;
  void NotifyFlag4(bool flag) override;
  void NotifyText5(const std::string& text) override;
  void NotifyText6(const std::string& text) override;
  void NotifyEvent7() override;
  void NotifyBytes8(uint8_t first, uint8_t second) override;
  void NotifyPair3(const void* pointer, uint64_t value) override;
  void NotifyFloat9(float value) override;
  void NotifyInt10(int32_t value) override;
  void NotifyFlag12(bool flag) override;
  void NotifyPointer11(const void* pointer) override;
  void NotifyFlag14(bool flag) override;
  void NotifyMidiEvents13(const std::vector<StandaloneMidiEventRecord>& events) override;
  void NotifyIdList16(const std::vector<uint32_t>& ids) override;
  // The engine's lowest and highest sample rates: kind 17, then kind 18.
  void NotifySampleRateRange(int32_t low, int32_t high);

  // Attaching a listener delivers what was kept, once per kind, then the kept MIDI events.
  void SetHostListener(IStandaloneHostNotifierListener* listener) override;
  void ClearHostListener() override;

  // Forwards to the listener, or keeps a copy of the bytes (empty for a null payload).
  void Notify(int32_t kind, const void* payload, std::size_t length);

private:
  // Texts 1 and 2 are kept only when empty.
  void NotifyShortText(int32_t kind, const std::string& text);
  void NotifyText(int32_t kind, const std::string& text);
  void Forward(int32_t kind, const void* payload);

  std::unordered_map<int32_t, std::vector<std::byte>> mKept;
  std::vector<StandaloneMidiEventRecord> mKeptMidiEvents;
  IStandaloneHostNotifierListener* mListener = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
