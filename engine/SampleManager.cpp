#include "engine/SampleManager.h"

#include "basictools/Log.h"
#include "sndfile_wrapper/SndfileLibrary.h"

#include <utf8.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace Norvane::engine {
namespace {

constexpr const char* kCategory = "audio_engine";
// Stereo files are read through a stack buffer of this many frames.
constexpr sf_count_t kChunkFrames = 512;

void LogRefusal(const char* reason, const std::string& path) {
  CLog::Log(kCategory, LogError, "Sample file refused (", reason, "): ", path);
}

} // namespace

template <class Sample, uint32_t SlotCount, int Reserved>
SampleManager<Sample, SlotCount, Reserved>::SampleManager() {
  for (uint32_t slot = 0; slot < SlotCount; ++slot) {
    mLoadedPath[slot].reserve(kMaxPathBytes);
    mRequestedPath[slot].reserve(kMaxPathBytes);
    mInFlightPath[slot].reserve(kMaxPathBytes);
  }
  mChangedSlots.reserve(SlotCount);
  mReleased.reserve(2 * SlotCount);
  mResources.StartWorker();
}

template <class Sample, uint32_t SlotCount, int Reserved>
SampleManager<Sample, SlotCount, Reserved>::~SampleManager() {
  // The worker may be inside LoadSample: it must be gone before any member is.
  mResources.Stop();
}

// ---------------------------------------------------------------------------------------------
// Processing thread

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::SetSamplePath(uint32_t slot, std::string_view path) {
  if (slot >= SlotCount || path.size() > kMaxPathBytes || mRequestedPath[slot] == path)
    return;
  mRequestedPath[slot].assign(path.data(), path.size());
  ++mRequestSerial[slot];
  // Whatever this slot does next, the slots that waited for its previous request will not get
  // it from this slot any more.
  HandOverWaiters(slot);

  if (!path.empty()) {
    auto waitOn = [&](uint32_t loader) {
      ClearPending(slot);
      mAlias[slot] = static_cast<int32_t>(loader + 1);
      mOutstanding[slot] = true;
    };
    for (uint32_t i = 0; i < SlotCount; ++i) {
      if (i == slot || mRequestedPath[i] != path)
        continue;
      if (IsPending(i)) {
        waitOn(i);
        return;
      }
      if (mAlias[i] > 0) {
        const auto loader = static_cast<uint32_t>(mAlias[i] - 1);
        if (IsPending(loader) || mLoadState[loader].load(std::memory_order_acquire) == 1) {
          waitOn(loader);
          return;
        }
        continue; // that load failed
      }
      if (mLoadedPath[i] != path)
        continue;
      if (!mOutstanding[i]) {
        // Loaded: share it at once.
        ClearPending(slot);
        InstallSample(slot, mCurrent[i]);
        mLoadedPath[slot] = mLoadedPath[i];
        mAlias[slot] = 0;
        mOutstanding[slot] = false;
        return;
      }
      if (mLoadState[i].load(std::memory_order_acquire) == 1) {
        waitOn(i);
        return;
      }
      // Slot i's load of this path failed: load it again rather than wait for nothing.
    }
  }

  mDispatchNeeded = true;
  SetPending(slot);
  mAlias[slot] = 0;
  mOutstanding[slot] = true;
}

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::HandOverWaiters(uint32_t slot) {
  int32_t first = -1;
  for (uint32_t i = 0; i < SlotCount; ++i) {
    if (mAlias[i] != static_cast<int32_t>(slot + 1))
      continue;
    if (first < 0) {
      first = static_cast<int32_t>(i);
      mAlias[i] = 0;
      SetPending(i);
      mOutstanding[i] = true;
      mDispatchNeeded = true;
    } else {
      mAlias[i] = first + 1;
    }
  }
}

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::RunCompletions() {
  mResources.RunCompletions();
}

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::DispatchRequests() {
  // The sampler holds the replacements by now; the registry still owns every sample let go
  // here, so none is freed on this thread.
  mReleased.clear();
  if (!mDispatchNeeded)
    return;
  mDispatchNeeded = false;

  for (uint32_t slot = 0; slot < SlotCount; ++slot) {
    if (!IsPending(slot))
      continue;
    if (mLoadState[slot].load(std::memory_order_acquire) == 1) {
      mDispatchNeeded = true; // retried once the running load ends
      continue;
    }
    if (mRequestedPath[slot].empty()) {
      mLoadedPath[slot].clear();
      InstallSample(slot, nullptr);
      ClearPending(slot);
      mAlias[slot] = 0;
      mOutstanding[slot] = false;
      continue;
    }
    mLoadedPath[slot] = mRequestedPath[slot];
    mInFlightPath[slot] = mRequestedPath[slot];
    mInFlightSerial[slot] = mRequestSerial[slot];
    // Raised before the job is visible, so that a fast failure on the worker cannot be
    // overwritten by it.
    mLoadState[slot].store(1, std::memory_order_release);
    const bool queued = mResources.PushRequest([this, slot](bool cancelled) {
      if (!cancelled)
        LoadSample(slot, mInFlightPath[slot]);
    });
    if (!queued) {
      mLoadState[slot].store(0, std::memory_order_release);
      mDispatchNeeded = true;
      break;
    }
    ClearPending(slot);
    mAlias[slot] = 0;
  }
}

