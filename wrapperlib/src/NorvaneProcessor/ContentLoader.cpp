#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"

#include "basictools/CException.h"
#include "basictools/CTiming.h"
#include "basictools/Log.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/GenericPath.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/NorvaneProcessor/SamplesManagerRecord.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <rapidxml/rapidxml.hpp>

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Norvane::WrapperLib {
namespace {

constexpr int kRead = 1;
constexpr int kFailed = 2;
constexpr int kMaxVersionPart = 127;

std::string_view FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

void CheckVersionPart(int value, const char* part) {
  if (value > kMaxVersionPart)
    NV_THROW(std::string("Version ") + part + " should be inferior to 127");
  // Stored in a byte: a negative part would come back as a large number.
  if (value < 0)
    NV_THROW(std::string("Version ") + part + " should not be negative");
}

// The library is loaded from the install folders by relative path: its name must not carry a
// folder of its own, and its folder must not climb out of them.
void CheckLibraryName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    NV_THROW("Attribute (libname) must be a bare file name, not: " + name);
}

void CheckLibraryFolder(const std::string& folder) {
  bool valid = !folder.empty() && folder.front() != '/' && folder.find('\0') == std::string::npos;
  for (const auto& part : std::filesystem::path(folder))
    valid = valid && part != "..";
  if (!valid)
    NV_THROW("Attribute (libpath64) must be a relative folder without '..' parts, not: " + folder);
}

bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

} // namespace

ContentLoader::ContentLoader(int32_t instrument, bool readProcessors, std::vector<std::string> controllerNames)
    : mInstrumentId(instrument), mReadProcessors(readProcessors), mControllerNames(std::move(controllerNames)),
      mSamplesManager(std::make_shared<RawAudioSampleWriter>()) {
  mContext.mDescriptorSet = FindInstrumentParamDesc(instrument);
  mContext.mLoader = this;
}

ContentLoader::~ContentLoader() = default;

void ContentLoader::OnItemListsAndMappingsRead(ParsingContext&) {}
void ContentLoader::OnConstantsRead(NumericConstants&) {}

void ContentLoader::SetSamplesManager(std::shared_ptr<const ISamplesManager> manager) {
  mSamplesManager = manager ? std::move(manager) : std::make_shared<RawAudioSampleWriter>();
}

const ISamplesManager& ContentLoader::GetSamplesManager() const { return *mSamplesManager; }

int ContentLoader::ReadContent(const std::string& /*hostName*/) {
  const std::string path = GetFileName();
  mContext.SetTopLevelDocument(path);
  CTiming timing("Read Parameter XML " + std::string(FileNameOf(path)), LogInfo, "timing");
  InstrumentParamDescArray::GetInstance()->Add(mInstrumentId);

  if (path.empty()) {
    CLog::Log("description", LogNotice, "[XML] File not initialized, unlock and exit.");
    return kFailed;
  }
  CLog::Log("description", LogNotice, "Parsing processor contents file ", path);

  try {
    ReadDocument(path);
  } catch (const std::exception& error) {
    CLog::Log("description", LogError, "[XML] Error on parse file ", path, " : ", error.what());
    mContext.ClearIncludes();
    return kFailed;
  } catch (...) {
    CLog::Log("description", LogError, "[XML] Error on parse file ", path);
    mContext.ClearIncludes();
    return kFailed;
  }

  CLog::Log("description", LogInfo, "[XML] Check Internal Params Mandatory.");
  const bool mandatoryPresent = CheckNorvaneMandatoryParameterDescriptors();
  mContext.ClearIncludes();
  if (!mandatoryPresent) {
    CLog::Log("description", LogNotice, "[XML] CheckNorvaneMandatoryParameterDescriptors failed, exit.", path);
    return kFailed;
  }
  return kRead;
}

void ContentLoader::ReadDocument(const std::string& path) {
  // Large (the parser's pool lives inside): kept off the stack.
  auto document = std::make_unique<XmlDocument>();
  std::string text;
  try {
    mRootNode = xml_tools::LoadRootNode(path, document.get(), text);
  } catch (const CException& error) {
    CLog::Log("description", LogDebug, error.what());
    mRootNode = nullptr;
  }
  if (!mRootNode)
    NV_THROW("Node (rootnode) required not defined ");
  // The root points into the document: forget it whichever way this function ends.
  struct RootReset {
    XmlNode*& root;
    ~RootReset() { root = nullptr; }
  } rootReset{mRootNode};
  const XmlNode* root = mRootNode;

  ReadRootAttributes(root);
  ReadProcessors(root);

  mContext.mNumericConstants.clear();
  mContext.mStringConstants.clear();
  if (!ParseConstants(root, mContext))
    NV_THROW("[Param XML] Couldn't parse constants node.");
  OnConstantsRead(mContext.mNumericConstants);

  mContext.mDescriptorSet = &InstrumentParamDescArray::GetInstance()->At(mInstrumentId);
  ReadItemLists(root, mContext, true);
  ReadMappingTables(root, mContext);
  OnItemListsAndMappingsRead(mContext);

  ReadParametersNode(root);
}

