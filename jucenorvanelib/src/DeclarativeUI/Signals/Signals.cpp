#include "jucenorvanelib/src/DeclarativeUI/Signals/Signals.h"

#include "basictools/Log.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {
constexpr const char* kInternal = "internal";
}

Signals::~Signals() = default;

bool Signals::CreateSignal(const std::string& /*name*/) { return false; }

void Signals::Register(std::string_view name, int32_t type, boost::any&& value) {
  std::string key(name);
  if (mSignals.find(key) != mSignals.end()) {
    CLog::Log(kInternal, LogWarning, "[RegisterSignal] signal is registered for the second time : ", name);
    return;
  }
  SignalSlotEntry entry{key, type, std::move(value)};
  mSignals.emplace(std::move(key), std::move(entry));
}

bool Signals::GetSignal(const std::string& name, SignalSlotEntry& out) {
  if (auto found = mSignals.find(name); found != mSignals.end()) {
    out = found->second;
    return true;
  }
  if (!CreateSignal(name)) {
    NV_LOG_AT(kInternal, LogWarning, "this signal has not been created: ", name);
    return false;
  }
  if (auto found = mSignals.find(name); found != mSignals.end()) {
    out = found->second;
    return true;
  }
  NV_LOG_AT(kInternal, LogError, "SHOULD NEVER HAPPEN - this signal is not registered: ", name);
  return false;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
