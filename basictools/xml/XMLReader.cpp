#include "basictools/xml/XMLReader.h"

#include "basictools/Log.h"
#include "basictools/xml/xml_tools.h"

#include <rapidxml/rapidxml.hpp>

#include <fstream>

namespace Norvane {

XMLReader::XMLReader(const std::string& path) {
  if (!std::ifstream(path, std::ios::in | std::ios::binary).is_open()) {
    NV_LOG("gui", LogError, " File not found : ", path);
    return;
  }
  mDocument = std::make_unique<XmlDocument>();
  mRootNode = xml_tools::LoadRootNode(path, mDocument.get(), mText);
  mLoaded = mRootNode != nullptr;
  if (!mLoaded)
    NV_LOG("gui", LogError, " Error on opening XML file : ", path);
}

XMLReader::~XMLReader() = default;

} // namespace Norvane
