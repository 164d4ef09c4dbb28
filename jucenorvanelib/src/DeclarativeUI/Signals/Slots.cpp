#include "jucenorvanelib/src/DeclarativeUI/Signals/Slots.h"

#include "basictools/Log.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {
constexpr const char* kInternal = "internal";
}

Slots::Slots() : mLifetime(std::make_shared<char>(0)) {}

Slots::~Slots() = default;

bool Slots::CreateSlot(const std::string& /*name*/) { return false; }

void Slots::Register(std::string_view name, int32_t type, boost::any&& value) {
  std::string key(name);
  if (mSlots.find(key) != mSlots.end()) {
    CLog::Log(kInternal, LogWarning, "[RegisterSlot] slot is registered for the second time : ", name);
    return;
  }
  SignalSlotEntry entry{key, type, std::move(value)};
  mSlots.emplace(std::move(key), std::move(entry));
}

bool Slots::GetSlot(const std::string& name, SignalSlotEntry& out) {
  if (auto found = mSlots.find(name); found != mSlots.end()) {
    out = found->second;
    return true;
  }
  if (!CreateSlot(name)) {
    NV_LOG_AT(kInternal, LogWarning, "this slot has not been created: ", name);
    return false;
  }
  if (auto found = mSlots.find(name); found != mSlots.end()) {
    out = found->second;
    return true;
  }
  NV_LOG_AT(kInternal, LogError, "SHOULD NEVER HAPPEN - this slot is not registered: ", name);
  return false;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
