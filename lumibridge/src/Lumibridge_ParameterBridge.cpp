// The AAX side of the plug-in's parameters: creation, host updates, the master bypass, host
// notifications, private data and the channel layout.

#include "basictools/Log.h"
#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Parameters.h"
#include "lumibridge/src/vst3/CFakeHostVST3.h"
#include "lumibridge/src/vst3/CVST3Loader.h"
#include "platform/aax/AAX_CParameter.h"
#include "platform/aax/AAX_Delegates.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IHostServices.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Norvane::Lumibridge {

namespace {

constexpr const char* kCategory = "parameters";
constexpr const char* kMasterBypassID = "MasterBypassID";
constexpr AAX_CTypeID kOfflineStart = AAX_FourCC("AXof");
constexpr AAX_CTypeID kOfflineEnd = AAX_FourCC("AXox");

const char* AutomationText(bool automatable) { return automatable ? "automatable" : "non automatable"; }

// Calls visit(identifier, name, value, automatable) for every parameter the plug-in describes;
// the AAX identifier of plug-in parameter i is its decimal index.
template <class Visit> void ForEachPluginParameter(IFakeHost& host, Visit&& visit) {
  const int32_t count = host.GetParameterCount();
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    float value = 0.0f;
    bool automatable = false;
    if (!host.GetParameterInfo(i, name, value, automatable))
      continue;
    char identifier[32];
    std::snprintf(identifier, sizeof identifier, "%d", static_cast<int>(i));
    visit(static_cast<const char*>(identifier), name, value, automatable);
  }
}

} // namespace

int32_t Lumibridge_Parameters::PluginIndexOf(AAX_CParamID identifier) const {
  if (!identifier || !mFakeHost)
    return -1;
  const std::size_t length = std::strlen(identifier);
  if (length == 0 || length > 9 || (identifier[0] == '0' && length > 1))
    return -1;
  int32_t index = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (identifier[i] < '0' || identifier[i] > '9')
      return -1;
    index = index * 10 + (identifier[i] - '0');
  }
  if (index >= mFakeHost->GetParameterCount() || !mParameterManager.GetParameterByID(identifier))
    return -1;
  return index;
}

