#include "lumibridge/src/CWrapperGUI.h"

#include "basictools/Log.h"

namespace Norvane::Lumibridge {

namespace {
constexpr const char* kCategory = "gui";
}

AAX_CEffectGUI* CWrapperGUI::Create() {
  CLog::Log(kCategory, LogDebug, "create gui aax callback");
  return new CWrapperGUI();
}

CWrapperGUI::CWrapperGUI() { CLog::Log(kCategory, LogDebug, "CWrapperGUI::CTOR"); }

CWrapperGUI::~CWrapperGUI() { CLog::Log(kCategory, LogDebug, "CWrapperGUI::DTOR"); }

void CWrapperGUI::CreateViewContents() { CLog::Log(kCategory, LogDebug, "CWrapperGUI::CreateViewContents"); }

void CWrapperGUI::CreateViewContainer() { CLog::Log(kCategory, LogDebug, "CWrapperGUI::CreateViewContainer"); }

void CWrapperGUI::DeleteViewContainer() { CLog::Log(kCategory, LogDebug, "CWrapperGUI::DeleteViewContainer"); }

// The size stays as the host set it.
AAX_Result CWrapperGUI::GetViewSize(AAX_Point*) const {
  CLog::Log(kCategory, LogDebug, "CWrapperGUI::GetViewSize");
  return AAX_SUCCESS;
}

AAX_Result CWrapperGUI::TimerWakeup() { return AAX_SUCCESS; }

} // namespace Norvane::Lumibridge
