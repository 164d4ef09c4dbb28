#include "wrapperlib/src/Params/IParamListener.h"

#include "wrapperlib/src/Params/ParameterNotifier.h"

#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

IParamListener::~IParamListener() {
  std::vector<std::pair<ParamId, ParameterNotifier*>> registrations;
  {
    std::lock_guard lock(mMutex);
    mBeingDestroyed.store(true, std::memory_order_release);
    registrations.assign(mNotifiers.begin(), mNotifiers.end());
  }
  for (const auto& [id, notifier] : registrations)
    notifier->RemoveListener(id, this);
}

void IParamListener::RemoveNotifier(const ParameterNotifier* notifier) {
  std::lock_guard lock(mMutex);
  if (IsBeingDestroyed())
    return;
  std::erase_if(mNotifiers, [notifier](const auto& entry) { return entry.second == notifier; });
}

std::size_t IParamListener::GetRegistrationCount() const {
  std::lock_guard lock(mMutex);
  return mNotifiers.size();
}

bool IParamListener::RecordNotifier(ParamId id, ParameterNotifier* notifier) {
  std::lock_guard lock(mMutex);
  if (IsBeingDestroyed())
    return false;
  return mNotifiers.emplace(id, notifier).second;
}

void IParamListener::ForgetNotifier(ParamId id, const ParameterNotifier* notifier) {
  std::lock_guard lock(mMutex);
  if (IsBeingDestroyed())
    return;
  const auto found = mNotifiers.find(id);
  if (found != mNotifiers.end() && found->second == notifier)
    mNotifiers.erase(found);
}

} // namespace Norvane::WrapperLib
