#pragma once

// N copies of one module type driven as one module: every parameter set on the cloner reaches
// every copy, and copy i processes set i of the cloner's channels (its slice of the input and
// output pointer lists). With A = 1 the channel lists hold one more set, the global set, which
// copy 0 alone runs on while the cloner is not polyphonic.

#include "dsp/Module.h"
#include "dsp/ModuleParam.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::engine {

template <class T, uint32_t N, uint32_t A, uint32_t B>
class ModuleCloner : public dsp::Module {
  static_assert(N > 0, "a cloner holds at least one copy");
  static_assert(A <= 1 && B == 0, "A selects the global set; B is always 0");

public:
  static constexpr uint32_t kCopies = N;
  static constexpr uint32_t kSets = N + A;
  static constexpr uint32_t kParamCount = dsp::ParamCountOf<T>;

  // Copy i is built from maker(i), a callable returning T by value.
  template <class Maker>
  explicit ModuleCloner(Maker&& maker) : dsp::Module(std::string(), 0, 0) {
    uint32_t built = 0;
    try {
      for (; built < N; ++built)
        ::new (static_cast<void*>(CopyAddress(built))) T(maker(built));
    } catch (...) {
      while (built > 0)
        std::destroy_at(CopyAddress(--built));
      throw;
    }
    mNbInputs = GetCopy(0).mNbInputs * kSets;
    mNbOutputs = GetCopy(0).mNbOutputs * kSets;
    mParams.reserve(kParamCount);
    for (uint32_t i = 0; i < kParamCount; ++i) {
      const dsp::ModuleParam* param = GetCopy(0).FindParam(i);
      mParams.push_back(param != nullptr ? *param : dsp::ModuleParam(std::string()));
    }
    mChanged.assign(kParamCount, 0);
  }
  ModuleCloner() : ModuleCloner([](uint32_t) { return T(); }) {}

  ModuleCloner(const ModuleCloner&) = delete;
  ModuleCloner& operator=(const ModuleCloner&) = delete;
  ~ModuleCloner() override {
    for (uint32_t i = N; i > 0; --i)
      std::destroy_at(CopyAddress(i - 1));
  }

  T& GetCopy(uint32_t i) { return *std::launder(CopyAddress(i)); }
  bool IsPoly() const { return mPoly; }
  void SetPoly(bool poly) { mPoly = poly; }

  void Prepare(float sampleRate, uint32_t blockSize) override {
    for (uint32_t i = 0; i < N; ++i)
      GetCopy(i).Prepare(sampleRate, blockSize);
    OnPrepare(sampleRate, blockSize);
    OnReset(true);
    mFirstBlock = true;
    dsp::RaiseAllFlags(mChanged, mAnyChanged);
  }
  void ClearState() override {
    for (uint32_t i = 0; i < N; ++i)
      GetCopy(i).ClearState();
  }
  void Reset(bool markChanged) override {
    for (uint32_t i = 0; i < N; ++i)
      GetCopy(i).Reset(markChanged);
    OnReset(markChanged);
    mFirstBlock = true;
    if (markChanged)
      dsp::RaiseAllFlags(mChanged, mAnyChanged);
  }
  bool SetParameter(uint32_t index, float normalized) override {
    if (index >= kParamCount)
      return false;
    for (uint32_t i = 0; i < N; ++i)
      GetCopy(i).SetParameter(index, normalized);
    dsp::WriteNormalized(mParams[index], mChanged[index], mAnyChanged, normalized);
    return true;
  }
  // What an owner does to set a plain value on a cloned parameter: every copy takes it and the
  // cloner's record keeps it as its plain value.
  bool SetParameterPlain(uint32_t index, float plain) override {
    if (index >= kParamCount)
      return false;
    for (uint32_t i = 0; i < N; ++i)
      GetCopy(i).SetParameterPlain(index, plain);
    dsp::WritePlain(mParams[index], mChanged[index], mAnyChanged, plain);
    return true;
  }
  // Past the parameter list there is no record to read: 0, as containers answer.
  float GetParameter(uint32_t index) override { return index < kParamCount ? mParams[index].GetNormalized() : 0.f; }
  void GetParameterName(uint32_t index, dsp::ParamNameWriter& writer) override {
    if (index < kParamCount)
      dsp::AppendChildParamName(mName, GetCopy(0), index, writer);
  }
  bool SetStepped(uint32_t index, uint32_t count, float start, float step) override {
    if (index >= kParamCount)
      return false;
    for (uint32_t i = 0; i < N; ++i)
      GetCopy(i).SetStepped(index, count, start, step);
    mParams[index].SetStepped(count, start, step);
    mChanged[index] = 1;
    mAnyChanged = true;
    return true;
  }
  uint32_t GetParameterCount() const override { return kParamCount; }
  dsp::ModuleParam* FindParam(uint32_t index) override { return index < kParamCount ? &mParams[index] : nullptr; }
  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {}
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  void SetParametersChanged(bool changed) override { dsp::SetAllFlags(mChanged, mAnyChanged, changed); }
  bool IsChanged(uint32_t index) const { return index < kParamCount && mChanged[index] != 0; }

  bool Process(dsp::ProcessContext& context) override {
    if (!CountsMatch(context))
      return false;
    if (A == 1 && !mPoly)
      return RunCopy(0, N, context);
    bool result = true;
    for (uint32_t i = 0; i < N; ++i)
      result = RunCopy(i, i, context) && result;
    return result;
  }

  // Runs only the listed copies, each on its own set, in list order.
  bool ProcessVoices(dsp::ProcessContext& context, std::span<const uint32_t> copies) {
    if (!CountsMatch(context))
      return false;
    bool result = true;
    for (uint32_t copy : copies) {
      if (copy >= N)
        return false;
      if (A == 1 && !mPoly)
        result = RunCopy(0, N, context) && result;
      else
        result = RunCopy(copy, copy, context) && result;
    }
    return result;
  }

private:
  T* CopyAddress(uint32_t i) { return reinterpret_cast<T*>(mStorage.data() + size_t{i} * sizeof(T)); }

  bool CountsMatch(const dsp::ProcessContext& context) const {
    return context.mNbInputs == mNbInputs && context.mNbOutputs == mNbOutputs;
  }

  bool RunCopy(uint32_t copy, uint32_t set, dsp::ProcessContext& context) {
    T& module = GetCopy(copy);
    const uint32_t inputs = module.mNbInputs;
    const uint32_t outputs = module.mNbOutputs;
    float** in = context.mInputs != nullptr ? context.mInputs + size_t{set} * inputs : nullptr;
    float** out = context.mOutputs != nullptr ? context.mOutputs + size_t{set} * outputs : nullptr;
    dsp::ProcessContext copyContext = context.WithChannels(in, inputs, out, outputs);
    return dsp::RunChild(module, copyContext);
  }

  std::vector<dsp::ModuleParam> mParams;
  std::vector<uint8_t> mChanged;
  bool mAnyChanged = false;
  alignas(T) std::array<std::byte, sizeof(T) * N> mStorage;
  bool mPoly = true;
};

} // namespace Norvane::engine
