#pragma once

// One parameter of a DSP module: the normalised value the host sends (0..1) and the plain value
// the processing code uses, converted lazily through an identity, a value mapping or a stepped
// range.

#include "basictools/math/mapping/ParamMappingInfo.h"
#include "dsp/ProcessContext.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Norvane::dsp {

struct ProcessContext;

class ModuleParam {
public:
  static constexpr int32_t kIdentity = 0;
  static constexpr int32_t kStepped = 18;

  // Which representation is current.
  enum State : int32_t { kBothCurrent = 0, kNormalizedWritten = 1, kPlainWritten = 2 };

  // Identity over 0..1.
  explicit ModuleParam(std::string name);
  // A value mapping of that mapping type (0 to 16) over min..max. Throws CException for any
  // other kind.
  ModuleParam(std::string name, int32_t kind, float min, float max, float curve);
  // A stepped list of `count` values from `start` by `step` (a count of 0 counts as 1).
  ModuleParam(std::string name, uint32_t count, float start, float step);

  ModuleParam(const ModuleParam&) = default;
  ModuleParam& operator=(const ModuleParam&) = default;
  ModuleParam(ModuleParam&& other) noexcept;
  ModuleParam& operator=(ModuleParam&& other) noexcept;
  ~ModuleParam() = default;

  // Rebuilds the parameter in place as a value mapping; name and step fields stay. Throws
  // CException for an unknown kind and leaves the parameter unchanged then.
  void Configure(int32_t kind, float min, float max, float curve, float center, bool reversed);
  // Rebuilds it as a stepped list; a negative step runs from the top (normalised 0 is `start`).
  void SetStepped(uint32_t count, float start, float step);

  float GetNormalized();
  float GetPlain();
  // Store one representation and leave the other stale.
  void SetNormalized(float normalized) {
    mNormalized = normalized;
    mState = kNormalizedWritten;
  }
  void SetPlain(float plain) {
    mPlain = plain;
    mState = kPlainWritten;
  }

  float ToPlain(float normalized) const;
  float ToNormalized(float plain) const;
  // Block form of ToPlain; any count (four at a time, then one at a time). `destination` may
  // equal `source`.
  void ToPlainBlock(float* destination, const float* source, uint32_t count) const;

  // The plain value of the normalised value moved by `offset`, clamped to 0..1 (NaN gives 0).
  float GetModulated(float offset);
  // The normalised value moved by the first sample of an active modulation input.
  float GetModulatedNormalized(const ProcessContext& context, uint32_t input);
  // One plain value per frame: under an active modulation input each frame follows
  // normalised + sample, else the plain value repeats.
  void FillModulated(const ProcessContext& context, uint32_t input, float* destination);

  const MappingTools::ParamMappingInfo& GetMapping() const { return mMapping; }
  const std::string& GetName() const { return mName; }
  int32_t GetKind() const { return mKind; }
  float GetStepCount() const { return mStepCount; }
  float GetStep() const { return mStep; }
  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }
  int32_t GetState() const { return mState; }

private:
  float SteppedToPlain(float normalized) const;

  MappingTools::ParamMappingInfo mMapping;
  std::string mName;
  int32_t mKind = kIdentity;
  float mStepCount = 2.f;
  float mStep = 1.f;
  float mMin = 0.f;
  float mMax = 1.f;
  float mNormalized = 0.f;
  float mPlain = 0.f;
  int32_t mState = kBothCurrent;
};

// The channel of a modulation input when it is active (its header float, just before the first
// sample, is non-zero), else null.
// Inline: called for every modulatable parameter of every module, every block.
inline const float* ActiveModulationInput(const ProcessContext& context, uint32_t input) {
  if (input >= context.mNbInputs || context.mInputs == nullptr)
    return nullptr;
  const float* channel = context.mInputs[input];
  if (channel == nullptr || channel[-1] == 0.f)
    return nullptr;
  return channel;
}

// The write rule of a parameter owned by a module. A value that differs from the current one
// raises the flag (an already raised flag stays raised); an equal value leaves it as it was.
// A non-finite value is refused: nothing is stored and false is returned.
bool WriteNormalized(ModuleParam& param, uint8_t& changed, bool& anyChanged, float normalized);
bool WritePlain(ModuleParam& param, uint8_t& changed, bool& anyChanged, float plain);

// Every flag raised (Prepare, Reset(true)).
void RaiseAllFlags(std::span<uint8_t> changed, bool& anyChanged);
// The parent's clearing after a block: touches the flags only when something was raised or
// when raising.
void SetAllFlags(std::span<uint8_t> changed, bool& anyChanged, bool value);

} // namespace Norvane::dsp
