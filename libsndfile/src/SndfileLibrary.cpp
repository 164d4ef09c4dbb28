#include "sndfile_wrapper/SndfileLibrary.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

namespace Norvane {
namespace {

std::mutex& SystemNameMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& SystemName() {
  static std::string name = SndfileLibrary::kDefaultSystemLibrary;
  return name;
}

template <class R, class... Args>
void BindEntry(const DynamicLibrary& library, const char* name, std::function<R(Args...)>& target) {
  if (void* symbol = library.GetSymbol(name))
    target = reinterpret_cast<R (*)(Args...)>(symbol);
}

} // namespace

SndfileLibrary& SndfileLibrary::Get() {
  static SndfileLibrary library;
  return library;
}

void SndfileLibrary::SetSystemLibraryName(const std::string& soname) {
  std::lock_guard<std::mutex> lock(SystemNameMutex());
  SystemName() = soname;
}

std::string SndfileLibrary::GetSystemLibraryName() {
  std::lock_guard<std::mutex> lock(SystemNameMutex());
  return SystemName();
}

SndfileLibrary::SndfileLibrary() {
  const std::string fileName = std::string(kLibraryName) + ".so";
  std::string sharedPath;
  std::string sharedError;
  std::string lookupError;
  try {
    sharedPath = Resources::GetInstance()->FindSharedLibraryFolder(kLibraryName) + "/" + fileName;
  } catch (const std::exception& error) {
    lookupError = error.what();
  }
  if (!sharedPath.empty()) {
    if (mLibrary.LoadLib(sharedPath.c_str(), true)) {
      mLoadedFrom = sharedPath;
      BindEntryPoints();
      return;
    }
    sharedError = mLibrary.mError;
  }

  // The system's packaged library, by soname only: the loader's search path, never the current
  // folder.
  const std::string soname = GetSystemLibraryName();
  if (!soname.empty()) {
    dlerror();
    if (void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (!sharedPath.empty())
        CLog::Log("audio_engine", LogWarning, "libsndfile: unable to load ", sharedPath, ": ", sharedError, "; using ",
                  soname);
      mLibrary.mHandle = handle;
      mLoadedFrom = soname;
      BindEntryPoints();
      return;
    }
    const char* text = dlerror();
    if (sharedPath.empty())
      throw std::runtime_error("ERROR : unable to load libsndfile at " + soname + ": " +
                               (text ? text : "dlopen failed"));
  }
  if (!sharedPath.empty())
    throw std::runtime_error("ERROR : unable to load libsndfile at " + sharedPath + ": " + sharedError);
  throw std::runtime_error(lookupError);
}

SndfileLibrary::~SndfileLibrary() { mLibrary.Free(); }

void SndfileLibrary::BindEntryPoints() {
  BindEntry(mLibrary, "sf_open", mOpen);
  BindEntry(mLibrary, "sf_wchar_open", mWcharOpen);
  BindEntry(mLibrary, "sf_close", mClose);
  BindEntry(mLibrary, "sf_readf_float", mReadfFloat);
  BindEntry(mLibrary, "sf_seek", mSeek);
  BindEntry(mLibrary, "sf_strerror", mStrerror);
  BindEntry(mLibrary, "sf_write_sync", mWriteSync);
  BindEntry(mLibrary, "sf_writef_float", mWritefFloat);
  BindEntry(mLibrary, "sf_get_chunk_iterator", mGetChunkIterator);
  BindEntry(mLibrary, "sf_get_chunk_size", mGetChunkSize);
  BindEntry(mLibrary, "sf_get_chunk_data", mGetChunkData);
  BindEntry(mLibrary, "sf_open_virtual", mOpenVirtual);
  BindEntry(mLibrary, "sf_command", mCommand);
  BindEntry(mLibrary, "sf_readf_short", mReadfShort);
  BindEntry(mLibrary, "sf_open_fd", mOpenFd);
}

} // namespace Norvane
