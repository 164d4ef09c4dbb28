#pragma once

#include "platform/aax/AAX_IDescription.h"
#include "platform/aax/AAX_IHostServices.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::Test {

// One field declaration of a component, as the host will lay it out in context records.
struct FieldDeclaration {
  enum class Kind { AudioIn, AudioOut, SideChainIn, BufferLength, SampleRate, PrivateData, MIDINode, DataInPort };
  Kind kind;
  AAX_CFieldIndex field;
  int32_t size = 0;    // private data bytes, or packet bytes of a data-in port
  int32_t subtype = 0; // MIDI node type, port type or private-data options
  std::string name;    // MIDI node name
  uint32_t mask = 0;   // MIDI channel mask
};

// The description objects of a test host. Every call is written to one shared call list as a
// line ("AddAudioIn 5"), in the order made; any call can be made to answer an error, and the
// New... calls can be made to answer null.
struct DescriptionLog {
  std::vector<std::string> calls;
  std::map<std::string, AAX_Result> failing; // call name -> result
  bool nullDescriptor = false, nullComponent = false, nullPropertyMap = false;

  AAX_Result Record(const std::string& call, const std::string& line);
};

class RecordingPropertyMap : public AAX_IPropertyMap {
public:
  explicit RecordingPropertyMap(DescriptionLog& log) : mLog(log) {}
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;
  std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties;

private:
  DescriptionLog& mLog;
};

class RecordingComponent : public AAX_IComponentDescriptor {
public:
  explicit RecordingComponent(DescriptionLog& log) : mLog(log) {}
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
  AAX_Result AddSideChainIn(AAX_CFieldIndex field) override;
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
  AAX_Result AddSampleRate(AAX_CFieldIndex field) override;
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, AAX_EPrivateDataOptions options) override;
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask) override;
  AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, AAX_EDataInPortType type) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties,
                                   AAX_CInstanceInitProc instanceInit, AAX_CBackgroundProc background,
                                   AAX_CSelector* outSelector) override;

  std::vector<FieldDeclaration> fields;
  std::vector<std::unique_ptr<RecordingPropertyMap>> propertyMaps;
  AAX_CProcessProc processProc = nullptr;
  RecordingPropertyMap* processProperties = nullptr;

private:
  AAX_Result Declare(const std::string& call, const std::string& line, FieldDeclaration declaration);
  DescriptionLog& mLog;
};

class RecordingEffect : public AAX_IEffectDescriptor {
public:
  explicit RecordingEffect(DescriptionLog& log) : mLog(log) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(uint32_t category) override;
  AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID procID) override;

  std::vector<std::unique_ptr<RecordingComponent>> components;
  std::vector<RecordingComponent*> added;
  std::map<AAX_CProcPtrID, void*> procs;

private:
  DescriptionLog& mLog;
};

class RecordingCollection : public AAX_ICollection {
public:
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  // The first added effect's first component, or null.
  RecordingEffect* Effect() const;
  RecordingComponent* Component() const;

  DescriptionLog log;
  std::vector<std::unique_ptr<RecordingEffect>> descriptors;
  std::vector<std::pair<std::string, RecordingEffect*>> effects;
};

// The host's assertion handler: keeps every report.
class AssertionRecorder : public AAX_IHostServices {
public:
  struct Report {
    std::string file;
    int32_t line;
    std::string note;
    int32_t flags;
  };
  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) override {
    reports.push_back(Report{file ? file : "", line, note ? note : "", flags});
    return AAX_SUCCESS;
  }
  std::vector<Report> reports;
};

} // namespace Norvane::Test
