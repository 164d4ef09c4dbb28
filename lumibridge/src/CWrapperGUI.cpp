#include "lumibridge/src/CWrapperGUI.h"

#include "basictools/Log.h"
#include "lumibridge/src/vst3/HostTimer.h"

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

// The host's idle calls are the loop that runs the plug-in hosts' timers of this thread.
AAX_Result CWrapperGUI::TimerWakeup() {
  HostTimer::PumpTimers();
  return AAX_SUCCESS;
}

} // namespace Norvane::Lumibridge
