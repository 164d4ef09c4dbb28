#pragma once

// The generic synth frame over the engine's root: the queues of packets handed to the host
// after each block, the master gain, the output level meter, and the engine operations the
// frame calls. The engine class implements those operations; the frame prepares and resets it.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/DigitalPPM.h"
#include "dsp/Smoothers.h"
#include "processor/ConstructionHelper.h"
#include "processorsdk/ProcessorRecords.h"
#include "processorsdk/tools/OutputPacketManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace Norvane::Processor {

// A data parameter's bytes as the engine holds them.
struct ParameterData {
  uint64_t mSize = 0;
  const void* mData = nullptr;
};

template <uint32_t NbValuePackets, uint32_t NbDataPackets, uint32_t Reserved, class... Children>
class SynthProcessor : public details::ConstructionHelper<NbValuePackets, NbDataPackets, Reserved, Children...> {
  using Helper = details::ConstructionHelper<NbValuePackets, NbDataPackets, Reserved, Children...>;

public:
  static constexpr float kMasterGainTime = 0.005f;
  // Every id the root answers (children, then the engine-level parameters).
  static constexpr uint32_t kParameterCount = Helper::kParamCount;

  // `engineParams` are appended behind the construction helper's 65.
  SynthProcessor(std::vector<dsp::ModuleParam> engineParams, const details::EngineFacets& facets) : Helper(facets) {
    this->AddParameters(std::move(engineParams));
  }

  void OnPrepare(float sampleRate, uint32_t blockSize) override {
    mMasterGain.SetSampleRate(sampleRate, 1);
    mGainBuffer.Resize(RoundUpToFour(blockSize));
    mMeter.Prepare(sampleRate, blockSize);
    SetSampleRate(sampleRate, blockSize);
  }

  void OnReset(bool markChanged) override {
    mMasterGain.Jump(DecibelsToGain(this->EnginePlain(EngineParam::kSynthMasterVolume)));
    mMeter.Reset(markChanged);
    ResetVoices(markChanged);
  }

  // Engine-level writes, then what "Panic" and "PresetLoading" do at once.
  bool SetParameter(uint32_t id, float normalized) override {
    Helper::SetParameter(id, normalized);
    if (id == Helper::kFirstEngineId + EngineParam::kPanic && this->EngineNormalized(EngineParam::kPanic) >= 0.5f) {
      this->Reset(true);
      AllNotesOff();
    } else if (id == Helper::kFirstEngineId + EngineParam::kPresetLoading) {
      mPresetLoading = this->EngineNormalized(EngineParam::kPresetLoading) >= 0.5f;
      if (!mPresetLoading) {
        this->Reset(false);
        mPresetLoadedOnce = true;
      }
      OnPresetLoading(mPresetLoading);
    }
    return true;
  }

  bool UpdateParameters(dsp::ProcessContext& context) override {
    if (this->IsChanged(EngineParam::kGuiVisible))
      mEditorVisible = this->EngineNormalized(EngineParam::kGuiVisible) >= 0.5f;
    if (this->IsChanged(EngineParam::kSynthMasterVolume))
      mMasterGain.SetTarget(DecibelsToGain(this->EnginePlain(EngineParam::kSynthMasterVolume)));
    // A fresh reading for the host, not a write: it raises no changed flag.
    if (this->mTuningClient)
      this->EngineParameter(EngineParam::kMtsHasMaster).SetNormalized(this->mTuningClient->HasMaster() ? 1.f : 0.f);
    return UpdateEngineParameters(context);
  }

  bool Process(dsp::ProcessContext& context) override {
    const bool result = ProcessAudio(context);
    ApplyMasterGain(context);
    if (!context.mOffline && IsMeteringActive()) {
      dsp::ProcessContext meterContext = context.WithChannels(context.mOutputs, context.mNbOutputs, nullptr, 0);
      dsp::RunChild(mMeter, meterContext);
      this->EngineParameter(EngineParam::kVuLevelLeft).SetNormalized(mMeter.GetParameter(0));
      this->EngineParameter(EngineParam::kVuLevelRight).SetNormalized(mMeter.GetParameter(1));
    }
    return result;
  }

