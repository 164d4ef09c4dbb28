#pragma once

// A callable held in fixed in-place storage: storing, copying and moving one never allocates.
// The storage holds the callable's operation table (invoke, copy, move, destroy) and its
// captures; a callable that does not fit is refused at compile time.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Norvane::stlutils {

template <class Signature>
class stack_function_base;

template <class R, class... Args>
class stack_function_base<R(Args...)> {
public:
  virtual R Invoke(Args... args) = 0;
  virtual void CopyTo(void* storage) const = 0;
  virtual void MoveTo(void* storage) noexcept = 0;
  virtual ~stack_function_base() = default;

protected:
  stack_function_base() = default;
  stack_function_base(const stack_function_base&) = default;
  stack_function_base& operator=(const stack_function_base&) = default;
};

template <class F, class Signature>
class stack_function_impl;

template <class F, class R, class... Args>
class stack_function_impl<F, R(Args...)> final : public stack_function_base<R(Args...)> {
public:
  template <class G>
  explicit stack_function_impl(G&& callable) : mCallable(std::forward<G>(callable)) {}

  R Invoke(Args... args) override { return mCallable(std::forward<Args>(args)...); }
  void CopyTo(void* storage) const override { ::new (storage) stack_function_impl(mCallable); }
  void MoveTo(void* storage) noexcept override { ::new (storage) stack_function_impl(std::move(mCallable)); }

private:
  F mCallable;
};

template <class Signature, std::size_t Size = 64>
class stack_function;

template <class R, class... Args, std::size_t Size>
class stack_function<R(Args...), Size> {
  using Base = stack_function_base<R(Args...)>;

public:
  static constexpr std::size_t kStorageSize = Size;

  stack_function() noexcept = default;

  template <class F, class D = std::decay_t<F>>
    requires(!std::is_same_v<D, stack_function> && std::is_invocable_r_v<R, D&, Args...>)
  stack_function(F&& callable) { // NOLINT: implicit like std::function
    using Impl = stack_function_impl<D, R(Args...)>;
    static_assert(sizeof(Impl) <= Size, "the callable's captures outgrow the in-place storage");
    static_assert(alignof(Impl) <= alignof(std::max_align_t), "over-aligned callable");
    static_assert(std::is_nothrow_move_constructible_v<D>, "the callable must move without throwing");
    static_assert(std::is_copy_constructible_v<D>, "the callable must be copyable");
    ::new (static_cast<void*>(mStorage)) Impl(std::forward<F>(callable));
    mEmpty = false;
  }

  stack_function(const stack_function& other) {
    if (!other.mEmpty) {
      other.Get()->CopyTo(mStorage);
      mEmpty = false;
    }
  }
  stack_function(stack_function&& other) noexcept {
    if (!other.mEmpty) {
      other.Get()->MoveTo(mStorage);
      mEmpty = false;
      other.Reset();
    }
  }
  stack_function& operator=(const stack_function& other) {
    if (this != &other) {
      Reset();
      if (!other.mEmpty) {
        other.Get()->CopyTo(mStorage);
        mEmpty = false;
      }
    }
    return *this;
  }
  stack_function& operator=(stack_function&& other) noexcept {
    if (this != &other) {
      Reset();
      if (!other.mEmpty) {
        other.Get()->MoveTo(mStorage);
        mEmpty = false;
        other.Reset();
      }
    }
    return *this;
  }
  ~stack_function() { Reset(); }

  // Destroys the held callable.
  void Reset() noexcept {
    if (!mEmpty) {
      Get()->~Base();
      mEmpty = true;
    }
  }
  bool IsEmpty() const noexcept { return mEmpty; }
  explicit operator bool() const noexcept { return !mEmpty; }

  // Calling an empty one is a programming error; it returns a default value instead of crashing.
  R operator()(Args... args) {
    if (mEmpty) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    return Get()->Invoke(std::forward<Args>(args)...);
  }

private:
  Base* Get() noexcept { return std::launder(reinterpret_cast<Base*>(mStorage)); }
  const Base* Get() const noexcept { return std::launder(reinterpret_cast<const Base*>(mStorage)); }

  alignas(std::max_align_t) std::byte mStorage[Size];
  bool mEmpty = true;
};

} // namespace Norvane::stlutils
