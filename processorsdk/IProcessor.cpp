#include "processorsdk/IProcessor.h"

#include <cstring>

namespace Norvane {

namespace {
void CopyText(char (&target)[256], const char* text) {
  std::memset(target, 0, sizeof(target));
  if (text)
    std::strncpy(target, text, sizeof(target) - 1);
}
} // namespace

IProcessorFactory::IProcessorFactory(const char* version, const char* vendor, const char* product) {
  CopyText(mVersion, version);
  CopyText(mVendor, vendor);
  CopyText(mProduct, product);
}

bool IProcessor::GetParameterData(uint32_t, void*, uint32_t*) { return false; }
bool IProcessor::SetParameterData(uint32_t, const void*, uint32_t*) { return false; }

bool IProcessor::GetParameterInfoByIndex(uint32_t index, uint32_t* id, ProcessorParamInfo* info) {
  if (!GetParameterInfo(index, info))
    return false;
  if (id)
    *id = index;
  return true;
}

bool IProcessor_V2::GetOutputValuePackets(const OutputValuePacket** packets, int32_t* count) {
  *packets = nullptr;
  *count = 0;
  return true;
}

bool IProcessor_V2::GetOutputDataPackets(const OutputDataPacket** packets, int32_t* count) {
  *packets = nullptr;
  *count = 0;
  return true;
}

bool IProcessor_V2::GetOutputMidiEvents(const NorvaneMIDIPacket** events, int32_t* count) {
  *events = nullptr;
  *count = 0;
  return true;
}

uint32_t IProcessor_V2::GetBlockSize(float) { return mInfo3.mBlockSize; }

IProcessor_V6::IProcessor_V6(Info_V6* info, const ProcessorLayout& layout) : mInfo(info) {
  mInfo->mNbOutputChannels = layout.mNbOutputChannels;
  mInfo->mNbInputChannels = layout.mNbInputChannels;
  mInfo->mNbAuxOutputChannels = layout.mNbAuxOutputChannels;
  mInfo->mBlockSize = layout.mBlockSize;
  mInfo->mNbAuxInputChannels = layout.mNbAuxInputChannels;
  mInfo->mNbMidiInputPorts = layout.mNbMidiInputPorts;
  mInfo->mNbMidiOutputPorts = layout.mNbMidiOutputPorts;
  mInfo3 = {0, layout.mNbOutputChannels, layout.mNbInputChannels, layout.mNbAuxOutputChannels, layout.mBlockSize, 3};
  mInfo4 = {0, layout.mNbOutputChannels,  layout.mNbInputChannels, layout.mNbAuxOutputChannels,
            layout.mBlockSize, 4, layout.mNbAuxInputChannels};
  mInfo5 = {0, layout.mNbOutputChannels,  layout.mNbInputChannels,    layout.mNbAuxOutputChannels,
            layout.mBlockSize, 5, layout.mNbAuxInputChannels, layout.mNbMidiInputPorts};
}

IProcessor_V6::~IProcessor_V6() { delete mInfo; }

bool IProcessor_V6::Initialize(IProcessorHandler* handler, void*, uint32_t) {
  mHandler = handler;
  const uint32_t count = GetParameterCount();
  mInfo->mParameterNumber = count;
  mInfo5.mParameterNumber = count;
  mInfo4.mParameterNumber = count;
  mInfo3.mParameterNumber = count;
  return OnInitialize();
}

} // namespace Norvane
