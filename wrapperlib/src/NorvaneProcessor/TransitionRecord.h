#pragma once

#include <array>
#include <cstdint>

namespace Norvane::WrapperLib {

// What the controller and the plug-ins mixer share about preset transitions, block by block.
// The controller fills it before each block and lowers the fade gains after it; the mixer reads
// it and writes readiness, fade starts and the promote flag during the block. Only the thread
// that runs the block touches it.
struct TransitionRecord {
  static constexpr uint32_t kSlots = 3;

  enum Kind : int32_t { kNone = 0, kSwitchAtFirstNote = 1, kPlayBoth = 2 };
  enum SlotState : int32_t { kNormal = 0, kWaiting = 1, kInTransition = 2 };

  int32_t mKind = kNone;
  std::array<int32_t, kSlots> mSlotState{};
  std::array<float, kSlots> mFadeGain{};
  std::array<int32_t, kSlots> mFadeKind{}; // 0 none, 1 fading with mFadeStep1, 2 with mFadeStep2
  float mFadeStep1 = 0.0f;                 // gain decrease per sample
  float mFadeStep2 = 0.0f;
  bool mParallel = false;     // slot 2's engine may run on the mixer's worker
  bool mPromote = false;      // waiting slots become in transition at the end of the block
  bool mWaitForLoads = false; // a waiting slot is ready only once its engine has no pending load
  std::array<uint8_t, kSlots> mSlotReady{};
  std::array<uint8_t, kSlots> mSlotActivity{};
  std::array<uint64_t, 2> mHeldNotes{}; // notes still sounding in slot 0's outgoing engine
  int32_t mHeldNoteCount = 0;
  int32_t mFadeRequest = 0; // 1: start the fades once every slot is ready
  int32_t mHostKind = 0;    // 4 keeps the read-back tick running while rendering offline

  bool IsNoteHeld(uint8_t note) const { return (mHeldNotes[note >> 6] >> (note & 63)) & 1u; }
  void SetNoteHeld(uint8_t note, bool held) {
    const uint64_t bit = uint64_t{1} << (note & 63);
    mHeldNotes[note >> 6] = held ? mHeldNotes[note >> 6] | bit : mHeldNotes[note >> 6] & ~bit;
  }
};

} // namespace Norvane::WrapperLib
