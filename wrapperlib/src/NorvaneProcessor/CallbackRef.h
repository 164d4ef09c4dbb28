#pragma once

#include <type_traits>
#include <utility>

namespace Norvane::WrapperLib {

template <typename Signature>
class CallbackRef;

// A non-owning reference to a callable, for callbacks on the audio path: no allocation and one
// indirect call. The callable must outlive the reference, so only named objects are accepted.
template <typename Result, typename... Args>
class CallbackRef<Result(Args...)> {
public:
  template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, CallbackRef>)
  CallbackRef(Callable& callable) noexcept // NOLINT(google-explicit-constructor): used like a function
      : mObject(const_cast<void*>(static_cast<const void*>(&callable))),
        mCall([](void* object, Args... args) -> Result {
          return (*static_cast<Callable*>(object))(std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return mCall(mObject, std::forward<Args>(args)...); }

private:
  void* mObject;
  Result (*mCall)(void*, Args...);
};

} // namespace Norvane::WrapperLib
