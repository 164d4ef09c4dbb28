#pragma once

// Run-time binding of libsndfile. The library is not linked: it is looked up as
// "x86_64-linux/libsndfile-2.so" under the shared-folder candidates, then as the system's packaged
// library by soname, and loaded on first use. Entry points that the library does not export stay
// empty; calling one raises std::bad_function_call.

#include <sndfile.h>

#include <functional>
#include <string>

#include "basictools/DynamicLibrary.h"

namespace Norvane {

static_assert(sizeof(SF_INSTRUMENT) == 272, "the instrument record is carried as libsndfile's 272 bytes");

class SndfileLibrary {
public:
  static constexpr const char* kLibraryName = "libsndfile-2";
  static constexpr const char* kDefaultSystemLibrary = "libsndfile.so.1";

  // The process-wide binding, loaded on the first call under thread-safe static initialisation.
  // Throws std::runtime_error "ERROR : unable to load libsndfile at <path>: <dlerror text>" when
  // no candidate loads, or the folder lookup's own error when the system fallback is off and no
  // shared folder holds the library. A failed load is retried by the next call.
  static SndfileLibrary& Get();

  // The soname of the system fallback; empty turns the fallback off. Takes effect at the next
  // load attempt (tests: before the first Get()).
  static void SetSystemLibraryName(const std::string& soname);
  static std::string GetSystemLibraryName();

  SndfileLibrary(const SndfileLibrary&) = delete;
  SndfileLibrary& operator=(const SndfileLibrary&) = delete;

  // Where the library was loaded from: an absolute path, or the soname of the system library.
  const std::string& GetLoadedFrom() const { return mLoadedFrom; }

  // Bound in this order; read-only once loaded, callable from any thread.
  std::function<SNDFILE*(const char*, int, SF_INFO*)> mOpen;                           // "sf_open"
  std::function<SNDFILE*(const wchar_t*, int, SF_INFO*)> mWcharOpen;                   // "sf_wchar_open" (Windows only)
  std::function<int(SNDFILE*)> mClose;                                                 // "sf_close"
  std::function<sf_count_t(SNDFILE*, float*, sf_count_t)> mReadfFloat;                 // "sf_readf_float"
  std::function<sf_count_t(SNDFILE*, sf_count_t, int)> mSeek;                          // "sf_seek"
  std::function<const char*(SNDFILE*)> mStrerror;                                      // "sf_strerror"
  std::function<void(SNDFILE*)> mWriteSync;                                            // "sf_write_sync"
  std::function<sf_count_t(SNDFILE*, const float*, sf_count_t)> mWritefFloat;          // "sf_writef_float"
  std::function<SF_CHUNK_ITERATOR*(SNDFILE*, const SF_CHUNK_INFO*)> mGetChunkIterator; // "sf_get_chunk_iterator"
  std::function<int(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*)> mGetChunkSize;          // "sf_get_chunk_size"
  std::function<int(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*)> mGetChunkData;          // "sf_get_chunk_data"
  std::function<SNDFILE*(SF_VIRTUAL_IO*, int, SF_INFO*, void*)> mOpenVirtual;          // "sf_open_virtual"
  std::function<int(SNDFILE*, int, void*, int)> mCommand;                              // "sf_command"
  std::function<sf_count_t(SNDFILE*, short*, sf_count_t)> mReadfShort;                 // "sf_readf_short"
  // Reading goes through the descriptor of a file already checked to be a regular file.
  std::function<SNDFILE*(int, int, SF_INFO*, int)> mOpenFd; // "sf_open_fd"

private:
  SndfileLibrary();
  ~SndfileLibrary();

  void BindEntryPoints();

  DynamicLibrary mLibrary;
  std::string mLoadedFrom;
};

} // namespace Norvane
