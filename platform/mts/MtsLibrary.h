#pragma once

// Binding of the MTS-ESP microtuning client library (libMTS.so). The library is optional: every
// entry point and table stays null when it, or a function of it, is missing.

#include <memory>
#include <string>
#include <vector>

namespace Norvane::Platform::Mts {

using RegisterClientFn = void (*)();
using DeregisterClientFn = void (*)();
using HasMasterFn = bool (*)();
using ShouldFilterNoteFn = bool (*)(char note, char channel);
using ShouldFilterNoteMultiChannelFn = bool (*)(char note, char channel);
using GetTuningTableFn = const double* (*)();
using GetMultiChannelTuningTableFn = const double* (*)(char channel);
using UseMultiChannelTuningFn = bool (*)(char channel);
using GetScaleNameFn = const char* (*)();

constexpr int kChannels = 16;

struct Binding {
  Binding();
  ~Binding();
  Binding(Binding&&) noexcept;
  Binding& operator=(Binding&&) noexcept;

  RegisterClientFn mRegisterClient = nullptr;
  DeregisterClientFn mDeregisterClient = nullptr;
  HasMasterFn mHasMaster = nullptr;
  ShouldFilterNoteFn mShouldFilterNote = nullptr;
  ShouldFilterNoteMultiChannelFn mShouldFilterNoteMultiChannel = nullptr;
  GetTuningTableFn mGetTuningTable = nullptr;
  GetMultiChannelTuningTableFn mGetMultiChannelTuningTable = nullptr;
  UseMultiChannelTuningFn mUseMultiChannelTuning = nullptr;
  GetScaleNameFn mGetScaleName = nullptr;

  // The master's 128 note frequencies (Hz), and one table per MIDI channel; null when absent.
  const double* mTuningTable = nullptr;
  const double* mChannelTables[kChannels] = {};

  bool IsLoaded() const;

private:
  struct Library;
  std::unique_ptr<Library> mLibrary;
  friend Binding Bind(const std::vector<std::string>& folders);
};

// Loads "libMTS.so" from the first folder that has it (absolute folders only), binds its entry
// points and fetches the tuning tables. Never throws and logs nothing.
Binding Bind(const std::vector<std::string>& folders);

// The process-wide binding, made from the common program-files folders on first use.
const Binding& Global();

} // namespace Norvane::Platform::Mts
