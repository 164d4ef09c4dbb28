#pragma once

#include "platform/aax/AAX_ACF.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IMIDINode.h"
#include "tests/support/aaxhost/RecordingDescription.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::Test {

// The host side of one instance: formats, latency, the latest packet of each data-in port, and
// automation requests answered at once with UpdateParameterNormalizedValue on the instance.
class FakeAaxController : public AAX_IController {
public:
  AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override;
  AAX_Result PostSetValueRequest(AAX_CParamID id, double value) override;
  AAX_Result PostTouchRequest(AAX_CParamID id) override;
  AAX_Result PostReleaseRequest(AAX_CParamID id) override;

  AAX_CSampleRate sampleRate = 48000.0f;
  AAX_EStemFormat inputStem = AAX_eStemFormat_Stereo;
  AAX_EStemFormat outputStem = AAX_eStemFormat_Stereo;
  int32_t latency = 0;
  std::map<AAX_CFieldIndex, std::vector<unsigned char>> packets;
  std::vector<std::string> requests; // "set 3 0.5", "touch 3", "release 3"
  AAX_IACFEffectParameters* instance = nullptr;
};

class FakeTransport : public AAX_ITransport {
public:
  AAX_Result GetCurrentTempo(double* bpm) const override;
  AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
  AAX_Result IsTransportPlaying(bool* isPlaying) const override;
  AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;
  AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const override;
  AAX_Result GetCustomTickPosition(int64_t* ticks, int64_t location) const override;

  double tempo = 120.0;
  int32_t numerator = 4, denominator = 4;
  bool playing = false;
  int64_t sampleLocation = 0;
};

class FakeMidiNode : public AAX_IMIDINode {
public:
  explicit FakeMidiNode(AAX_EMIDINodeType type) : mType(type) {}
  AAX_CMidiStream* GetNodeBuffer() override;
  AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;
  AAX_ITransport* GetTransport() override { return mType == AAX_eMIDINodeType_Transport ? &transport : nullptr; }

  std::vector<AAX_CMidiPacket> input;  // delivered with the next block
  std::vector<AAX_CMidiPacket> posted; // sent by the module
  FakeTransport transport;

private:
  AAX_EMIDINodeType mType;
  AAX_CMidiStream mStream;
};

// The module under test: loaded by absolute path, its seven entry points resolved.
class AaxModule {
public:
  explicit AaxModule(const std::string& path);
  ~AaxModule();
  AaxModule(const AaxModule&) = delete;
  AaxModule& operator=(const AaxModule&) = delete;
  bool Loaded() const {
    return mHandle && startup && shutdown && registerPlugin && registerComponent && getClassFactory && canUnloadNow &&
           getSDKVersion;
  }
  const std::string& Error() const { return mError; }

  ACFStartupProc startup = nullptr;
  ACFShutdownProc shutdown = nullptr;
  ACFRegisterPluginProc registerPlugin = nullptr;
  ACFRegisterComponentProc registerComponent = nullptr;
  ACFGetClassFactoryProc getClassFactory = nullptr;
  ACFCanUnloadNowProc canUnloadNow = nullptr;
  ACFGetSDKVersionProc getSDKVersion = nullptr;

private:
  void* mHandle = nullptr;
  std::string mError;
};

// One instance as a host drives it: made from the registered creators, initialised with a fake
// controller, its private data reset, and its context record laid out from the component's
// declarations.
class AaxInstance {
public:
  static constexpr int kChannels = 2;

  AaxInstance(ACFGetClassFactoryProc factory, const RecordingEffect& effect, const RecordingComponent& component);
  ~AaxInstance();
  AaxInstance(const AaxInstance&) = delete;
  AaxInstance& operator=(const AaxInstance&) = delete;

  AAX_IACFEffectParameters* Parameters() const { return mParameters; }
  AAX_IACFEffectGUI* GUI() const { return mGUI; }
  FakeAaxController& Controller() { return mController; }
  AAX_Result CreateResult() const { return mCreateResult; }

  // Initialize with the fake controller, then ResetFieldData for every private-data field.
  AAX_Result Initialize();
  // Posts dirty packets (GenerateCoefficients) and lays out the context record for one block.
  void* PrepareContext(int32_t frames);
  // Size, then data; the record holds exactly the reported size.
  AAX_Result GetChunk(AAX_CTypeID id, std::vector<unsigned char>& record);
  AAX_Result SetChunk(AAX_CTypeID id, const std::vector<unsigned char>& record);
  void PumpTimer(int count);

  std::vector<float> inputs[kChannels], outputs[kChannels];
  int32_t sideChainIndex = 0;
  std::map<AAX_CFieldIndex, std::unique_ptr<FakeMidiNode>> midiNodes;
  std::map<AAX_CFieldIndex, std::vector<unsigned char>> privateData;
  std::map<AAX_CFieldIndex, std::vector<unsigned char>> ports;

private:
  const RecordingComponent& mComponent;
  FakeAaxController mController;
  AAX_IACFEffectParameters* mParameters = nullptr;
  AAX_IACFEffectGUI* mGUI = nullptr;
  AAX_Result mCreateResult = AAX_SUCCESS;
  std::vector<void*> mContext;
  float* mInputPointers[kChannels] = {};
  float* mOutputPointers[kChannels] = {};
  int32_t mFrames = 0;
  float mSampleRate = 0.0f;
};

// Calls the component's render callback with the context records of 1 to n instances.
void RenderInstances(const RecordingComponent& component, const std::vector<AaxInstance*>& instances, int32_t frames);

} // namespace Norvane::Test
