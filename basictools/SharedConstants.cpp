#include "basictools/SharedConstants.h"

namespace Norvane {
namespace {

StringToIntTable MakeTutorialIndex() {
  StringToIntTable table;
  for (std::size_t i = 0; i < TutorialTextElements.size(); ++i)
    table.emplace(std::string(TutorialTextElements[i]), static_cast<int32_t>(i));
  return table;
}

IntToStringTable MakeTutorialNames() {
  IntToStringTable table;
  for (std::size_t i = 0; i < TutorialTextElements.size(); ++i)
    table.emplace(static_cast<int32_t>(i), std::string(TutorialTextElements[i]));
  return table;
}

IntToIntTable MakeTutorialIds() {
  IntToIntTable table;
  for (int32_t i = 0; i < static_cast<int32_t>(TutorialTextElements.size()); ++i)
    table.emplace(i, i);
  return table;
}

} // namespace

const StringSet ReservedFileNames = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                     "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                     "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

const StringToIntTable TutorialTextElementIndex = MakeTutorialIndex();
const IntToStringTable TutorialTextElementName = MakeTutorialNames();
const IntToIntTable TutorialTextElementIds = MakeTutorialIds();

const StringToIntTable SwitchEventIds = {{"SwitchOn", 1}, {"SwitchOff", 2}};
const IntToStringTable SwitchEventNames = {{1, "SwitchOn"}, {2, "SwitchOff"}};

} // namespace Norvane
