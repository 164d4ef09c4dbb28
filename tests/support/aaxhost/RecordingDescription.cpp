#include "tests/support/aaxhost/RecordingDescription.h"

namespace Norvane::Test {

AAX_Result DescriptionLog::Record(const std::string& call, const std::string& line) {
  calls.push_back(line.empty() ? call : call + " " + line);
  auto it = failing.find(call);
  return it == failing.end() ? AAX_SUCCESS : it->second;
}

AAX_Result RecordingPropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value) {
  properties.emplace_back(property, value);
  return mLog.Record("AddProperty", std::to_string(property) + " " + std::to_string(value));
}

AAX_Result RecordingComponent::Declare(const std::string& call, const std::string& line, FieldDeclaration declaration) {
  AAX_Result result = mLog.Record(call, line);
  if (result == AAX_SUCCESS)
    fields.push_back(declaration);
  return result;
}

using Kind = FieldDeclaration::Kind;

FieldDeclaration Field(Kind kind, AAX_CFieldIndex field, int32_t size = 0, int32_t subtype = 0, std::string name = {},
                       uint32_t mask = 0) {
  FieldDeclaration declaration;
  declaration.kind = kind;
  declaration.field = field;
  declaration.size = size;
  declaration.subtype = subtype;
  declaration.name = std::move(name);
  declaration.mask = mask;
  return declaration;
}

AAX_Result RecordingComponent::AddAudioIn(AAX_CFieldIndex field) {
  return Declare("AddAudioIn", std::to_string(field), Field(Kind::AudioIn, field));
}
AAX_Result RecordingComponent::AddAudioOut(AAX_CFieldIndex field) {
  return Declare("AddAudioOut", std::to_string(field), Field(Kind::AudioOut, field));
}
AAX_Result RecordingComponent::AddSideChainIn(AAX_CFieldIndex field) {
  return Declare("AddSideChainIn", std::to_string(field), Field(Kind::SideChainIn, field));
}
AAX_Result RecordingComponent::AddAudioBufferLength(AAX_CFieldIndex field) {
  return Declare("AddAudioBufferLength", std::to_string(field), Field(Kind::BufferLength, field));
}
AAX_Result RecordingComponent::AddSampleRate(AAX_CFieldIndex field) {
  return Declare("AddSampleRate", std::to_string(field), Field(Kind::SampleRate, field));
}
AAX_Result RecordingComponent::AddPrivateData(AAX_CFieldIndex field, int32_t dataSize,
                                              AAX_EPrivateDataOptions options) {
  return Declare("AddPrivateData",
                 std::to_string(field) + " " + std::to_string(dataSize) + " " + std::to_string(options),
                 Field(Kind::PrivateData, field, dataSize, options));
}
AAX_Result RecordingComponent::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                           uint32_t mask) {
  const std::string text = name ? name : "";
  return Declare("AddMIDINode",
                 std::to_string(field) + " " + std::to_string(type) + " " + text + " " + std::to_string(mask),
                 Field(Kind::MIDINode, field, 0, type, text, mask));
}
AAX_Result RecordingComponent::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, AAX_EDataInPortType type) {
  return Declare("AddDataInPort", std::to_string(field) + " " + std::to_string(packetSize) + " " + std::to_string(type),
                 Field(Kind::DataInPort, field, static_cast<int32_t>(packetSize), type));
}

AAX_IPropertyMap* RecordingComponent::NewPropertyMap() {
  mLog.Record("NewPropertyMap", "");
  if (mLog.nullPropertyMap)
    return nullptr;
  propertyMaps.push_back(std::make_unique<RecordingPropertyMap>(mLog));
  return propertyMaps.back().get();
}

AAX_Result RecordingComponent::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties,
                                                     AAX_CInstanceInitProc instanceInit, AAX_CBackgroundProc background,
                                                     AAX_CSelector* outSelector) {
  std::string line = std::string(proc ? "proc" : "null") + " ";
  RecordingPropertyMap* map = nullptr;
  for (auto& owned : propertyMaps)
    if (owned.get() == properties)
      map = owned.get();
  line += map ? "map" : (properties ? "foreign" : "null");
  line += std::string(" ") + (instanceInit ? "init" : "null") + " " + (background ? "background" : "null") + " " +
          (outSelector ? "selector" : "null");
  AAX_Result result = mLog.Record("AddProcessProc_Native", line);
  if (result == AAX_SUCCESS) {
    processProc = proc;
    processProperties = map;
  }
  return result;
}

AAX_IComponentDescriptor* RecordingEffect::NewComponentDescriptor() {
  mLog.Record("NewComponentDescriptor", "");
  if (mLog.nullComponent)
    return nullptr;
  components.push_back(std::make_unique<RecordingComponent>(mLog));
  return components.back().get();
}

AAX_Result RecordingEffect::AddComponent(AAX_IComponentDescriptor* component) {
  AAX_Result result = mLog.Record("AddComponent", "");
  for (auto& owned : components)
    if (owned.get() == component && result == AAX_SUCCESS)
      added.push_back(owned.get());
  return result;
}

AAX_Result RecordingEffect::AddName(const char* name) { return mLog.Record("AddName", name ? name : "(null)"); }

AAX_Result RecordingEffect::AddCategory(uint32_t category) {
  return mLog.Record("AddCategory", std::to_string(category));
}

AAX_Result RecordingEffect::AddProcPtr(void* proc, AAX_CProcPtrID procID) {
  AAX_Result result = mLog.Record("AddProcPtr", std::to_string(procID) + (proc ? " proc" : " null"));
  if (result == AAX_SUCCESS)
    procs[procID] = proc;
  return result;
}

AAX_IEffectDescriptor* RecordingCollection::NewDescriptor() {
  log.Record("NewDescriptor", "");
  if (log.nullDescriptor)
    return nullptr;
  descriptors.push_back(std::make_unique<RecordingEffect>(log));
  return descriptors.back().get();
}

AAX_Result RecordingCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
  const std::string id = effectID ? effectID : "(null)";
  AAX_Result result = log.Record("AddEffect", id);
  if (result == AAX_SUCCESS)
    for (auto& owned : descriptors)
      if (owned.get() == descriptor)
        effects.emplace_back(id, owned.get());
  return result;
}

AAX_Result RecordingCollection::SetManufacturerName(const char* name) {
  return log.Record("SetManufacturerName", name ? name : "(null)");
}

AAX_Result RecordingCollection::AddPackageName(const char* name) {
  return log.Record("AddPackageName", name ? name : "(null)");
}

AAX_Result RecordingCollection::SetPackageVersion(uint32_t version) {
  return log.Record("SetPackageVersion", std::to_string(version));
}

RecordingEffect* RecordingCollection::Effect() const { return effects.empty() ? nullptr : effects.front().second; }

RecordingComponent* RecordingCollection::Component() const {
  RecordingEffect* effect = Effect();
  return effect && !effect->added.empty() ? effect->added.front() : nullptr;
}

} // namespace Norvane::Test
