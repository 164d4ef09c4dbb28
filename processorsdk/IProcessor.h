#pragma once

// The versioned processor interface between the plug-in module and the DSP library.
// Each generation derives from the previous one and only appends virtual slots or fields, so a
// host of any generation can drive a newer processor. Slot order is the declaration order.
// The classes have default visibility so that both sides of a dlopen boundary share their type
// identity (the host's latency query uses dynamic_cast).

#include "processorsdk/ProcessorRecords.h"

#include <cstddef>
#include <cstdint>

#define NORVANE_PROCESSOR_API __attribute__((visibility("default")))

namespace Norvane {

// ---------------------------------------------------------------------------------------------
// Description records: a table pointer, then a plain run of 32-bit fields.

class NORVANE_PROCESSOR_API Info {
public:
  virtual ~Info() = default;
  uint32_t mParameterNumber = 0;
  uint32_t mNbOutputChannels = 0;
  uint32_t mNbInputChannels = 0;
};

class NORVANE_PROCESSOR_API Info_V2 : public Info {
public:
  uint32_t mNbAuxOutputChannels = 0;
  uint32_t mBlockSize = 0;
  uint32_t mVersion = 0;
};

class NORVANE_PROCESSOR_API Info_V3 : public Info_V2 {};

class NORVANE_PROCESSOR_API Info_V4 : public Info_V3 {
public:
  uint32_t mNbAuxInputChannels = 0;
};

class NORVANE_PROCESSOR_API Info_V5 : public Info_V4 {
public:
  uint32_t mNbMidiInputPorts = 0;
};

class NORVANE_PROCESSOR_API Info_V6 : public Info_V5 {
public:
  uint32_t mNbMidiOutputPorts = 0;
  uint32_t mReserved = 0;
  float mMinSampleRate = 44100.0f;
  float mMaxSampleRate = 384000.0f;
};

// ---------------------------------------------------------------------------------------------

class IProcessor;

// The host's callbacks. Log levels: 0 information, 1 warning, 2 error.
class NORVANE_PROCESSOR_API IProcessorHandler {
public:
  virtual void Log(const char* text, int32_t level) = 0;
  virtual void DumpData(const void* data, uint64_t size) = 0;
  virtual ~IProcessorHandler() = default;
};

// The DSP library's factory; the host reads the three texts directly from the object.
class NORVANE_PROCESSOR_API IProcessorFactory {
public:
  IProcessorFactory(const char* version, const char* vendor, const char* product);
  virtual int32_t GetVersion() = 0;
  virtual IProcessor* CreateProcessor() = 0;
  virtual ~IProcessorFactory() = default;

  char mVersion[256];
  char mVendor[256];
  char mProduct[256];
};

// The library's only export.
extern "C" {
typedef IProcessorFactory* (*GetProcessorFactoryFn)();
}

// ---------------------------------------------------------------------------------------------
// Processor generations

class NORVANE_PROCESSOR_API IProcessor {
public:
  virtual const uint32_t* GetInfo() = 0;
  virtual bool ProcessV1(void* record) = 0;
  virtual bool SetUpProcessing(const float* setup) = 0;
  virtual bool Initialize(IProcessorHandler* handler, void* hostContext, uint32_t idBase) = 0;
  virtual bool Terminate() = 0;
  virtual bool Reserved5() { return true; }
  virtual bool Reserved6() { return true; }
  virtual bool GetParameter(uint32_t id, float* value) = 0;
  virtual bool SetParameter(uint32_t id, float value) = 0;
  virtual bool GetParameterData(uint32_t id, void* dst, uint32_t* size);
  virtual bool SetParameterData(uint32_t id, const void* data, uint32_t* size);
  virtual bool GetParameterInfo(uint32_t id, ProcessorParamInfo* info) = 0;
  virtual bool GetParameterInfoByIndex(uint32_t index, uint32_t* id, ProcessorParamInfo* info);
  virtual ~IProcessor() = default;
};

class NORVANE_PROCESSOR_API IProcessor_V2 : public IProcessor {
public:
  virtual uint32_t GetInfoVersion() = 0;
  virtual uint32_t GetParameterCount() = 0;
  virtual bool ProcessV2(void*) { return false; }
  virtual bool PushMidiEvent(const NorvaneMIDIPacket*) { return true; }
  virtual bool OnInitialize() { return true; }
  virtual bool OnTerminate() { return true; }
  virtual bool Reserved20() { return false; }
  virtual bool BeginEvents() { return true; }
  virtual bool EndParameterChanges() { return true; }
  virtual bool GetOutputValuePackets(const OutputValuePacket** packets, int32_t* count);
  virtual bool GetOutputDataPackets(const OutputDataPacket** packets, int32_t* count);
  virtual bool GetOutputMidiEvents(const NorvaneMIDIPacket** events, int32_t* count);
  virtual uint32_t GetBlockSize(float sampleRate);