void ContentLoader::ReadRootAttributes(const XmlNode* root) {
  InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(mInstrumentId);
  int major = 0;
  int minor = 0;
  int bugfix = 0;
  xml_tools::GetVersion(root, major, minor, bugfix);
  CheckVersionPart(major, "major");
  CheckVersionPart(minor, "minor");
  CheckVersionPart(bugfix, "bugfix");
  set.SetVersion(static_cast<uint8_t>(major), static_cast<uint8_t>(minor), static_cast<uint8_t>(bugfix));

  const xml_tools::FoundAttribute generated = xml_tools::FindAttribute(root, "instrument_version_generated");
  set.SetInstrumentVersionGenerated(
      generated ? std::string(generated.attribute->value(), generated.attribute->value_size()) : std::string());

  const auto readBool = [root](const char* name, bool& target) {
    if (const xml_tools::FoundAttribute attribute = xml_tools::FindAttribute(root, name))
      target = xml_tools::GetBoolAttribute(attribute.attribute, "rootnode");
  };
  readBool("sonvista_params", mSonvistaParams);
  readBool("allow-assignable-internal-param", mAllowAssignableInternal);
  readBool("midi-assignable-by-default", mMidiAssignableByDefault);
}

void ContentLoader::ReadProcessors(const XmlNode* root) {
  const XmlNode* first = root->first_node("processor");
  const XmlNode* last = first ? root->last_node("processor") : nullptr;
  // No processor element at all is not "a single one": the main processor then comes from
  // the store like with several.
  const bool single = first && first == last;
  if (mReadProcessors)
    for (const XmlNode* node = first; node; node = node->next_sibling("processor"))
      ReadProcessor(node, single);

  if (single) {
    mMainProcessorInstance = xml_tools::GetRequiredAttribute(first, "instance");
  } else {
    // Logs "ProcessorDescriptors: main processor not found." when none is marked.
    mMainProcessorInstance = ProcessorDescriptors::GetInstance()->GetMainDescriptor().mProcessorInstanceName;
  }
}

void ContentLoader::ReadProcessor(const XmlNode* node, bool singleProcessor) {
  const std::string instance = xml_tools::GetRequiredAttribute(node, "instance");
  const std::string libraryName = xml_tools::GetRequiredAttribute(node, "libname");
  xml_tools::GetRequiredAttribute(node, "libpath"); // required, though only the 64-bit folder is used
  const std::string libraryFolder = xml_tools::GetRequiredAttribute(node, "libpath64");
  CheckLibraryName(libraryName);
  CheckLibraryFolder(libraryFolder);
  const std::string libraryPath = libraryFolder + "/" + libraryName + ".so";

  bool isMain = singleProcessor;
  if (const xml_tools::FoundAttribute attribute = xml_tools::FindAttribute(node, "is_main"))
    isMain = xml_tools::GetBoolAttribute(attribute.attribute, instance);

  ProcessorDescriptors& descriptors = *ProcessorDescriptors::GetInstance();
  if (descriptors.Contains(instance))
    NV_THROW("Duplicate processor name " + instance);
  if (!descriptors.AddDescriptor(libraryPath, instance, isMain))
    CLog::Log("description", LogError, "processor descriptor could not be added", "\n[LOG] ## ", "instance_name", " = ",
              instance);
  CLog::Log("description", LogInfo, "Processor : id=", instance, ", name=", libraryPath);
}

ContentLoader::IncludedXmlFile ContentLoader::ReadIncludedXmlFile(const XmlNode* element, ParsingContext& context) {
  namespace fs = std::filesystem;
  const std::string filename = xml_tools::GetRequiredAttribute(element, "filename");
  const fs::path joined = fs::path(context.mDocumentPath).parent_path() / fs::path(filename);
  const std::string joinedText = ToGenericPath(joined.string());

  // An include may only name a file inside the top-level document's folder (symbolic links
  // resolved), so the description cannot make the plug-in read any file of the machine.
  std::error_code error;
  const fs::path absoluteJoined = fs::absolute(joined, error);
  const fs::path absolute = error ? fs::path() : fs::weakly_canonical(absoluteJoined, error);
  if (context.mRootFolder.empty() || error || !IsInsideFolder(absolute, context.mRootFolder))
    NV_THROW("xml file '" + joinedText + "' is outside the folder of the processor description.");
  if (!fs::exists(joined, error))
    NV_THROW("xml file '" + joinedText + "' not found.");

  const std::string key = absolute.string();
  auto [entry, inserted] = context.mIncludeCache.try_emplace(key);
  if (inserted || !entry->second) {
    const auto forget = [&] { context.mIncludeCache.erase(entry); };
    std::string text = xml_tools::ReadFile(key);
    if (text.empty()) {
      forget();
      NV_THROW("Failed to parse xml file '" + ToGenericPath(key) + "'");
    }
    try {
      entry->second = std::make_unique<XMLDocumentHolder>(std::move(text), false, key);
    } catch (const CException& parseError) {
      CLog::Log("description", LogDebug, parseError.what());
      forget();
      NV_THROW("Failed to parse xml file '" + ToGenericPath(key) + "'");
    }
    ++context.mIncludeParseCount;
  }

  XMLDocumentHolder& document = *entry->second;
  XmlNode* root = document.GetRoot();
  if (!root || root->type() != rapidxml::node_element)
    NV_THROW("xml file '" + ToGenericPath(key) + "' has no root node.");
  return IncludedXmlFile{&document, root, key};
}

} // namespace Norvane::WrapperLib
