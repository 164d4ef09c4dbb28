#include "wrapperlib/src/Params/PresetUndoableChange.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/IUndoPresetManager.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Norvane::WrapperLib {

namespace {

std::string PresetLoadName(const JuceNorvaneLib::PresetData& after, int32_t partIndex) {
  if (partIndex == 0)
    return "Preset Load : " + after.mId.mName;
  std::string partName;
  if (partIndex > 0 && static_cast<size_t>(partIndex) <= after.mSlots.size())
    partName = after.mSlots[static_cast<size_t>(partIndex) - 1].mName;
  return "Preset Load (Part " + std::to_string(partIndex) + ") : " + partName;
}

} // namespace

PresetUndoableChange::PresetUndoableChange(JuceNorvaneLib::IUndoPresetManager& presetManager,
                                           JuceNorvaneLib::PresetData before, JuceNorvaneLib::PresetData after,
                                           bool markModifiedOnUndo, bool markModifiedOnRedo, int32_t partIndex,
                                           std::string name, std::string firstText, std::string secondText)
    : UndoableChange(std::move(name)), mPresetManager(presetManager), mBefore(std::move(before)),
      mAfter(std::move(after)), mMarkModifiedOnUndo(markModifiedOnUndo), mMarkModifiedOnRedo(markModifiedOnRedo),
      mPartIndex(partIndex), mFirstText(std::move(firstText)), mSecondText(std::move(secondText)) {
  if (GetName().empty())
    SetName(PresetLoadName(mAfter, mPartIndex));
}

bool PresetUndoableChange::Redo() {
  Apply(mAfter, mMarkModifiedOnRedo);
  return true;
}

bool PresetUndoableChange::Undo() {
  Apply(mBefore, mMarkModifiedOnUndo);
  return true;
}

void PresetUndoableChange::Apply(const JuceNorvaneLib::PresetData& preset, bool markModified) {
  // Checked first so that a replay that cannot load leaves no file and no flag behind.
  JuceNorvaneLib::IPresetPathLoader* browser = mPresetManager.FindPresetBrowserController();
  if (!browser)
    throw std::runtime_error("The preset Browser Controller hasn't been created yet");
  const std::string path = mPresetManager.WriteTemporaryPreset(preset);
  if (path.empty())
    throw std::runtime_error("Could not write the temporary preset of \"" + GetName() + "\"");

  // Undone on every way out, a throwing load included.
  class Applying {
  public:
    Applying(JuceNorvaneLib::IUndoPresetManager& manager, const std::string& file) : mManager(manager), mFile(file) {
      mManager.SetApplyingFromHistory(true);
    }
    ~Applying() {
      // Only this file: the temporary folder is shared with other instances.
      std::error_code error;
      std::filesystem::remove(mFile, error);
      if (error)
        NV_LOG("parameters", LogWarning, "Could not remove the temporary preset ", mFile, ": ", error.message());
      mManager.SetApplyingFromHistory(false);
    }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

  private:
    JuceNorvaneLib::IUndoPresetManager& mManager;
    const std::string& mFile;
  };

  bool loaded = false;
  {
    const Applying applying(mPresetManager, path);
    loaded = browser->LoadPresetFromPath(kLoadOrigin, kLoadSlot, path, kLoadFlags, true);
  }
  if (!loaded)
    NV_LOG("parameters", LogWarning, "The preset of \"", GetName(), "\" was not loaded from ", path);
  if (markModified)
    mPresetManager.MarkCurrentPresetModified();
}

} // namespace Norvane::WrapperLib
