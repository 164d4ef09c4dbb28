#include "sndfile_wrapper/SndfileWrapper.h"

#include "basictools/Log.h"
#include "sndfile_wrapper/SndfileLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Norvane {
namespace {

constexpr const char* kCategory = "audio_engine";

// The failed-open line names the wrapper's header as its source file, where the reader's
// interface lives, not this translation unit.
constexpr const char* kWrapperHeader = "sndfile_wrapper/SndfileWrapper.h";

void LogOpenError(int line, const char* text) {
  CLog::Log(kCategory, LogError, SourcePlace{kWrapperHeader, line, "Norvane::SndfileWrapper::open_impl"},
            "libsndfile error: ", text ? text : "");
}

// Closes a descriptor unless it was handed on.
class DescriptorGuard {
public:
  explicit DescriptorGuard(int descriptor) : mDescriptor(descriptor) {}
  ~DescriptorGuard() {
    if (mDescriptor >= 0)
      ::close(mDescriptor);
  }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  int Get() const { return mDescriptor; }
  int Release() {
    const int descriptor = mDescriptor;
    mDescriptor = -1;
    return descriptor;
  }

private:
  int mDescriptor;
};

} // namespace

SndfileWrapper::~SndfileWrapper() {
  try {
    close();
  } catch (...) {
    // Nothing is open unless the library loaded; a destructor must not throw regardless.
  }
}

bool SndfileWrapper::open(const char* path) { return open_impl(path, SndfileLibrary::Get().mOpenFd); }

bool SndfileWrapper::open_impl(const char* path, Opener opener) {
  close();
  if (path == nullptr || path[0] == 0)
    return true;

  mInfo = SF_INFO{};
  // Paths come from presets, host state and the editor: a FIFO or device would block the
  // reading thread for ever, so only a regular file is handed to the library, and the library
  // reads that very file through its descriptor.
  DescriptorGuard descriptor(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (descriptor.Get() < 0) {
    const std::string text = std::generic_category().message(errno);
    LogOpenError(__LINE__, text.c_str());
    return false;
  }
  struct stat status {};
  if (fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    LogOpenError(__LINE__, "not a regular file");
    return false;
  }

  // The library leaves the descriptor to us (closed after sf_close), on success and failure alike.
  mHandle = opener(descriptor.Get(), SFM_READ, &mInfo, SF_FALSE);
  if (mHandle == nullptr) {
    LogOpenError(__LINE__, SndfileLibrary::Get().mStrerror(nullptr));
    return false;
  }
  mDescriptor = descriptor.Release();
  CLog::Log(kCategory, LogNotice, "libsndfile: Opened sample file ", path);
  return true;
}

void SndfileWrapper::close() {
  if (mHandle != nullptr) {
    SNDFILE* handle = mHandle;
    mHandle = nullptr;
    if (SndfileLibrary::Get().mClose(handle) != 0)
      CLog::Log(kCategory, LogError, "libsndfile: error while closing sample file");
  }
  if (mDescriptor >= 0) {
    ::close(mDescriptor);
    mDescriptor = -1;
  }
}

sf_count_t SndfileWrapper::readf_float(float* destination, sf_count_t frames) {
  if (mHandle == nullptr || destination == nullptr || frames <= 0)
    return 0;
  return SndfileLibrary::Get().mReadfFloat(mHandle, destination, frames);
}

std::string SndfileWrapper::strerror() const {
  const char* text = SndfileLibrary::Get().mStrerror(nullptr);
  return text ? text : "";
}

} // namespace Norvane
