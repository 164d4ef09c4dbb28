#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::WrapperLib {

// The machine-wide values that outlive presets and sessions: parameters saved in the
// preferences file, numeric and text settings of the editor, and data values, kept in
// plugin.pref.xml. The controller owns one, fills it from its parameters before `Save` and
// reads the entries back by name after `Load`. Message thread only.
class Preferences {
public:
  struct FloatEntry {
    std::string mName;
    float mValue = 0.f;
  };
  struct DataEntry {
    std::string mName;
    std::vector<uint8_t> mBytes;
  };

  // The file lies beside the given folder: its directory part (everything before the last
  // '/') followed by ParamKeys::PrefFileName. A resources folder given with its trailing '/'
  // therefore holds the file in its own "tmp" folder.
  void SetFolder(std::string_view folder);
  const std::string& GetFilePath() const { return mFilePath; }

  // Updates the first entry of that name, or appends one.
  void SetFloat(std::string_view name, float value);
  void SetData(std::string_view name, std::span<const uint8_t> bytes);
  void SetGuiValue(std::string_view name, float value) { mGuiValues.insert_or_assign(std::string(name), value); }
  void SetGuiString(std::string_view name, std::string_view text) {
    mGuiStrings.insert_or_assign(std::string(name), std::string(text));
  }

  // The first entry of that name.
  std::optional<float> FindFloat(std::string_view name) const;
  const std::vector<uint8_t>* FindData(std::string_view name) const;
  std::optional<float> FindGuiValue(std::string_view name) const;
  const std::string* FindGuiString(std::string_view name) const;

  const std::vector<FloatEntry>& GetFloatValues() const { return mFloatValues; }
  const std::vector<DataEntry>& GetDataValues() const { return mDataValues; }
  const std::map<std::string, float, std::less<>>& GetGuiValues() const { return mGuiValues; }
  const std::map<std::string, std::string, std::less<>>& GetGuiStrings() const { return mGuiStrings; }

  // Empties every list, then reads the file. False for a missing, empty or malformed file and
  // for a damaged entry; the entries read before the damage stay.
  bool Load();
  // Writes every entry through a temporary file renamed over the old one: a failed save (logged,
  // false) leaves the previous file as it was.
  bool Save() const;

private:
  std::vector<FloatEntry> mFloatValues;
  std::vector<DataEntry> mDataValues;
  std::map<std::string, float, std::less<>> mGuiValues;
  std::map<std::string, std::string, std::less<>> mGuiStrings;
  std::string mFilePath;
};

} // namespace Norvane::WrapperLib
