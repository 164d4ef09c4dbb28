#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class IParameterController;
class SmartComponent;

// Makes the parameter controllers of widgets and GUI readers (the UI builder is one).
class IParameterControllerGenerator {
public:
  virtual ~IParameterControllerGenerator() = default;

  // A new controller of the parameter, owned by the caller; owner and binding may be null/0.
  virtual IParameterController* CreateParameterController(int32_t paramId, SmartComponent* owner,
                                                          int32_t binding) = 0;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
