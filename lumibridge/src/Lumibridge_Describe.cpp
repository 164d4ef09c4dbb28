#include "lumibridge/src/Lumibridge_Describe.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "lumibridge/src/CWrapperGUI.h"
#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Defs.h"
#include "lumibridge/src/Lumibridge_Parameters.h"
#include "lumibridge/src/Lumibridge_Render.h"
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_IDescription.h"
#include "platform/aax/AAX_IHostServices.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace Norvane::Lumibridge {

namespace {

constexpr const char* kCategory = "description";

// Property numbers that have no name of their own.
constexpr AAX_EProperty kProperty60 = 60;
constexpr AAX_EProperty kProperty151 = 151;
constexpr AAX_EProperty kProperty116 = 116;
constexpr AAX_EProperty kProperty58 = 58;

// The logger follows "log.conf" from the resource folders, read again on every description.
bool InitLogger() {
  std::string path;
  if (!Resources::GetInstance()->FindFile("log.conf", path, false))
    return false;
  CLog* log = CLog::GetInstance();
  std::lock_guard<std::mutex> lock(log->GetMutex());
  log->Init(path, "", true);
  return true;
}

void Print(const char* format) {
  std::printf(format, VST_PLUGIN_NAME);
  std::fflush(stdout);
}

} // namespace

void Lumibridge_DescribeAlgorithmComponent(AAX_IComponentDescriptor& component) {
  Print(" Lumibridge_DescribeAlgorithmComponent %s \n");

  AAX_Result err = component.AddAudioIn(eAlgFieldID_AudioIn);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddAudioOut(eAlgFieldID_AudioOut);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddSideChainIn(eAlgFieldID_SideChainIn);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddPrivateData(eAlgFieldID_BypassValueBlock, 8, AAX_ePrivateDataOptions_DefaultOptions);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddAudioBufferLength(eAlgFieldID_BufferLength);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddMIDINode(eAlgFieldID_MidiInputNode, AAX_eMIDINodeType_LocalInput, MIDI_INPUT_NODE_NAME, 0xFFFF);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddMIDINode(eAlgFieldID_MidiOutputNode, AAX_eMIDINodeType_LocalOutput, MIDI_OUTPUT_NODE_NAME, 0xFFFF);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddMIDINode(eAlgFieldID_TransportNode, AAX_eMIDINodeType_Transport, MIDI_TRANSPORT_NODE_NAME, 0xFFFF);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddSampleRate(eAlgFieldID_SampleRate);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddDataInPort(eAlgFieldID_BypassPort, sizeof(int32_t), AAX_eDataInPortType_Unbuffered);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = component.AddPrivateData(eAlgFieldID_PrivateData, sizeof(Lumibridge_PrivateData),
                                 AAX_ePrivateDataOptions_DefaultOptions);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  CLog::Log(kCategory, LogInfo, "Private data added");

  AAX_IPropertyMap* properties = component.NewPropertyMap();
  if (!properties) {
    AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, "properties");
    return;
  }
  properties->AddProperty(AAX_eProperty_ManufacturerID, static_cast<AAX_CPropertyValue>(cWrapper_ManufacturerID));
  properties->AddProperty(AAX_eProperty_ProductID, static_cast<AAX_CPropertyValue>(cWrapper_ProductID));
  properties->AddProperty(kProperty60, 1);
  properties->AddProperty(kProperty151, 0);
  properties->AddProperty(AAX_eProperty_InputStemFormat, AAX_eStemFormat_Stereo);
  properties->AddProperty(AAX_eProperty_OutputStemFormat, AAX_eStemFormat_Stereo);
  properties->AddProperty(AAX_eProperty_PlugInID_Native, static_cast<AAX_CPropertyValue>(cWrapper_ProductID));
  properties->AddProperty(kProperty116, 1);
  properties->AddProperty(kProperty58, 0x7FFFFFFF);

  err = component.AddProcessProc_Native(&RenderAudio, properties, nullptr, nullptr, nullptr);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
}

AAX_Result Lumibridge_GetPlugInDescription(AAX_IEffectDescriptor& descriptor) {
  Print(" Lumibridge_GetPlugInDescription %s \n");
  AAX_IComponentDescriptor* component = descriptor.NewComponentDescriptor();
  if (!component) {
    AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, "result == AAX_SUCCESS");
    return AAX_ERROR_NULL_OBJECT;
  }
  descriptor.AddName(VST_PLUGIN_NAME);
  descriptor.AddCategory(AAX_ePlugInCategory_SWGenerators);
  Lumibridge_DescribeAlgorithmComponent(*component);
  AAX_Result err = descriptor.AddComponent(component);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = descriptor.AddProcPtr(reinterpret_cast<void*>(&Lumibridge_Parameters::Create), kAAX_ProcPtrID_Create_EffectParameters);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  err = descriptor.AddProcPtr(reinterpret_cast<void*>(&CWrapperGUI::Create), kAAX_ProcPtrID_Create_EffectGUI);
  AAX_REPORT_UNLESS(err == AAX_SUCCESS, "err == AAX_SUCCESS");
  return AAX_SUCCESS;
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
  Print(" Entry point on our plugin %s \n");
  if (InitLogger())
    CLog::Log(kCategory, LogInfo, "GetEffectDescriptions");
  if (!collection)
    return AAX_ERROR_NULL_OBJECT;

  AAX_Result result = AAX_ERROR_NULL_OBJECT;
  if (AAX_IEffectDescriptor* descriptor = collection->NewDescriptor()) {
    result = Lumibridge_GetPlugInDescription(*descriptor);
    if (result == AAX_SUCCESS) {
      result = collection->AddEffect(AAX_BUNDLE_ID, descriptor);
      AAX_REPORT_UNLESS(result == AAX_SUCCESS, "result == AAX_SUCCESS");
    }
  }
  collection->SetManufacturerName(MANUFACTURER_NAME);
  collection->AddPackageName(VST_PLUGIN_NAME);
  collection->SetPackageVersion(1);
  return result;
}

} // namespace Norvane::Lumibridge
