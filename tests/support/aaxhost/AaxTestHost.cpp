#include "tests/support/aaxhost/AaxTestHost.h"

#include <cstring>
#include <dlfcn.h>

namespace Norvane::Test {

AAX_Result FakeAaxController::GetSampleRate(AAX_CSampleRate* rate) const {
  *rate = sampleRate;
  return AAX_SUCCESS;
}
AAX_Result FakeAaxController::GetInputStemFormat(AAX_EStemFormat* format) const {
  *format = inputStem;
  return AAX_SUCCESS;
}
AAX_Result FakeAaxController::GetOutputStemFormat(AAX_EStemFormat* format) const {
  *format = outputStem;
  return AAX_SUCCESS;
}
AAX_Result FakeAaxController::SetSignalLatency(int32_t samples) {
  latency = samples;
  return AAX_SUCCESS;
}
AAX_Result FakeAaxController::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  packets[field].assign(bytes, bytes + size);
  return AAX_SUCCESS;
}
AAX_Result FakeAaxController::PostSetValueRequest(AAX_CParamID id, double value) {
  requests.push_back(std::string("set ") + id + " " + std::to_string(value));
  return instance ? instance->UpdateParameterNormalizedValue(id, value, AAX_eUpdateSource_Parameter) : AAX_SUCCESS;
}
AAX_Result FakeAaxController::PostTouchRequest(AAX_CParamID id) {
  requests.push_back(std::string("touch ") + id);
  return AAX_SUCCESS;
}
AAX_Result FakeAaxController::PostReleaseRequest(AAX_CParamID id) {
  requests.push_back(std::string("release ") + id);
  return AAX_SUCCESS;
}

AAX_Result FakeTransport::GetCurrentTempo(double* bpm) const {
  *bpm = tempo;
  return AAX_SUCCESS;
}
AAX_Result FakeTransport::GetCurrentMeter(int32_t* num, int32_t* den) const {
  *num = numerator;
  *den = denominator;
  return AAX_SUCCESS;
}
AAX_Result FakeTransport::IsTransportPlaying(bool* isPlaying) const {
  *isPlaying = playing;
  return AAX_SUCCESS;
}
// Ticks follow the sample position at the current tempo and rate of 48 kHz.
AAX_Result FakeTransport::GetCurrentTickPosition(int64_t* ticks) const {
  return GetCustomTickPosition(ticks, sampleLocation);
}
AAX_Result FakeTransport::GetCurrentNativeSampleLocation(int64_t* location) const {
  *location = sampleLocation;
  return AAX_SUCCESS;
}
AAX_Result FakeTransport::GetCustomTickPosition(int64_t* ticks, int64_t location) const {
  *ticks = static_cast<int64_t>(static_cast<double>(location) / 48000.0 * tempo / 60.0 * kAAX_TicksPerQuarter);
  return AAX_SUCCESS;
}

AAX_CMidiStream* FakeMidiNode::GetNodeBuffer() {
  mStream.mBufferSize = static_cast<uint32_t>(input.size());
  mStream.mBuffer = input.empty() ? nullptr : input.data();
  return &mStream;
}

AAX_Result FakeMidiNode::PostMIDIPacket(AAX_CMidiPacket* packet) {
  if (!packet)
    return AAX_ERROR_NULL_OBJECT;
  posted.push_back(*packet);
  return AAX_SUCCESS;
}

AaxModule::AaxModule(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    mError = "not an absolute path: " + path;
    return;
  }
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* error = dlerror();
    mError = error ? error : "dlopen failed";
    return;
  }
  auto resolve = [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(mHandle, name));
  };
  resolve(startup, "ACFStartup");
  resolve(shutdown, "ACFShutdown");
  resolve(registerPlugin, "ACFRegisterPlugin");
  resolve(registerComponent, "ACFRegisterComponent");
  resolve(getClassFactory, "ACFGetClassFactory");
  resolve(canUnloadNow, "ACFCanUnloadNow");
  resolve(getSDKVersion, "ACFGetSDKVersion");
}

AaxModule::~AaxModule() {
  if (mHandle)
    dlclose(mHandle);
}

