#include "wrapperlib/src/GUI/StandaloneHostNotifier.h"

#include <cstring>

namespace Norvane::JuceNorvaneLib {

StandaloneHostNotifier::StandaloneHostNotifier() = default;
StandaloneHostNotifier::~StandaloneHostNotifier() = default;

void StandaloneHostNotifier::Forward(int32_t kind, const void* payload) {
  if (mListener)
    mListener->OnNotification(kind, payload);
}

void StandaloneHostNotifier::Notify(int32_t kind, const void* payload, std::size_t length) {
  if (mListener) {
    mListener->OnNotification(kind, payload);
    return;
  }
  std::vector<std::byte>& kept = mKept[kind];
  kept.clear();
  if (payload && length > 0) {
    kept.resize(length);
    std::memcpy(kept.data(), payload, length);
  }
}

void StandaloneHostNotifier::NotifyShortText(int32_t kind, const std::string& text) {
  if (mListener)
    mListener->OnNotification(kind, text.c_str());
  else if (text.empty())
    Notify(kind, nullptr, 0);
}

void StandaloneHostNotifier::NotifyText(int32_t kind, const std::string& text) {
  if (text.empty())
    Notify(kind, nullptr, 0);
  else
    Notify(kind, text.c_str(), text.size() + 1);
}

void StandaloneHostNotifier::NotifyEvent0() { Notify(0, nullptr, 0); }
void StandaloneHostNotifier::NotifyText1(const std::string& text) { NotifyShortText(1, text); }
void StandaloneHostNotifier::NotifyText2(const std::string& text) { NotifyShortText(2, text); }

void StandaloneHostNotifier::NotifyFlag4(bool flag) {
  const uint8_t byte = flag ? 1 : 0;
  Notify(4, &byte, 1);
}

void StandaloneHostNotifier::NotifyText5(const std::string& text) { NotifyText(5, text); }
void StandaloneHostNotifier::NotifyText6(const std::string& text) { NotifyText(6, text); }
void StandaloneHostNotifier::NotifyEvent7() { Notify(7, nullptr, 0); }

void StandaloneHostNotifier::NotifyBytes8(uint8_t first, uint8_t second) {
  const uint8_t bytes[2] = {first, second};
  Notify(8, bytes, sizeof bytes);
}

void StandaloneHostNotifier::NotifyPair3(const void* pointer, uint64_t value) {
  const StandalonePairPayload payload{pointer, value};
  Forward(3, &payload);
}

void StandaloneHostNotifier::NotifyFloat9(float value) { Notify(9, &value, sizeof value); }
void StandaloneHostNotifier::NotifyInt10(int32_t value) { Notify(10, &value, sizeof value); }

void StandaloneHostNotifier::NotifyFlag12(bool flag) {
  const uint8_t byte = flag ? 1 : 0;
  Notify(12, &byte, 1);
}

void StandaloneHostNotifier::NotifyPointer11(const void* pointer) { Forward(11, pointer); }

void StandaloneHostNotifier::NotifyFlag14(bool flag) {
  const uint8_t byte = flag ? 1 : 0;
  Notify(14, &byte, 1);
}

void StandaloneHostNotifier::NotifyMidiEvents13(const std::vector<StandaloneMidiEventRecord>& events) {
  if (mListener) {
    const StandaloneListPayload payload{events.size(), events.data()};
    mListener->OnNotification(13, &payload);
    return;
  }
  mKeptMidiEvents = events;
}

void StandaloneHostNotifier::NotifyIdList16(const std::vector<uint32_t>& ids) {
  const StandaloneListPayload payload{ids.size(), ids.data()};
  Forward(16, &payload);
}

void StandaloneHostNotifier::NotifySampleRateRange(int32_t low, int32_t high) {
  Notify(17, &low, sizeof low);
  Notify(18, &high, sizeof high);
}

void StandaloneHostNotifier::SetHostListener(IStandaloneHostNotifierListener* listener) {
  mListener = listener;
  if (!listener)
    return;
  // Moved out first: the listener may notify again while being told.
  auto kept = std::move(mKept);
  mKept.clear();
  for (const auto& [kind, bytes] : kept)
    listener->OnNotification(kind, bytes.empty() ? nullptr : bytes.data());
  if (!mKeptMidiEvents.empty()) {
    const auto events = std::move(mKeptMidiEvents);
    mKeptMidiEvents.clear();
    const StandaloneListPayload payload{events.size(), events.data()};
    listener->OnNotification(13, &payload);
  }
}

void StandaloneHostNotifier::ClearHostListener() { mListener = nullptr; }

} // namespace Norvane::JuceNorvaneLib
