// PlugInHandler: processing, set-up and parameter traffic.
#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/PerformanceRecorder.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessAdapters.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

namespace Norvane::WrapperLib {

namespace {
constexpr const char* kProcess = "process";
} // namespace

void PlugInHandler::ResetProcessRecords() { mRebufferizer.Reset(); }

bool PlugInHandler::Process(NorvaneProcessData& host) {
  if (!mInitialized || !mProcessor)
    return false;
  // A version this host does not know has an unknown layout: nothing of it is called.
  if (mDeclaredVersion >= 10)
    return false;
  ProcessingScope scope(*this);
  switch (mInfo.mVersion) {
  case 0:
  case 1:
    return mProcessor->ProcessV1(&host);
  case 2:
    return RunHostBlockV2(mRebufferizer, host, mV2);
  case 3:
    return RunHostBlockV3(mRebufferizer, host, mV3);
  case 4:
  case 5:
    return RunHostBlockV4(mRebufferizer, host, mV4);
  case 6:
  case 7:
    return RunHostBlockV6(mRebufferizer, host, mV6);
  case 8:
  case 9:
    return RunHostBlockV8(mRebufferizer, host, mV8);
  default:
    return false;
  }
}

void PlugInHandler::WriteDescriptionBack() {
  const Info_V6& i = mInfo;
  switch (i.mVersion) {
  case 4:
    if (mV4)
      mV4->mInfo4 = {i.mParameterNumber, i.mNbOutputChannels, i.mNbInputChannels,
                     i.mNbAuxOutputChannels, i.mBlockSize, i.mVersion, i.mNbAuxInputChannels};
    break;
  case 5:
    if (mV5)
      mV5->mInfo5 = {i.mParameterNumber, i.mNbOutputChannels, i.mNbInputChannels,  i.mNbAuxOutputChannels,
                     i.mBlockSize,       i.mVersion,          i.mNbAuxInputChannels, i.mNbMidiInputPorts};
    break;
  case 6:
  case 7:
  case 8:
  case 9:
    if (Info_V6* record = mV6 ? mV6->mInfo : nullptr) {
      record->mParameterNumber = i.mParameterNumber;
      record->mNbOutputChannels = i.mNbOutputChannels;
      record->mNbInputChannels = i.mNbInputChannels;
      record->mNbAuxOutputChannels = i.mNbAuxOutputChannels;
      record->mBlockSize = i.mBlockSize;
      record->mVersion = i.mVersion;
      record->mNbAuxInputChannels = i.mNbAuxInputChannels;
      record->mNbMidiInputPorts = i.mNbMidiInputPorts;
      record->mNbMidiOutputPorts = i.mNbMidiOutputPorts;
      if (i.mVersion == 9) {
        record->mMinSampleRate = i.mMinSampleRate;
        record->mMaxSampleRate = i.mMaxSampleRate;
      }
    }
    break;
  default:
    break;
  }
}

bool PlugInHandler::SetUpProcessing(const float* setup) {
  if (!mInitialized) {
    CLog::Log("init", LogError, "PlugInHandler : audio engine not yet initialized");
    return false;
  }
  if (!mProcessor || !setup)
    return false;
  const float sampleRate = *setup;
  if (mInfo.mVersion >= 2) {
    if (!mV2)
      return false;
    const uint32_t blockSize = mV2->GetBlockSize(sampleRate);
    // Checked before anything is written: the processor keeps the size it works with.
    if (blockSize >= kMaxBlockSize) {
      CLog::Log(kProcess, LogError, "New buffer size (", blockSize, ") is bigger than max allowed (", kMaxBlockSize,
                ")");
      return false;
    }
    if (blockSize < 1) {
      CLog::Log(kProcess, LogError, "New buffer size (", blockSize, ") is smaller than min allowed (1)");
      return false;
    }
    if (mInfo.mVersion >= 4 && mInfo.mVersion <= 9) {
      mInfo.mBlockSize = blockSize;
      WriteDescriptionBack();
    }
    mRebufferizer.SetEngineBlockSize(blockSize);
    CLog::Log(kProcess, LogNotice, "Changed rebufferized buffer size to ", blockSize, " samples");
  }
  CLog::Log(kProcess, LogNotice, "SetUpProcessing to audio engine, samplerate=", sampleRate);
  return mProcessor->SetUpProcessing(setup);
}

bool PlugInHandler::SetFixedHostBlockSize(std::optional<uint32_t> frames) {
  if (!mInitialized)
    return false;
  // A fixed size of 0 would refuse every host block that carries audio.
  if (frames && (*frames >= kMaxBlockSize || *frames == 0)) {
    mRebufferizer.SetFixedHostBlockSize(std::nullopt);
    return false;
  }
  mRebufferizer.SetFixedHostBlockSize(frames);
  return true;
}

bool PlugInHandler::SetParameter(const ParameterDescriptor& descriptor, float value) {
  if (!mInitialized || !mProcessor)
    return false;
  return mProcessor->SetParameter(static_cast<uint32_t>(descriptor.mProcessorParamIndex), value);
}

bool PlugInHandler::GetParameter(uint32_t id, float* value) {
  if (!mInitialized || !mProcessor || !value)
    return false;
  return mProcessor->GetParameter(id, value);
}

bool PlugInHandler::SetParameterData(uint32_t id, const void* data, uint32_t* size) {
  if (!mInitialized || !mProcessor)
    return false;
  return mProcessor->SetParameterData(id, data, size);
}

bool PlugInHandler::GetParameterData(uint32_t id, void* data, uint32_t* size) {
  if (!mInitialized || !mProcessor)
    return false;
  return mProcessor->GetParameterData(id, data, size);
}

bool PlugInHandler::SetParameterFromPacket(const ProcessorParamChange& packet) {
  if (!mInitialized || !mProcessor)
    return false;
  ProcessingScope scope(*this);
  mProcessor->SetParameter(packet.mId, packet.mValue);
  return IsWatched(packet.mId);
}

bool PlugInHandler::PollResourceActivity() {
  if (!mInitialized || mInfo.mVersion < 7 || !mV7)
    return false;
  ProcessingScope scope(*this);
  const bool active = mV7->HasActivity();
  if (active != mLastActivity) {
    const int64_t now = mClock ? mClock() : 0;
    if (active) {
      mLoadStart = now;
    } else {
      const int64_t milliseconds = (now - mLoadStart) / 1000000;
      CLog::Log("timing", LogNotice, mName, ": async load duration: ", milliseconds, " ms.");
      if (mRecorder)
        mRecorder->RecordValue(mAsyncLoadName, static_cast<float>(milliseconds), "ms");
    }
  }
  mLastActivity = active;
  return active;
}

} // namespace Norvane::WrapperLib
