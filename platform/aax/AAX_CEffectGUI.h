#pragma once

#include "platform/aax/AAX.h"

class AAX_CEffectParameters;
class AAX_IViewContainer;

// Base of an effect's GUI object: the effect-parameters object of its instance and the host's
// window while it is open. The host reaches it through the module's guard (AAX_ACF.h).
class AAX_CEffectGUI {
public:
  AAX_CEffectGUI();
  virtual ~AAX_CEffectGUI();
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  // Binds the instance's parameters object, then creates the contents.
  virtual AAX_Result Initialize(AAX_CEffectParameters* effectParameters);
  virtual AAX_Result Uninitialize();
  // A container opens the window (CreateViewContainer); null closes it (DeleteViewContainer).
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container);
  virtual AAX_Result GetViewSize(AAX_Point* size) const;
  virtual AAX_Result TimerWakeup();

  AAX_CEffectParameters* GetEffectParameters() const { return mEffectParameters; }
  AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }

protected:
  virtual void CreateViewContents();
  virtual void CreateViewContainer();
  virtual void DeleteViewContainer();

private:
  AAX_CEffectParameters* mEffectParameters = nullptr;
  AAX_IViewContainer* mViewContainer = nullptr;
};
