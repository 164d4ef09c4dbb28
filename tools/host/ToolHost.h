#pragma once

// The small host our command-line tools, host tests and benchmarks share: one processor of a
// DSP library driven block by block as a plug-in host drives it (events, parameter writes,
// process), with the engine's own block size and denormals flushed per block.

#include "processorsdk/IProcessor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Norvane::Tools {

class ToolHost : public IProcessorHandler {
public:
  static constexpr uint32_t kMaxQueued = 1024;
  static constexpr uint32_t kNbOutputs = 2;

  // Creates and initialises a processor of the factory; throws std::runtime_error when the
  // factory refuses, the processor is not of generation 9 or its initialisation fails.
  explicit ToolHost(IProcessorFactory& factory);
  ~ToolHost() override;
  ToolHost(const ToolHost&) = delete;
  ToolHost& operator=(const ToolHost&) = delete;

  // Asks the engine block for the rate, writes it back into the description and sets up
  // processing. False when the processor refuses.
  bool SetUp(float sampleRate);
  uint32_t GetBlockSize() const { return mBlockSize; }
  float GetSampleRate() const { return mSampleRate; }

  // Parameter names as the processor announces them.
  std::optional<uint32_t> FindParameter(std::string_view name) const;
  uint32_t GetParameterCount() const { return mParameterCount; }
  IProcessor_V9& Processor() { return *mProcessor; }

  // Queued for the start of the next block; false (and dropped) when the queue is full.
  bool QueueParameter(uint32_t id, float value);
  bool QueueMidi(uint8_t status, uint8_t data1, uint8_t data2);

  // One engine block of GetBlockSize() frames. `sideChain` holds nbSideChain channels (0 to 2),
  // the two outputs receive the main outputs. Allocates nothing.
  bool ProcessBlock(const float* const* sideChain, uint32_t nbSideChain, float* left, float* right);
  // The data packets the last block queued (valid until the next call into the processor).
  const OutputDataPacket* TakeDataPackets(int32_t& count);

  void Log(const char* text, int32_t level) override;
  void DumpData(const void*, uint64_t) override {}
  const std::vector<std::string>& LoggedErrors() const { return mErrors; }
  // Blocks rendered offline (a bounce) rather than live.
  void SetOffline(bool offline) { mOffline = offline; }

private:
  struct Midi {
    uint8_t mStatus, mData1, mData2;
  };

  IProcessor_V9* mProcessor = nullptr;
  uint32_t mParameterCount = 0;
  std::unordered_map<std::string, uint32_t> mNameToId;
  float mSampleRate = 0.f;
  uint32_t mBlockSize = 0;
  std::vector<float> mZeros;
  std::vector<float> mAuxOut;
  std::array<float*, 4> mAuxOutPtrs{};
  std::array<ProcessorParamChange, kMaxQueued> mParams{};
  uint32_t mNbParams = 0;
  std::array<Midi, kMaxQueued> mMidi{};
  uint32_t mNbMidi = 0;
  std::vector<std::string> mErrors;
  bool mOffline = false;
};

} // namespace Norvane::Tools
