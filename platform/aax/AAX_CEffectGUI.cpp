#include "platform/aax/AAX_CEffectGUI.h"

AAX_CEffectGUI::AAX_CEffectGUI() = default;
AAX_CEffectGUI::~AAX_CEffectGUI() = default;

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* effectParameters) {
  mEffectParameters = effectParameters;
  CreateViewContents();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
  if (mViewContainer)
    SetViewContainer(nullptr);
  mEffectParameters = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
  if (container) {
    mViewContainer = container;
    CreateViewContainer();
  } else if (mViewContainer) {
    DeleteViewContainer();
    mViewContainer = nullptr;
  }
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point*) const { return AAX_SUCCESS; }
AAX_Result AAX_CEffectGUI::TimerWakeup() { return AAX_SUCCESS; }
void AAX_CEffectGUI::CreateViewContents() {}
void AAX_CEffectGUI::CreateViewContainer() {}
void AAX_CEffectGUI::DeleteViewContainer() {}
