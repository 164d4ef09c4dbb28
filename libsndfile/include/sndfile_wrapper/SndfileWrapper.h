#pragma once

// Reads one sound file at a time through the run-time binding: opens it, reports its format
// record and reads frames as 32-bit floats. Used by one thread at a time; not copyable.

#include <sndfile.h>

#include <functional>
#include <string>

namespace Norvane {

class SndfileWrapper {
public:
  // Opens a file descriptor for reading: (descriptor, mode, format record, close descriptor);
  // the shape of "sf_open_fd".
  using Opener = std::function<SNDFILE*(int, int, SF_INFO*, int)>;

  SndfileWrapper() = default;
  ~SndfileWrapper();
  SndfileWrapper(const SndfileWrapper&) = delete;
  SndfileWrapper& operator=(const SndfileWrapper&) = delete;

  // Closes the current file, then opens `path` (UTF-8) for reading. An empty path returns true
  // with nothing open. Only a regular file is read (a FIFO, device or directory is refused
  // without blocking). A failure logs one "libsndfile error: " line on "audio_engine" and
  // returns false with the wrapper closed. Throws when the library cannot be loaded.
  bool open(const char* path);
  // open's body with the opener given (a copy of the bound "sf_open_fd"), released on return.
  bool open_impl(const char* path, Opener opener);
  // Closes the open file, if any; a closed wrapper does not touch the library.
  void close();
  // Reads up to `frames` interleaved frames; 0 when nothing is open.
  sf_count_t readf_float(float* destination, sf_count_t frames);
  // The library's text for the last error (of a failed open in particular).
  std::string strerror() const;

  bool IsOpen() const { return mHandle != nullptr; }
  SNDFILE* GetHandle() const { return mHandle; }
  // Frame count, sample rate, channel count...; zeroed before every open.
  const SF_INFO& GetInfo() const { return mInfo; }

private:
  SNDFILE* mHandle = nullptr;
  SF_INFO mInfo{};
  int mDescriptor = -1;
};

} // namespace Norvane
