#pragma once

// A module that owns one module of every type in a list and runs one of them per block, the
// one its "ModuleType" selects. Around it: a bypass that mutes the output or copies the input
// ("Bypass", "CopyOnBypass"), an optional 50 ms linear crossfade when the bypass is switched
// ("CrossfadeOnBypass") and an optional 25 ms fade-out / fade-in when the type changes
// ("FadeOnModuleChange"). Every type is built and prepared up front, so switching never
// allocates; only the active type costs time.
//
// Ids: the types' parameters in list order, then "ModuleType", "Bypass", "CopyOnBypass",
// "CrossfadeOnBypass", "FadeOnModuleChange", then a derived class's own. Inputs: the audio
// inputs, then each type's extra (modulation) inputs in list order; a type runs with the audio
// inputs followed by its own extras.
//
// The non-template ModuleVariantBase holds the logic; ModuleVariant<In, Out, Extras, Types...>
// holds the children, with Extras a std::integer_sequence<uint32_t, ...> of the extra input
// count of each type.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoothers.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::engine {

class ModuleVariantBase : public dsp::ModuleContainerBase {
public:
  // Own parameters of the variant, in id order after the types' parameters.
  enum VariantParam : uint32_t {
    kModuleType = 0,
    kBypass,
    kCopyOnBypass,
    kCrossfadeOnBypass,
    kFadeOnModuleChange,
    kVariantParamCount
  };
  static constexpr float kBypassRampTime = 0.05f;
  static constexpr float kFadeRampTime = 0.025f;

  // Resets only the module that runs now (the old one while it fades out), then the gains.
  void Reset(bool markChanged) override;
  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  // Applies type and switch changes; the types are updated right before they run.
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // False, writing nothing, with fewer inputs than the variant's maximum.
  bool Process(dsp::ProcessContext& context) override;

  // The type to run now: the selected type, or the old one while a fade-out lasts.
  uint32_t GetActiveType();
  // Runs the active type on the block, then applies a running module-change fade.
  bool ProcessActive(dsp::ProcessContext& context);
  void ResetModule(uint32_t type, bool markChanged);

  // The integer value of "ModuleType".
  uint32_t GetSelectedType();
  uint32_t GetTypeCount() const { return GetChildCount(); }
  uint32_t GetExtraInputOffset(uint32_t type) const { return mExtraOffsets[type]; }
  uint32_t GetExtraInputCount(uint32_t type) const { return mExtraCounts[type]; }
  // Read-only views for meters and tests.
  const dsp::SmootherSRL& GetBypassGain() const { return mBypassGain; }
  const dsp::SmootherSRL& GetFadeGain() const { return mFadeGain; }
  uint32_t GetPreparedBlockSize() const { return mBlockSize; }

protected:
  ModuleVariantBase(std::string name, uint32_t audioInputs, uint32_t audioOutputs,
                    std::span<const uint32_t> extraInputs);
  // Adds the five variant parameters; called once the children are bound.
  void AddVariantParameters(uint32_t typeCount);

private:
  bool IsOn(VariantParam param) { return GetParam(param).GetPlain() > 0.5f; }
  // Writes (1 - g) x input + g x output on the audio channels; null gains use `constant`.
  void MixWithInput(dsp::ProcessContext& context, const float* gains, float constant);
  void ScaleOutputs(dsp::ProcessContext& context, const float* gains, float constant);
  void CopyInputs(dsp::ProcessContext& context);
  void ClearOutputs(dsp::ProcessContext& context);
  uint32_t AudioChannels(const dsp::ProcessContext& context) const;

  uint32_t mAudioInputs;
  uint32_t mAudioOutputs;
  std::vector<uint32_t> mExtraCounts;
  std::vector<uint32_t> mExtraOffsets;
  std::vector<float*> mChildInputs;

  dsp::SmootherSRL mBypassGain{kBypassRampTime, 1.f, 1};
  dsp::SmootherSRL mFadeGain{kFadeRampTime, 1.f, 1};
  dsp::AlignedFloatBuffer mGains; // bypass ramp, then fade ramp
  uint32_t mStride = 0;
  uint32_t mBlockSize = 0;
  uint32_t mActiveType = 0;
};

template <uint32_t In, uint32_t Out, class Extras, class... Types>
class ModuleVariant;

template <uint32_t In, uint32_t Out, uint32_t... Extras, class... Types>
class ModuleVariant<In, Out, std::integer_sequence<uint32_t, Extras...>, Types...> : public ModuleVariantBase {
  static_assert(sizeof...(Extras) == sizeof...(Types), "one extra input count per type");
  static_assert(sizeof...(Types) > 0, "at least one type");

public:
  static constexpr uint32_t kTypeCount = sizeof...(Types);
  static constexpr uint32_t kChildParamCount = (0u + ... + dsp::ParamCountOf<Types>);
  static constexpr uint32_t kParamCount = kChildParamCount + kVariantParamCount;
  static constexpr uint32_t kMaxInputs = In + (0u + ... + Extras);
  static constexpr std::array<uint32_t, kTypeCount> kExtraInputs = {Extras...};
  static constexpr std::array<uint32_t, kTypeCount + 1> kOffsets = dsp::detail::ChildOffsets<Types...>();
  // Ids of the variant's own parameters.
  static constexpr uint32_t kModuleTypeId = kChildParamCount + kModuleType;
  static constexpr uint32_t kBypassId = kChildParamCount + kBypass;
  static constexpr uint32_t kCopyOnBypassId = kChildParamCount + kCopyOnBypass;
  static constexpr uint32_t kCrossfadeOnBypassId = kChildParamCount + kCrossfadeOnBypass;
  static constexpr uint32_t kFadeOnModuleChangeId = kChildParamCount + kFadeOnModuleChange;

  // Every type default-constructed.
  explicit ModuleVariant(std::string name) : ModuleVariantBase(std::move(name), In, Out, kExtraInputs) { Bind(); }
  // Type k built in place from makers[k]() (a callable returning the module by value); the
  // later types are built first.
  template <class... Makers>
    requires(sizeof...(Makers) == sizeof...(Types))
  ModuleVariant(std::string name, Makers&&... makers)
      : ModuleVariantBase(std::move(name), In, Out, kExtraInputs), mChildren(std::in_place, std::forward<Makers>(makers)...) {
    Bind();
  }

  template <size_t I>
  auto& GetChild() {
    return dsp::detail::ChildAt<I>(mChildren);
  }

private:
  void Bind() {
    [this]<size_t... I>(std::index_sequence<I...>) {
      mChildTable = {static_cast<dsp::Module*>(&dsp::detail::ChildAt<I>(mChildren))...};
    }(std::index_sequence_for<Types...>{});
    BindChildren(mChildTable.data(), kOffsets.data(), kTypeCount);
    AddVariantParameters(kTypeCount);
  }

  dsp::detail::ContainerChildren<0, Types...> mChildren;
  std::array<dsp::Module*, kTypeCount> mChildTable{};
};

} // namespace Norvane::engine