template <class Sample, uint32_t SlotCount, int Reserved>
bool SampleManager<Sample, SlotCount, Reserved>::IsBusy() const {
  if (mPendingMask != 0)
    return true;
  for (const auto& state : mLoadState)
    if (state.load(std::memory_order_acquire) == 1)
      return true;
  return false;
}

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::OnSampleLoaded(uint32_t slot, uint32_t request,
                                                                const SampleRef& sample) {
  if (slot >= SlotCount || !sample)
    return;
  mLoadState[slot].store(0, std::memory_order_release);
  // A slot whose path changed since the dispatch does not take the old file's sample.
  if (request == mRequestSerial[slot]) {
    InstallSample(slot, sample);
    mOutstanding[slot] = false;
  }
  const std::string& path = mInFlightPath[slot];
  for (uint32_t i = 0; i < SlotCount; ++i) {
    if (i == slot || mAlias[i] != static_cast<int32_t>(slot + 1) || mRequestedPath[i] != path)
      continue;
    mLoadedPath[i] = path;
    InstallSample(i, sample);
    mAlias[i] = 0;
    mOutstanding[i] = false;
  }
}

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::InstallSample(uint32_t slot, const SampleRef& sample) {
  if (mCurrent[slot] && std::find(mReleased.begin(), mReleased.end(), mCurrent[slot]) == mReleased.end())
    mReleased.push_back(std::move(mCurrent[slot]));
  mCurrent[slot] = sample;
  if (std::find(mChangedSlots.begin(), mChangedSlots.end(), slot) == mChangedSlots.end())
    mChangedSlots.push_back(slot);
}

// ---------------------------------------------------------------------------------------------
// Worker thread

template <class Sample, uint32_t SlotCount, int Reserved>
void SampleManager<Sample, SlotCount, Reserved>::LoadSample(uint32_t slot, const std::string& path) {
  if (slot >= SlotCount)
    return;
  bool posted = false;
  std::string file;
  try {
    // The in-flight path is read here only: the processing thread may rewrite it once the load
    // state is back to 0.
    file = path;
    posted = ReadAndPost(slot, file);
  } catch (const std::exception& error) {
    CLog::Log(kCategory, LogError, "Sample load failed (", error.what(), "): ", file);
  } catch (...) {
    CLog::Log(kCategory, LogError, "Sample load failed: ", file);
  }
  if (!posted)
    mLoadState[slot].store(0, std::memory_order_release);
  try {
    mReader.close();
  } catch (...) {
    // Closing only reaches the library when a file is open, so the library is there.
  }
}

