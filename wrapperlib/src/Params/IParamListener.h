#pragma once

#include "wrapperlib/src/Params/ParamIds.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace Norvane {
class ParamValue;
}

namespace Norvane::WrapperLib {

class ParameterNotifier;

// Base of everything that hears of parameter changes. A listener remembers the notifier of each
// identifier it registered (one per identifier) and unregisters itself when destroyed, so either
// side may go first.
class IParamListener {
public:
  IParamListener() = default;
  // A copy starts without registrations.
  IParamListener(const IParamListener&) : IParamListener() {}
  IParamListener& operator=(const IParamListener&) { return *this; }
  virtual ~IParamListener();

  virtual void ParamChangedNotification(ParamId id, const ParamValue& value, int source) = 0;

  // Forgets every registration made with the notifier (which is clearing them itself).
  void RemoveNotifier(const ParameterNotifier* notifier);

  bool IsBeingDestroyed() const { return mBeingDestroyed.load(std::memory_order_acquire); }
  // Number of identifiers this listener is registered for.
  std::size_t GetRegistrationCount() const;

private:
  friend class ParameterNotifier;

  // True when the identifier had no notifier yet.
  bool RecordNotifier(ParamId id, ParameterNotifier* notifier);
  // Drops the identifier's entry when it names the notifier (not while being destroyed).
  void ForgetNotifier(ParamId id, const ParameterNotifier* notifier);

  mutable std::mutex mMutex; // the map: the notifier may change it from another thread
  std::unordered_map<ParamId, ParameterNotifier*> mNotifiers;
  std::atomic<bool> mBeingDestroyed{false};
};

} // namespace Norvane::WrapperLib
