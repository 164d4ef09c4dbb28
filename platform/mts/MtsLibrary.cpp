#include "platform/mts/MtsLibrary.h"

#include "platform/os/DynamicLoader.h"
#include "platform/os/KnownFolders.h"

#include <sys/stat.h>

namespace Norvane::Platform::Mts {

struct Binding::Library {
  void* handle = nullptr;
  ~Library() { CloseLibrary(handle); }
};

Binding::Binding() = default;
Binding::~Binding() = default;
Binding::Binding(Binding&&) noexcept = default;
Binding& Binding::operator=(Binding&&) noexcept = default;

bool Binding::IsLoaded() const { return mLibrary && mLibrary->handle; }

namespace {

template <typename Fn>
void BindSymbol(void* handle, const char* name, Fn& target) {
  target = reinterpret_cast<Fn>(FindSymbol(handle, name));
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

Binding Bind(const std::vector<std::string>& folders) {
  Binding binding;
  try {
    for (const auto& folder : folders) {
      if (folder.empty() || folder.front() != '/')
        continue;
      const std::string path = folder + "/libMTS.so";
      if (!IsFile(path))
        continue;
      std::string error;
      void* handle = OpenLibrary(path, error);
      if (!handle)
        return binding;
      binding.mLibrary = std::make_unique<Binding::Library>();
      binding.mLibrary->handle = handle;
      BindSymbol(handle, "MTS_RegisterClient", binding.mRegisterClient);
      BindSymbol(handle, "MTS_DeregisterClient", binding.mDeregisterClient);
      BindSymbol(handle, "MTS_HasMaster", binding.mHasMaster);
      BindSymbol(handle, "MTS_ShouldFilterNote", binding.mShouldFilterNote);
      BindSymbol(handle, "MTS_ShouldFilterNoteMultiChannel", binding.mShouldFilterNoteMultiChannel);
      BindSymbol(handle, "MTS_GetTuningTable", binding.mGetTuningTable);
      BindSymbol(handle, "MTS_GetMultiChannelTuningTable", binding.mGetMultiChannelTuningTable);
      BindSymbol(handle, "MTS_UseMultiChannelTuning", binding.mUseMultiChannelTuning);
      BindSymbol(handle, "MTS_GetScaleName", binding.mGetScaleName);
      if (binding.mGetTuningTable)
        binding.mTuningTable = binding.mGetTuningTable();
      for (int channel = 0; channel < kChannels; ++channel)
        binding.mChannelTables[channel] =
            binding.mGetMultiChannelTuningTable ? binding.mGetMultiChannelTuningTable(static_cast<char>(channel))
                                                : nullptr;
      return binding;
    }
  } catch (...) {
    // Runs while the DSP library loads: nothing may escape into the host. Stay in equal temperament.
    return Binding();
  }
  return binding;
}

const Binding& Global() {
  static const Binding binding = Bind(CommonProgramFilesFolders());
  return binding;
}

} // namespace Norvane::Platform::Mts
