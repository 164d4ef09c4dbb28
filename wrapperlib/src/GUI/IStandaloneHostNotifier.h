#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The standalone application's side of the channel: it knows each kind's payload layout, so no
// length comes with the payload.
class IStandaloneHostNotifierListener {
public:
  virtual ~IStandaloneHostNotifierListener() = default;
  virtual void OnNotification(int32_t kind, const void* payload) = 0;
};

// One MIDI event as the application and the sender agree on it; copied unchanged.
using StandaloneMidiEventRecord = std::array<std::byte, 512>;

// Payload of kind 3: a pointer and a value.
struct StandalonePairPayload {
  const void* mPointer;
  uint64_t mValue;
};
// Payload of kinds 13 and 16: a count and the first element.
struct StandaloneListPayload {
  uint64_t mCount;
  const void* mFirst;
};

// What the plug-in tells the standalone application that hosts it.
class IStandaloneHostNotifier {
public:
  virtual ~IStandaloneHostNotifier() = default;
  virtual void NotifyEvent0() = 0;
  virtual void NotifyText1(const std::string& text) = 0;
  virtual void NotifyText2(const std::string& text) = 0;
  virtual void NotifyFlag4(bool flag) = 0;
  virtual void NotifyText5(const std::string& text) = 0;
  virtual void NotifyText6(const std::string& text) = 0;
  virtual void NotifyEvent7() = 0;
  virtual void NotifyBytes8(uint8_t first, uint8_t second) = 0;
  virtual void NotifyPair3(const void* pointer, uint64_t value) = 0;
  virtual void NotifyFloat9(float value) = 0;
  virtual void NotifyInt10(int32_t value) = 0;
  virtual void NotifyFlag12(bool flag) = 0;
  virtual void NotifyPointer11(const void* pointer) = 0;
  virtual void NotifyFlag14(bool flag) = 0;
  virtual void NotifyMidiEvents13(const std::vector<StandaloneMidiEventRecord>& events) = 0;
  virtual void NotifyIdList16(const std::vector<uint32_t>& ids) = 0;
  virtual void SetHostListener(IStandaloneHostNotifierListener* listener) = 0;
  virtual void ClearHostListener() = 0;
};

} // namespace Norvane::JuceNorvaneLib