  InfoBlockV3 mInfo3{};
  IProcessorHandler* mHandler = nullptr;
};

class NORVANE_PROCESSOR_API IProcessor_V3 : public IProcessor_V2 {
public:
  virtual bool ProcessV3(void*) { return false; }
};

class NORVANE_PROCESSOR_API IProcessor_V4 : public IProcessor_V3 {
public:
  virtual bool ProcessV4(void*) { return false; }
  virtual uint32_t GetLatency() { return GetInfo()[4]; }

  InfoBlockV4 mInfo4{};
  // Explicit: without it g++ would place the next generation's block in this tail padding.
  uint32_t mPadding68 = 0;
};

class NORVANE_PROCESSOR_API IProcessor_V5 : public IProcessor_V4 {
public:
  virtual uint32_t GetAdditionalLatency() { return 0; }
  uint32_t GetLatency() override { return GetInfo()[4] + GetAdditionalLatency(); }

  InfoBlockV5 mInfo5{};
};

// The counts a processor describes itself with.
struct ProcessorLayout {
  uint32_t mNbOutputChannels;
  uint32_t mNbInputChannels;
  uint32_t mNbAuxOutputChannels;
  uint32_t mBlockSize;
  uint32_t mNbAuxInputChannels;
  uint32_t mNbMidiInputPorts;
  uint32_t mNbMidiOutputPorts;
};

class NORVANE_PROCESSOR_API IProcessor_V6 : public IProcessor_V5 {
public:
  // Takes ownership of the record, fills it and the legacy blocks with the layout.
  IProcessor_V6(Info_V6* info, const ProcessorLayout& layout);
  ~IProcessor_V6() override;
  IProcessor_V6(const IProcessor_V6&) = delete;
  IProcessor_V6& operator=(const IProcessor_V6&) = delete;

  const uint32_t* GetInfo() override { return &mInfo->mParameterNumber; }
  bool ProcessV1(void*) override { return false; }
  bool Initialize(IProcessorHandler* handler, void* hostContext, uint32_t idBase) override;
  bool Terminate() override { return OnTerminate(); }
  uint32_t GetInfoVersion() override { return mInfo->mVersion; }

  virtual bool ProcessV6(void* record) = 0;
  virtual void Reserved32() {}
  virtual void Reserved33() {}
  virtual const Info_V6* GetInfoForVersion(int32_t) { return mInfo; }

  Info_V6* mInfo;
};

class NORVANE_PROCESSOR_API IProcessor_V7 : public IProcessor_V6 {
public:
  using IProcessor_V6::IProcessor_V6;
  virtual bool HasActivity() { return false; }
  virtual void ServiceResources() {}
};

class NORVANE_PROCESSOR_API IProcessor_V8 : public IProcessor_V7 {
public:
  using IProcessor_V7::IProcessor_V7;
  virtual bool Process(NorvaneProcessData* data) = 0;
};

class NORVANE_PROCESSOR_API IProcessor_V9 : public IProcessor_V8 {
public:
  using IProcessor_V8::IProcessor_V8;
  virtual const Info_V6* GetInfoRecord() = 0;
};

} // namespace Norvane

extern "C" NORVANE_PROCESSOR_API Norvane::IProcessorFactory* GetProcessorFactory();
