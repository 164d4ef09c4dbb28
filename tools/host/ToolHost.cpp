#include "tools/host/ToolHost.h"

#include "basictools/DenormalFlushScope.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvane::Tools {

namespace {
constexpr uint32_t kNbAuxOutputs = 3;
}

ToolHost::ToolHost(IProcessorFactory& factory) {
  IProcessor* processor = factory.CreateProcessor();
  if (!processor)
    throw std::runtime_error("the library created no processor");
  mProcessor = dynamic_cast<IProcessor_V9*>(processor);
  if (!mProcessor) {
    delete processor;
    throw std::runtime_error("the library's processor is not of generation 9");
  }
  if (!mProcessor->Initialize(this, nullptr, 0)) {
    delete mProcessor;
    throw std::runtime_error("the processor refused its initialisation");
  }
  mParameterCount = mProcessor->GetParameterCount();
  for (uint32_t id = 0; id < mParameterCount; ++id) {
    ProcessorParamInfo info{};
    if (mProcessor->GetParameterInfo(id, &info)) {
      info.mName[sizeof(info.mName) - 1] = '\0';
      mNameToId.emplace(info.mName, id);
    }
  }
}

ToolHost::~ToolHost() {
  if (mProcessor) {
    mProcessor->Terminate();
    delete mProcessor;
  }
}

bool ToolHost::SetUp(float sampleRate) {
  const uint32_t blockSize = mProcessor->GetBlockSize(sampleRate);
  if (blockSize == 0)
    return false;
  mProcessor->mInfo->mBlockSize = blockSize;
  const float setup[4] = {sampleRate, 0.f, 0.f, 0.f};
  if (!mProcessor->SetUpProcessing(setup))
    return false;
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  mZeros.assign(blockSize, 0.f);
  mAuxOut.assign(static_cast<size_t>(blockSize) * kNbAuxOutputs, 0.f);
  for (uint32_t c = 0; c < kNbAuxOutputs; ++c)
    mAuxOutPtrs[c] = mAuxOut.data() + static_cast<size_t>(c) * blockSize;
  return true;
}

std::optional<uint32_t> ToolHost::FindParameter(std::string_view name) const {
  const auto it = mNameToId.find(std::string(name));
  if (it == mNameToId.end())
    return std::nullopt;
  return it->second;
}

bool ToolHost::QueueParameter(uint32_t id, float value) {
  if (mNbParams >= kMaxQueued)
    return false;
  mParams[mNbParams++] = {id, 0, value};
  return true;
}

bool ToolHost::QueueMidi(uint8_t status, uint8_t data1, uint8_t data2) {
  if (mNbMidi >= kMaxQueued)
    return false;
  mMidi[mNbMidi++] = {status, data1, data2};
  return true;
}

bool ToolHost::ProcessBlock(const float* const* sideChain, uint32_t nbSideChain, float* left, float* right) {
  if (mBlockSize == 0)
    return false;
  const DenormalFlushScope flush;
  mProcessor->BeginEvents();
  for (uint32_t i = 0; i < mNbParams; ++i)
    mProcessor->SetParameter(mParams[i].mId, mParams[i].mValue);
  mNbParams = 0;
  mProcessor->EndParameterChanges();
  for (uint32_t i = 0; i < mNbMidi; ++i) {
    NorvaneMIDIPacket packet{};
    packet.mStatus = mMidi[i].mStatus;
    packet.mData1 = mMidi[i].mData1;
    packet.mData2 = mMidi[i].mData2;
    packet.mSize = 3;
    mProcessor->PushMidiEvent(&packet);
  }
  mNbMidi = 0;

  // The engine reads its side-chain through non-const pointers but never writes it.
  std::array<float*, 2> aux{mZeros.data(), mZeros.data()};
  nbSideChain = std::min<uint32_t>(nbSideChain, 2);
  for (uint32_t c = 0; c < nbSideChain; ++c)
    aux[c] = const_cast<float*>(sideChain[c] ? sideChain[c] : mZeros.data());
  std::array<float*, kNbOutputs> outputs{left, right};

  NorvaneProcessData data{};
  data.mOldTransport.mSampleRate = mSampleRate;
  data.mOldTransport.mTempo = 120.f;
  data.mOutputs = outputs.data();
  data.mNbOutputs = kNbOutputs;
  data.mNbFrames = static_cast<int32_t>(mBlockSize);
  data.mAuxOutputs = mAuxOutPtrs.data();
  data.mNbAuxOutputs = kNbAuxOutputs;
  data.mSampleRate = mSampleRate;
  data.mTempo = 120.f;
  data.mOffline = mOffline ? 1 : 0;
  data.mOldTransport.mOffline = data.mOffline;
  data.mAuxInputs = aux.data();
  data.mNbAuxInputs = static_cast<int32_t>(nbSideChain);
  return mProcessor->Process(&data);
}

const OutputDataPacket* ToolHost::TakeDataPackets(int32_t& count) {
  const OutputDataPacket* packets = nullptr;
  count = 0;
  if (!mProcessor->GetOutputDataPackets(&packets, &count))
    count = 0;
  return packets;
}

void ToolHost::Log(const char* text, int32_t level) {
  if (level >= 2 && text)
    mErrors.emplace_back(text);
}

} // namespace Norvane::Tools
