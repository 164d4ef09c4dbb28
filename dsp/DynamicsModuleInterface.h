#pragma once

// The base of the dynamics effects: two attack/release followers held as children, parameter
// callbacks that turn changed plain values into member values on the audio thread without
// allocating, and the prepare / reset / update / process hooks of the derived effect.

#include "basictools/stlutils/StackFunction.h"
#include "dsp/ModuleContainer.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::dsp {

class DynamicsTools {
public:
  // A peak follower with separate attack and release coefficients and one state per channel.
  // A child module without parameters, so that prepare and reset clear its states.
  class SmootherAR : public UnitModule {
  public:
    static constexpr uint32_t kParamCount = 0;
    static constexpr uint32_t kChannels = 2;

    SmootherAR() : UnitModule(std::string(), 0, 0, 0u) {}

    void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
    void OnReset(bool /*markChanged*/) override { mState = {}; }
    bool UpdateParameters(ProcessContext& /*context*/) override { return true; }
    bool Process(ProcessContext& /*context*/) override { return true; }

    float Step(uint32_t channel, float x) {
      float& e = mState[channel];
      if (x > e)
        e += (x - e) * mAttack;
      else if (x < e)
        e += (x - e) * mRelease;
      return e;
    }

    float mAttack = 1.f;
    float mRelease = 1.f;
    std::array<float, kChannels> mState{};
  };

  // The one-pole coefficient of a time constant in ms: 1 - e^(-1 / (t * 0.001 * fs)); 1 (no
  // smoothing) for a time that is not positive.
  static float TimeToCoefficient(float milliseconds, float sampleRate);
};

class DynamicsModuleInterface : public ModuleContainer<DynamicsTools::SmootherAR, DynamicsTools::SmootherAR>,
                                public DynamicsTools {
public:
  using Callback = stlutils::stack_function<void(float), 32>;

  static constexpr uint32_t kConfOnlyComputeGain = 0;
  static constexpr uint32_t kOutputChannels = 2;

  DynamicsModuleInterface(std::string name, uint32_t nbInputs, uint32_t nbOutputs);

  void OnPrepare(float sampleRate, uint32_t blockSize) final;
  void OnReset(bool markChanged) final;
  // The derived update, then "ConfOnlyComputeGain", then every callback of a changed parameter
  // in registration order. Returns the derived update's answer.
  bool UpdateParameters(ProcessContext& context) final;
  bool Process(ProcessContext& context) final;

  bool IsOnlyComputeGain() const { return mOnlyComputeGain; }
  SmootherAR& GetFirstFollower() { return GetChild<0>(); }
  SmootherAR& GetSecondFollower() { return GetChild<1>(); }

protected:
  // Registers a callback for an own parameter (construction time only: it may allocate).
  void RegisterCallback(uint32_t id, Callback callback);
  float PlainOf(uint32_t id) { return GetParam(id).GetPlain(); }
  float NormalizedOf(uint32_t id) { return GetParam(id).GetNormalized(); }

  virtual void OnPrepareDynamics(float sampleRate, uint32_t blockSize) = 0;
  virtual void OnResetDynamics(bool markChanged) = 0;
  virtual bool OnUpdateDynamics(ProcessContext& context) = 0;
  virtual void OnProcessDynamics(ProcessContext& context) = 0;
  virtual void OnPostProcess(ProcessContext& /*context*/) {}
  // A module whose outputs are gains (not audio) answers true: with "ConfOnlyComputeGain" off
  // the interface then applies them to the inputs. An audio effect keeps its output as it is.
  virtual bool OutputsAreGains() const { return false; }

private:
  struct ParamCallback {
    uint32_t mId;
    Callback mFunction;
  };

  std::vector<ParamCallback> mCallbacks;
  bool mOnlyComputeGain = true;
};

} // namespace Norvane::dsp
