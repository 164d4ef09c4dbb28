#pragma once

// The samples of the modulator's slots. A path set for a slot on the processing thread becomes
// a load job for the "Resource worker", which reads the file and posts the sample back; the
// processing thread installs it at the start of a later block. Slots naming one file share one
// sample. The processing thread never opens a file, blocks, allocates or frees a sample: the
// worker's registry holds a reference to every sample until it is the only owner, and frees it
// there.
//
// Threads: SetSamplePath, RunCompletions, DispatchRequests, IsBusy, GetSample and the
// changed-slot list belong to the processing thread (never called concurrently); LoadSample,
// CreateMonoSample, CreateStereoSample and PostLoaded run on the worker.

#include "dsp/ResourceManager.h"
#include "dsp/SampleData.h"
#include "sndfile_wrapper/SndfileWrapper.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::engine {

// Sample: the record type; SlotCount: slots (at most 32); Reserved: 0.
template <class Sample, uint32_t SlotCount, int Reserved>
class SampleManager {
  static_assert(SlotCount >= 1 && SlotCount <= 32, "the pending mask holds one bit per slot");

public:
  using SampleRef = std::shared_ptr<const Sample>;
  using Resources = dsp::ResourceManager<64, 12>;

  // Longest path recorded without allocating; longer ones are refused.
  static constexpr size_t kMaxPathBytes = 256;
  // Largest frames x channels loaded (512 MiB of floats); a file claiming more is refused before
  // any buffer is sized.
  static constexpr uint64_t kDefaultMaxSampleValues = uint64_t{1} << 27;

  // Starts the worker; throws std::system_error when it cannot start.
  SampleManager();
  virtual ~SampleManager();
  SampleManager(const SampleManager&) = delete;
  SampleManager& operator=(const SampleManager&) = delete;

  // Processing thread --------------------------------------------------------------------------

  // Records the path of a slot; an empty path clears the slot at the next dispatch. Slots past
  // the last and paths over kMaxPathBytes are ignored.
  void SetSamplePath(uint32_t slot, std::string_view path);
  // Installs the samples that the worker has loaded.
  void RunCompletions();
  // Lets go of the samples given up since the last dispatch and queues the pending loads.
  void DispatchRequests();
  // True while a request awaits dispatch or a load is queued or running.
  bool IsBusy() const;

  // The sample a slot plays; null when empty.
  const Sample* GetSample(uint32_t slot) const { return slot < SlotCount ? mCurrent[slot].get() : nullptr; }
  // Slots whose sample changed, each once; the modulator reads the list and empties it.
  std::vector<uint32_t>& GetChangedSlots() { return mChangedSlots; }
  bool IsLoading(uint32_t slot) const { return slot < SlotCount && mLoadState[slot].load() == 1; }
  // The path of the sample the slot holds; empty while it holds none or waits for a newer one.
  std::string_view GetHeldPath(uint32_t slot) const {
    return slot < SlotCount && mCurrent[slot] && !mOutstanding[slot] ? std::string_view(mLoadedPath[slot])
                                                                       : std::string_view();
  }

  // Any thread ---------------------------------------------------------------------------------

  // Stops the worker (a second call returns at once); queued requests then never run.
  void Stop() { mResources.Stop(); }
  Resources& GetResourceManager() { return mResources; }
  // Lowers or raises the size cap of later loads (tests).
  void SetMaxSampleValues(uint64_t values) { mMaxSampleValues.store(values); }

  // Worker thread ------------------------------------------------------------------------------

  // Reads the file and posts the sample to the slot; any failure leaves the slot's sample as it
  // was and its load state at 0.
  virtual void LoadSample(uint32_t slot, const std::string& path);
  SampleRef CreateMonoSample(dsp::AlignedFloatBuffer& channel0, float rate, const SF_INSTRUMENT& instrument);
  SampleRef CreateStereoSample(dsp::AlignedFloatBuffer& channel0, dsp::AlignedFloatBuffer& channel1, float rate,
                               const SF_INSTRUMENT& instrument);
  // Pushes a completion job; false when the completion queue is full.
  bool PostLoaded(uint32_t slot, SampleRef sample);

private:
  bool ReadAndPost(uint32_t slot, const std::string& path);
  void OnSampleLoaded(uint32_t slot, uint32_t request, const SampleRef& sample);
  void InstallSample(uint32_t slot, const SampleRef& sample);
  void HandOverWaiters(uint32_t slot);
  bool IsPending(uint32_t slot) const { return (mPendingMask >> slot) & 1u; }
  void SetPending(uint32_t slot) { mPendingMask |= 1u << slot; }
  void ClearPending(uint32_t slot) { mPendingMask &= ~(1u << slot); }

  std::array<SampleRef, SlotCount> mCurrent;
  // The path whose load was last queued for the slot, or whose sample it shares.
  std::array<std::string, SlotCount> mLoadedPath;
  std::vector<uint32_t> mChangedSlots;
  // Samples that slots gave up, each once, alive until the next dispatch (the sampler may still
  // read them): at most the samples held at the last dispatch plus those completed since.
  std::vector<SampleRef> mReleased;
  std::array<std::string, SlotCount> mRequestedPath;
  uint32_t mPendingMask = 0;
  bool mDispatchNeeded = false;
  // 0, or 1 + the slot whose load this slot waits to share.
  std::array<int32_t, SlotCount> mAlias{};
  // Counts the path changes of each slot: a completion is installed only for the request it
  // answers.
  std::array<uint32_t, SlotCount> mRequestSerial{};
  // The path and request of the slot's queued or running load: written at dispatch while the
  // load state is 0, read by the worker while it is 1.
  std::array<std::string, SlotCount> mInFlightPath;
  std::array<uint32_t, SlotCount> mInFlightSerial{};
  SndfileWrapper mReader; // worker only
  std::atomic<uint64_t> mMaxSampleValues{kDefaultMaxSampleValues};
  Resources mResources;
  // 1 while a load job of the slot is queued or running.
  std::array<std::atomic<int32_t>, SlotCount> mLoadState{};
  // The slot's current request has not yet been installed.
  std::array<bool, SlotCount> mOutstanding{};
};

extern template class SampleManager<dsp::SampleData, 12, 0>;

} // namespace Norvane::engine