  // Engine operations.
  virtual void SetSampleRate(float sampleRate, uint32_t blockSize) = 0;
  virtual void ResetVoices(bool markChanged) = 0;
  virtual bool ProcessAudio(dsp::ProcessContext& context) = 0;
  virtual bool UpdateEngineParameters(dsp::ProcessContext& context) = 0;
  virtual void AllNotesOff() {}
  virtual void OnPresetLoading(bool /*loading*/) {}
  virtual bool SetParameterData(uint32_t /*id*/, const void* /*data*/, uint32_t* /*size*/) { return false; }
  virtual void GetToolTipText(uint32_t /*id*/, uint32_t size, char* text) {
    if (size != 0 && text != nullptr)
      text[0] = '\0';
  }
  virtual uint32_t GetAdditionalLatency() { return 0; }
  virtual ParameterData GetParameterData(uint32_t /*id*/) { return {}; }
  // Background loading under way, and the step that installs what it finished (between blocks).
  virtual bool HasResourceActivity() { return false; }
  virtual void ServiceResources() {}

  // The packets queued since the last call (null when none); the queue is then empty.
  const OutputValuePacket* DrainValuePackets(uint32_t& count) { return mValuePackets.Drain(count); }
  const OutputDataPacket* DrainDataPackets(uint32_t& count) { return mDataPackets.Drain(count); }

  bool IsPresetLoading() const { return mPresetLoading; }
  bool IsEditorVisible() const { return mEditorVisible; }
  const dsp::SmootherLPF& GetMasterGain() const { return mMasterGain; }
  dsp::DigitalPPMN<2>& GetMeter() { return mMeter; }

  bool IsPresetLoadedOnce() const { return mPresetLoadedOnce; }

protected:
  // The editor's meters and display run only while it shows and a preset is in place.
  bool IsMeteringActive() const { return mEditorVisible && !mPresetLoading && mPresetLoadedOnce; }

  void ApplyMasterGain(dsp::ProcessContext& context) {
    if (context.mNbOutputs < 2 || !context.mOutputs || !context.mOutputs[0] || !context.mOutputs[1])
      return;
    const uint32_t frames = std::min<uint32_t>(context.mNbFrames, static_cast<uint32_t>(mGainBuffer.Size()));
    float* left = context.mOutputs[0];
    float* right = context.mOutputs[1];
    if (!mMasterGain.IsSettled()) {
      float* gains = mGainBuffer.begin();
      mMasterGain.ProcessBlock(gains, frames);
      for (uint32_t i = 0; i < frames; ++i) {
        left[i] *= gains[i];
        right[i] *= gains[i];
      }
      return;
    }
    const float gain = mMasterGain.GetCurrent();
    if (gain == 1.f)
      return;
    for (uint32_t i = 0; i < frames; ++i) {
      left[i] = gain == 0.f ? 0.f : left[i] * gain;
      right[i] = gain == 0.f ? 0.f : right[i] * gain;
    }
  }

  static uint32_t RoundUpToFour(uint32_t count) { return (count + 3u) & ~3u; }
  static float DecibelsToGain(float decibels) { return std::pow(10.f, decibels * 0.05f); }

  OutputPacketManager<OutputValuePacket, NbValuePackets> mValuePackets;
  OutputPacketManager<OutputDataPacket, NbDataPackets> mDataPackets;
  dsp::SmootherLPF mMasterGain{static_cast<double>(kMasterGainTime), 1};
  dsp::AlignedFloatBuffer mGainBuffer;
  // Not a child of the root: its two levels have no ids.
  dsp::DigitalPPMN<2> mMeter{"DigitalPPM"};
  bool mPresetLoading = false;
  bool mPresetLoadedOnce = false;
  bool mEditorVisible = false;
};

} // namespace Norvane::Processor
