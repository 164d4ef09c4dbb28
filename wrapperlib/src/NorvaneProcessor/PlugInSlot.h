#pragma once

#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Norvane::WrapperLib {

// One engine slot: the engine (a processor handler) and what the plug-ins manager applied to
// it. Moving a slot hands the engine over and leaves the source empty, as a new slot is.
struct PlugInSlot {
  std::unique_ptr<PlugInHandler> mHandler; // null: the slot is empty
  int32_t mProcessorId = -1;
  bool mNeedsBinding = true;
  float mSampleRate = 0.0f; // the rate last applied to the handler; 0 for none
  std::optional<uint32_t> mMaxBlockSize;

  PlugInSlot() = default;
  PlugInSlot(PlugInSlot&& other) noexcept { *this = std::move(other); }
  PlugInSlot& operator=(PlugInSlot&& other) noexcept {
    if (this != &other) {
      mHandler = std::move(other.mHandler);
      mProcessorId = other.mProcessorId;
      mNeedsBinding = other.mNeedsBinding;
      mSampleRate = other.mSampleRate;
      mMaxBlockSize = other.mMaxBlockSize;
      other.Clear();
    }
    return *this;
  }
  PlugInSlot(const PlugInSlot&) = delete;
  PlugInSlot& operator=(const PlugInSlot&) = delete;

  bool HasEngine() const { return mHandler != nullptr; }

  // Destroys the engine (on the calling thread) and forgets what was applied to it.
  void Clear() {
    mHandler.reset();
    mProcessorId = -1;
    mNeedsBinding = true;
    mSampleRate = 0.0f;
    mMaxBlockSize.reset();
  }
};

inline void swap(PlugInSlot& a, PlugInSlot& b) noexcept {
  PlugInSlot temporary(std::move(a));
  a = std::move(b);
  b = std::move(temporary);
}

} // namespace Norvane::WrapperLib