template <class Sample, uint32_t SlotCount, int Reserved>
bool SampleManager<Sample, SlotCount, Reserved>::ReadAndPost(uint32_t slot, const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    LogRefusal("the path holds a NUL byte", path);
    return false;
  }
  if (!utf8::is_valid(path.begin(), path.end())) {
    CLog::Log(kCategory, LogError, "Sample file refused (the path is not valid UTF-8)");
    return false;
  }
  // A relative path would depend on the host's current folder.
  if (path.empty() || path.front() != '/') {
    LogRefusal("not an absolute path", path);
    return false;
  }
  if (!mReader.open(path.c_str()))
    return false;

  const SF_INFO info = mReader.GetInfo();
  if (info.frames < 1) {
    LogRefusal("no frames", path);
    return false;
  }
  if (info.samplerate <= 0) {
    LogRefusal("invalid sample rate", path);
    return false;
  }
  if (info.channels != 1 && info.channels != 2) {
    LogRefusal("only mono and stereo files are played", path);
    return false;
  }
  const auto frames = static_cast<uint64_t>(info.frames);
  const auto channels = static_cast<uint64_t>(info.channels);
  if (frames > mMaxSampleValues.load() / channels) {
    LogRefusal("too large", path);
    return false;
  }

  dsp::AlignedFloatBuffer channel0;
  dsp::AlignedFloatBuffer channel1;
  SF_INSTRUMENT instrument;
  std::memset(&instrument, 0, sizeof(instrument));
  channel0.Resize(frames);
  if (channels == 1) {
    mReader.readf_float(channel0.Data(), info.frames);
  } else {
    channel1.Resize(frames);
    float interleaved[2 * kChunkFrames];
    uint64_t position = 0;
    while (position < frames) {
      const auto wanted = static_cast<sf_count_t>(std::min<uint64_t>(kChunkFrames, frames - position));
      const sf_count_t read = mReader.readf_float(interleaved, wanted);
      if (read <= 0)
        break;
      for (sf_count_t frame = 0; frame < read; ++frame) {
        channel0[position + frame] = interleaved[2 * frame];
        channel1[position + frame] = interleaved[2 * frame + 1];
      }
      position += static_cast<uint64_t>(read);
    }
  }

  SndfileLibrary& library = SndfileLibrary::Get();
  if (library.mCommand)
    library.mCommand(mReader.GetHandle(), SFC_GET_INSTRUMENT, &instrument, static_cast<int>(sizeof(instrument)));

  const auto rate = static_cast<float>(info.samplerate);
  const float milliseconds = (999.99994f / rate) * static_cast<float>(channel0.Size());
  if (milliseconds < 1.0f) {
    LogRefusal("shorter than 1 ms", path);
    return false;
  }

  SampleRef sample = channels == 1 ? CreateMonoSample(channel0, rate, instrument)
                                   : CreateStereoSample(channel0, channel1, rate, instrument);
  while (!PostLoaded(slot, sample)) {
    // Nobody drains the completions of a stopped manager.
    if (mResources.IsStopping())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class Sample, uint32_t SlotCount, int Reserved>
typename SampleManager<Sample, SlotCount, Reserved>::SampleRef
SampleManager<Sample, SlotCount, Reserved>::CreateMonoSample(dsp::AlignedFloatBuffer& channel0, float rate,
                                                             const SF_INSTRUMENT& instrument) {
  SampleRef sample = std::make_shared<Sample>(std::move(channel0), rate, instrument);
  mResources.Register(sample);
  return sample;
}

template <class Sample, uint32_t SlotCount, int Reserved>
typename SampleManager<Sample, SlotCount, Reserved>::SampleRef
SampleManager<Sample, SlotCount, Reserved>::CreateStereoSample(dsp::AlignedFloatBuffer& channel0,
                                                               dsp::AlignedFloatBuffer& channel1, float rate,
                                                               const SF_INSTRUMENT& instrument) {
  SampleRef sample = std::make_shared<Sample>(std::move(channel0), std::move(channel1), rate, instrument);
  mResources.Register(sample);
  return sample;
}

template <class Sample, uint32_t SlotCount, int Reserved>
bool SampleManager<Sample, SlotCount, Reserved>::PostLoaded(uint32_t slot, SampleRef sample) {
  if (slot >= SlotCount)
    return true;
  // Written at dispatch before this load was queued, not again before its completion has run.
  const uint32_t request = mInFlightSerial[slot];
  return mResources.PushCompletion([this, slot, request, sample = std::move(sample)](bool cancelled) {
    if (!cancelled)
      OnSampleLoaded(slot, request, sample);
  });
}

template class SampleManager<dsp::SampleData, 12, 0>;

} // namespace Norvane::engine