AAX_Result Lumibridge_Parameters::EffectInit() {
  auto bypass = std::make_unique<AAX_CParameter<bool>>(kMasterBypassID, "Master Bypass", false,
                                                       AAX_CBinaryTaperDelegate<bool>(),
                                                       AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
  bypass->SetNumberOfSteps(2);
  bypass->SetType(AAX_eParameterType_Discrete);
  mParameterManager.AddParameter(std::move(bypass));
  mPacketDispatcher.RegisterPacket(kMasterBypassID, eAlgFieldID_BypassPort);

  if (!mFakeHost)
    return AAX_SUCCESS;
  ForEachPluginParameter(*mFakeHost, [this](const char* identifier, const std::string& name, float value,
                                             bool automatable) {
    auto parameter = std::make_unique<AAX_CParameter<float>>(identifier, name, value,
                                                             AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                                             AAX_CNumberDisplayDelegate<float, 2, 0>(), automatable);
    parameter->SetNumberOfSteps(50);
    const std::string reported = parameter->Identifier();
    mParameterManager.AddParameter(std::move(parameter));
    CLog::Log(kCategory, LogDebug, "Lumibridge_Parameters::EffectInit", " Add Parameter id:", identifier,
              " name:", name, " value:", value, " uid=", reported);
  });
  mFakeHost->Setup();
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::Initialize(AAX_IController* controller) {
  AAX_CEffectParameters::Initialize(controller);
  AAX_IController* bound = Controller();
  if (!bound)
    return AAX_SUCCESS;
  AAX_EStemFormat input = AAX_eStemFormat_None;
  AAX_EStemFormat output = AAX_eStemFormat_None;
  bound->GetInputStemFormat(&input);
  bound->GetOutputStemFormat(&output);
  if (output == AAX_eStemFormat_Mono)
    mOutputChannels.store(1);
  else if (output == AAX_eStemFormat_Stereo)
    mOutputChannels.store(2);
  auto* host = dynamic_cast<CFakeHostVST3*>(mFakeHost.get());
  if (input != AAX_eStemFormat_Mono || !host || !host->Loader())
    return AAX_SUCCESS;
  if (output != AAX_eStemFormat_Mono && output != AAX_eStemFormat_Stereo)
    return AAX_SUCCESS;
  CVST3Loader* loader = host->Loader();
  Steinberg::Vst::SpeakerArrangement in = Steinberg::Vst::SpeakerArr::kMono;
  Steinberg::Vst::SpeakerArrangement out =
      output == AAX_eStemFormat_Mono ? Steinberg::Vst::SpeakerArr::kMono : Steinberg::Vst::SpeakerArr::kStereo;
  if (Steinberg::Vst::IAudioProcessor* processor = loader->Processor())
    processor->setBusArrangements(&in, 1, &out, 1);
  loader->SetChannelLayout(output == AAX_eStemFormat_Mono ? 0 : 2);
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                                 AAX_EUpdateSource source) {
  const bool isMaster = identifier && std::strcmp(identifier, kMasterBypassID) == 0;
  if (mFakeHost && identifier && !isMaster) {
    if (!mPluginEditIdle.load(std::memory_order_acquire)) {
      CLog::Log(kCategory, LogDebug, "Lumibridge_Parameters::UpdateParameterNormalizedValue", " Parameter ",
                identifier, " was changed from GUI: no need to process it.");
    } else if (const int32_t index = PluginIndexOf(identifier); index >= 0) {
      std::string name;
      float current = -1.0f;
      bool automatable = false;
      if (mFakeHost->GetParameterInfo(index, name, current, automatable) && current != -1.0f &&
          std::fabs(value - static_cast<double>(current)) > 1e-6) {
        CLog::Log(kCategory, LogDebug, "Lumibridge_Parameters::UpdateParameterNormalizedValue", " Update parameter ",
                  name, " from ", current, " to ", value);
        mFakeHost->SetParameterDirect(index, value);
        mFakeHost->AddParameterChange(index, value);
      }
    }
  }

  if (mFakeHost && identifier) {
    const int32_t bypass = mFakeHost->GetBypassParameterIndex();
    if (bypass != -1) {
      if (mFakeHost->GetBypassParameterID() == identifier) {
        SetParameterNormalizedValue(kMasterBypassID, value);
      } else if (isMaster) {
        mFakeHost->SetParameterDirect(bypass, value);
        mFakeHost->AddParameterChange(bypass, value);
      }
    }
  }

  const AAX_Result result = AAX_CEffectParameters::UpdateParameterNormalizedValue(identifier, value, source);
  if (result != AAX_SUCCESS) {
    AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, "result == 0");
    return result;
  }
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::NotificationReceived(AAX_CTypeID type, const void*, uint32_t) {
  if (!mFakeHost)
    return AAX_SUCCESS;
  if (type == kOfflineStart)
    mFakeHost->SetOfflineMode(true);
  else if (type == kOfflineEnd)
    mFakeHost->SetOfflineMode(false);
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) {
  CLog::Log(kCategory, LogInfo, "Lumibridge_Parameters::ResetFieldData");
  if (!data)
    return AAX_SUCCESS;
  std::memset(data, 0, size);
  if (field == eAlgFieldID_PrivateData) {
    if (size != sizeof(Lumibridge_PrivateData))
      AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, "iDataSize == sizeof(Lumibridge_PrivateData)");
    // A smaller block cannot hold the pointer: it stays zeroed and the instance is skipped.
    if (size >= sizeof(Lumibridge_PrivateData))
      static_cast<Lumibridge_PrivateData*>(data)->mParameters = this;
  }
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::RefreshParameterInfo() {
  if (!mFakeHost)
    return AAX_SUCCESS;
  ForEachPluginParameter(*mFakeHost, [this](const char* identifier, const std::string& name, float /*value*/,
                                             bool automatable) {
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
    if (!parameter)
      return;
    if (parameter->Name() != name)
      parameter->SetName(name);
    if (parameter->Automatable() != automatable)
      CLog::Log(kCategory, LogError, "Can't change status of parameter ", name, " from ",
                AutomationText(parameter->Automatable()), " to ", AutomationText(automatable));
  });
  return AAX_SUCCESS;
}

} // namespace Norvane::Lumibridge
