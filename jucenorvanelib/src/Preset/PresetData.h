#pragma once

#include "basictools/Version.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One preset in memory: parameter values and data values by key, the identity, and for a preset
// that holds parts the part headers (slot n is mSlots[n - 1]; slot 0 is the preset itself) and
// per part the headers of its children. A plain value: copies are deep.
class PresetData {
public:
  PresetData() = default;
  explicit PresetData(const PresetDataId& id) : mId(id) {}

  void SetDataValue(const std::string& key, std::string value) { mData.insert_or_assign(key, std::move(value)); }

  // Option bits of the file readers.
  static constexpr uint32_t kReadCheckFileSystem = 1; // give the identity its file's name and bank folder
  static constexpr uint32_t kReadNormalise = 2;       // the post-read conversions

  // Preset files. The readers log every failure and return false; the record is then unusable.
  static bool ReadPresetFile(const std::filesystem::path& path, PresetData& preset, uint32_t options);
  // Reads the archive only up to the identity.
  static bool ReadPresetId(const std::filesystem::path& path, PresetDataId& id, uint32_t options);
  // Replaces the file through a temporary file that is read back and compared before it takes the
  // file's place; on false the previous file is untouched.
  static bool WritePresetFile(const std::filesystem::path& path, const PresetData& preset);
  // root / "Factory" or "User" / bank / name.
  bool SaveToFile(const std::string& root) const;
  bool SaveToFileFromFullPath(const std::string& path) const;
  // Makes the identity's name (and, outside playlists, its bank) agree with the file's name and
  // folder, rewriting the file when they differ. Throws when the file cannot be rewritten.
  static void CheckPresetDataAgainstFileSystem(const std::filesystem::path& path, PresetDataId& id);
  // The liked flag of a factory preset, kept in a side file of the "FactoryEdit" tree.
  static std::filesystem::path GetPresetInfoPath(const std::filesystem::path& presetPath);
  static bool ReadPresetInfo(const std::filesystem::path& presetPath, PresetDataId& id);
  static bool WritePresetInfo(const std::filesystem::path& presetPath, const PresetDataId& id);

  // Multi presets of the host product: slot n (1 or 2) is one part, its values under "_Slot" + n + "_".
  bool ConvertPresetToSonvistaSlot(uint32_t slot, int32_t mode);
  bool ConvertSonvistaSlotToPluginSingle(uint32_t slot, bool keepName);
  bool ReplaceSonvistaSlotWithPluginSingle(const PresetData& source, uint32_t slot);
  bool RemoveSlot(uint32_t slot);
  bool ConvertPresetChildXToChildY(int32_t childX, int32_t childY);
  bool InitSonvistaFxSelectors();
  bool UpdateSonvistaPartsInfo();
  bool UpdateVariationIndex();

  bool IsSonvistaMultiWithBothParts() const;
  // (instrument, slot) that the preset plays when it is used as a single sound.
  std::pair<int32_t, int32_t> GetSingleInstrument() const;
  int32_t GetEffectiveInstrument() const;
  std::vector<int32_t> GetAllInstruments() const;

  // Slot queries; a slot beyond the list logs and gives 0, -1 and an empty text.
  int32_t GetSlotInstrument(uint32_t slot) const;
  int32_t GetSlotVariationIndex(uint32_t slot) const;
  std::string GetSlotInstrumentVersion(uint32_t slot) const;
  // The slot's instrument version cut to its first three numbers.
  Version GetSlotVersionNumbers(uint32_t slot) const;

  // Macros stored in the record: "__Macro" + n, "__Macro" + n + "_Name" and the "Macro" + n + "_..."
  // mapping entries of macros 1 to 4, plus the "__HW_Mapped__" + k and "__Mapped__" + k entries.
  // A macro index runs from 0 to 3 (macro 1 to 4); none means all four macros.
  // Erases the macro entries of one part (slot 0: plain names); the mapping entries of the part
  // only when all macros go. True when something was erased; an index above 3 is refused.
  bool RemoveMacrosParameters(int32_t slot, std::optional<uint64_t> macroIndex = std::nullopt);
  // Erases the listed names that exist; true when any did.
  bool RemoveParameters(const std::vector<std::string>& floatNames, const std::vector<std::string>& stringNames);
  // Writes the default macro names into the part the record plays as a single.
  bool SetDefaultMacroNames(std::optional<uint64_t> macroIndex = std::nullopt);
  // "fx" in any case becomes "FX"; other names are capitalised.
  bool NormalizeMacroNames();
  // Erases the plain "Macro" + n + "_Mapped" + i entries; true when any existed.
  bool RemoveMacroMappings();

  // Brings a record saved by an older version up to date: identities, then index 0, then every
  // part. Throws std::out_of_range when a record of the instrument that needs it lacks "Algorithm".
  bool ApplyCompatibilityConversions();
  // Index 0 is the record itself, n the record's part n.
  bool ConvertParametersForCompatibility(int32_t index);
  // "__Mapped__" entries holding an identifier in first .. last move to (identifier - first), in
  // the current form.
  void RebaseMappedParameterIds(uint32_t first, uint32_t last);
  // Mapping entries of the macro ("Macro1" to "Macro4") under the prefix that hold ids[j] (current
  // form) move to base + (ids[j] - ids[0]).
  void RemapMacroMappedIds(const std::string& macro, const std::vector<uint32_t>& ids, int32_t base,
                           const std::string& prefix = {});
  // Mapping entries of the macro under the prefix get shifts[j] added for every thresholds[j]
  // that they reach, in order.
  void ShiftMacroMappedIds(const std::string& macro, const std::vector<uint32_t>& thresholds,
                           const std::vector<int32_t>& shifts, const std::string& prefix = {});

  // True when identity, values (within 1e-5), data, slot headers or child headers differ. The
  // first differing value pair is logged.
  bool IsDifferent(const PresetData& other) const;
  // Erases the data entries of the plug-in state's reserved keys; true when there were any.
  bool RemoveReservedStateParameters();

  // Writing refreshes the identity's metadata and sets non-finite values to 0 in this record.
  template <class Archive> void serialize(Archive& archive, uint32_t version);

  std::map<std::string, float> mValues;
  std::map<std::string, std::string> mData;
  PresetDataId mId;
  std::vector<PresetDataId> mSlots;
  std::vector<std::vector<PresetDataId>> mChildren;

private:
  // Logs the slot-out-of-range line; false when the slot is beyond the list.
  bool CheckSlot(uint32_t slot) const;
};

// The record the preset browser saves for an entry: the current record's header and slot lists,
// no values, the identity placed at the slot. Throws std::out_of_range for a slot beyond the list.
PresetData MakeFromCurrentWithIdentity(const PresetDataId& identity, const PresetData& current, uint32_t slot,
                                       int32_t instrument);

template <> inline constexpr uint32_t kArchiveClassVersion<PresetData> = 7;

// The marker of the plug-in state's reserved data entries.
inline constexpr const char* kReservedStateMarker = "__STATE__RESERVED__";

} // namespace Norvane::JuceNorvaneLib