AaxInstance::AaxInstance(ACFGetClassFactoryProc factory, const RecordingEffect& effect,
                         const RecordingComponent& component)
    : mComponent(component) {
  auto proc = [&](AAX_CProcPtrID id) {
    auto it = effect.procs.find(id);
    return it == effect.procs.end() ? nullptr : it->second;
  };
  void* object = nullptr;
  mCreateResult =
      factory(proc(kAAX_ProcPtrID_Create_EffectParameters), kAAX_ProcPtrID_Create_EffectParameters, &object);
  mParameters = static_cast<AAX_IACFEffectParameters*>(object);
  mController.instance = mParameters;
  object = nullptr;
  if (factory(proc(kAAX_ProcPtrID_Create_EffectGUI), kAAX_ProcPtrID_Create_EffectGUI, &object) == AAX_SUCCESS)
    mGUI = static_cast<AAX_IACFEffectGUI*>(object);
  for (const auto& declaration : component.fields) {
    if (declaration.kind == FieldDeclaration::Kind::MIDINode)
      midiNodes[declaration.field] = std::make_unique<FakeMidiNode>(declaration.subtype);
    else if (declaration.kind == FieldDeclaration::Kind::PrivateData)
      privateData[declaration.field].assign(static_cast<std::size_t>(declaration.size), 0xCD);
    else if (declaration.kind == FieldDeclaration::Kind::DataInPort)
      ports[declaration.field].assign(static_cast<std::size_t>(declaration.size), 0);
  }
}

AaxInstance::~AaxInstance() {
  if (mGUI) {
    mGUI->Uninitialize();
    delete mGUI;
  }
  if (mParameters) {
    mParameters->Uninitialize();
    delete mParameters;
  }
}

AAX_Result AaxInstance::Initialize() {
  if (!mParameters)
    return AAX_ERROR_NULL_OBJECT;
  AAX_Result result = mParameters->Initialize(&mController);
  for (auto& [field, block] : privateData)
    mParameters->ResetFieldData(field, block.data(), static_cast<uint32_t>(block.size()));
  if (mGUI)
    mGUI->Initialize(mParameters);
  return result;
}

void* AaxInstance::PrepareContext(int32_t frames) {
  if (mParameters)
    mParameters->GenerateCoefficients();
  for (auto& [field, packet] : mController.packets) {
    auto port = ports.find(field);
    if (port != ports.end())
      std::memcpy(port->second.data(), packet.data(), std::min(packet.size(), port->second.size()));
  }
  mFrames = frames;
  mSampleRate = mController.sampleRate;
  for (int c = 0; c < kChannels; ++c) {
    inputs[c].resize(static_cast<std::size_t>(frames));
    outputs[c].resize(static_cast<std::size_t>(frames));
    mInputPointers[c] = inputs[c].data();
    mOutputPointers[c] = outputs[c].data();
  }
  AAX_CFieldIndex last = -1;
  for (const auto& declaration : mComponent.fields)
    last = std::max(last, declaration.field);
  mContext.assign(static_cast<std::size_t>(last + 1), nullptr);
  using Kind = FieldDeclaration::Kind;
  for (const auto& declaration : mComponent.fields) {
    void*& slot = mContext[static_cast<std::size_t>(declaration.field)];
    switch (declaration.kind) {
    case Kind::AudioIn:
      slot = mInputPointers;
      break;
    case Kind::AudioOut:
      slot = mOutputPointers;
      break;
    case Kind::SideChainIn:
      slot = &sideChainIndex;
      break;
    case Kind::BufferLength:
      slot = &mFrames;
      break;
    case Kind::SampleRate:
      slot = &mSampleRate;
      break;
    case Kind::PrivateData:
      slot = privateData[declaration.field].data();
      break;
    case Kind::MIDINode:
      slot = static_cast<AAX_IMIDINode*>(midiNodes[declaration.field].get());
      break;
    case Kind::DataInPort:
      slot = ports[declaration.field].data();
      break;
    }
  }
  return mContext.data();
}

AAX_Result AaxInstance::GetChunk(AAX_CTypeID id, std::vector<unsigned char>& record) {
  uint32_t size = 0;
  AAX_Result result = mParameters->GetChunkSize(id, &size);
  if (result != AAX_SUCCESS)
    return result;
  record.assign(std::max<std::size_t>(size, kAAX_ChunkHeaderSize), 0);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = static_cast<int32_t>(size);
  chunk->fChunkID = id;
  return mParameters->GetChunk(id, chunk);
}

AAX_Result AaxInstance::SetChunk(AAX_CTypeID id, const std::vector<unsigned char>& record) {
  return mParameters->SetChunk(id, reinterpret_cast<const AAX_SPlugInChunk*>(record.data()));
}

void AaxInstance::PumpTimer(int count) {
  for (int i = 0; i < count && mGUI; ++i)
    mGUI->TimerWakeup();
}

void RenderInstances(const RecordingComponent& component, const std::vector<AaxInstance*>& instances, int32_t frames) {
  std::vector<void*> contexts;
  for (AaxInstance* instance : instances)
    contexts.push_back(instance->PrepareContext(frames));
  if (component.processProc && !contexts.empty())
    component.processProc(contexts.data(), contexts.data() + contexts.size());
}

} // namespace Norvane::Test
