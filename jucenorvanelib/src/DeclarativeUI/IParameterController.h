#pragma once

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The controller of one plug-in parameter, as widgets and the GUI readers see it.
class IParameterController {
public:
  virtual ~IParameterController() = default;

  // The item names of a discrete parameter; empty for a continuous one.
  virtual std::vector<std::string> GetItemNames() const = 0;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
