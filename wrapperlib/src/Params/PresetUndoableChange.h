#pragma once

#include "jucenorvanelib/src/Preset/PresetData.h"
#include "wrapperlib/src/Params/UndoableChange.h"

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {
class IUndoPresetManager;
}

namespace Norvane::WrapperLib {

// A preset load. Replayed by loading the preset of the direction through the preset browser, from
// a temporary file that is removed afterwards.
class PresetUndoableChange : public UndoableChange {
public:
  // What LoadPresetFromPath gets besides the path.
  static constexpr int32_t kLoadOrigin = 0;
  static constexpr int32_t kLoadSlot = 0;
  static constexpr int32_t kLoadFlags = 3;

  // An empty name is made from the preset after: "Preset Load : " + its name, or for part k
  // "Preset Load (Part k) : " + that part's name.
  PresetUndoableChange(JuceNorvaneLib::IUndoPresetManager& presetManager, JuceNorvaneLib::PresetData before,
                       JuceNorvaneLib::PresetData after, bool markModifiedOnUndo, bool markModifiedOnRedo,
                       int32_t partIndex, std::string name = {}, std::string firstText = {},
                       std::string secondText = {});

  // Throw std::runtime_error, before anything is written, while the preset browser does not
  // exist or the temporary file cannot be written.
  bool Redo() override;
  bool Undo() override;

  int32_t GetPartIndex() const { return mPartIndex; }
  const JuceNorvaneLib::PresetData& GetPresetBefore() const { return mBefore; }
  const JuceNorvaneLib::PresetData& GetPresetAfter() const { return mAfter; }
  const std::string& GetFirstText() const { return mFirstText; }
  const std::string& GetSecondText() const { return mSecondText; }

private:
  void Apply(const JuceNorvaneLib::PresetData& preset, bool markModified);

  JuceNorvaneLib::IUndoPresetManager& mPresetManager;
  JuceNorvaneLib::PresetData mBefore;
  JuceNorvaneLib::PresetData mAfter;
  bool mMarkModifiedOnUndo;
  bool mMarkModifiedOnRedo;
  int32_t mPartIndex;
  std::string mFirstText;
  std::string mSecondText;
};

} // namespace Norvane::WrapperLib
