#pragma once

#include "platform/aax/AAX_CEffectGUI.h"

namespace Norvane::Lumibridge {

// The shell's AAX GUI object. The plug-in's editor is not bridged yet: the window calls are
// logged and the window stays empty.
class CWrapperGUI : public AAX_CEffectGUI {
public:
  // The GUI creator that the description registers.
  static AAX_CEffectGUI* Create();

  CWrapperGUI();
  ~CWrapperGUI() override;

  AAX_Result GetViewSize(AAX_Point* size) const override;
  AAX_Result TimerWakeup() override;

protected:
  void CreateViewContents() override;
  void CreateViewContainer() override;
  void DeleteViewContainer() override;
};

} // namespace Norvane::Lumibridge
