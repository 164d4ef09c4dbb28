#include "jucenorvanelib/src/Midi/MidiConfigXml.h"

#include "basictools/CLocaleNumbers.h"
#include "basictools/Log.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "midi";

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }

const XmlAttribute* Find(const XmlNode* node, std::string_view name) {
  return XMLUtils::GetAttribute(name, node, nullptr);
}

std::string TextOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }

// atoi and atof under the "C" locale: the leading number, anything else 0.
int IntOf(const XmlAttribute* attribute) { return CLocaleNumbers::Atoi(TextOf(attribute)).value_or(0); }
float FloatOf(const XmlAttribute* attribute) { return static_cast<float>(CLocaleNumbers::Atof(TextOf(attribute))); }

struct AssignmentRead {
  int controller = -1;
  int number = -1;
  bool nrpn = false;
  int channel = -1;
  int paramId = -1;
  float min = 0.0f;
  float max = 1.0f;
  bool relative = false;
  int takeover = kTakeoverNone;
  bool ignore = false;
  bool editable = false;
  bool onlyIfChanged = false;
  bool nonExclusive = false;
  bool sendByAction = false;
};

// Reads one "assignment"; false (logged) when it is skipped.
bool ReadAssignment(const XmlNode* node, const MidiParamNameResolver& resolver, AssignmentRead& out) {
  if (const XmlAttribute* a = Find(node, "controller"))
    out.controller = IntOf(a);
  if (const XmlAttribute* a = Find(node, "rpn"))
    out.number = IntOf(a);
  if (const XmlAttribute* a = Find(node, "nrpn")) {
    out.number = IntOf(a);
    out.nrpn = true;
  }
  const XmlAttribute* paramId = Find(node, "paramid");
  const XmlAttribute* paramName = Find(node, "param");
  if (paramId && paramName) {
    NV_LOG_AT(kCategory, LogError, " Can't have both 'param' and 'paramid' attributes.");
    return false;
  }
  if (paramId)
    out.paramId = IntOf(paramId);
  if (paramName) {
    if (!resolver) {
      NV_LOG_AT(kCategory, LogError, "Can't use a param name in that context. Please use paramid instead.");
      return false;
    }
    const std::string name = TextOf(paramName);
    out.paramId = resolver(name);
    if (out.paramId == -1) {
      NV_LOG_AT(kCategory, LogError, "Can't load param name ", name);
      return false;
    }
  }
  if (const XmlAttribute* a = Find(node, "isrelative"))
    out.relative = IntOf(a) == 1;
  if (const XmlAttribute* a = Find(node, "min"))
    out.min = std::max(FloatOf(a), 0.0f);
  if (const XmlAttribute* a = Find(node, "max"))
    out.max = std::min(FloatOf(a), 1.0f);
  if (const XmlAttribute* a = Find(node, "channel"))
    out.channel = IntOf(a);
  if (const XmlAttribute* a = Find(node, "editable"))
    out.editable = IntOf(a) != 0;
  if (const XmlAttribute* a = Find(node, "takeover")) {
    const std::string word = TextOf(a);
    auto it = std::find(kMidiTakeoverModeNames.begin(), kMidiTakeoverModeNames.end(), word);
    if (it == kMidiTakeoverModeNames.end()) {
      NV_LOG_AT(kCategory, LogError, " Unknown takeover mode : ", word);
      return false;
    }
    out.takeover = static_cast<int>(it - kMidiTakeoverModeNames.begin());
  }
  if (const XmlAttribute* a = Find(node, "ignore"))
    out.ignore = IntOf(a) == 1;
  out.onlyIfChanged = XMLUtils::GetBoolAttribute("onlyifchanged", node, nullptr, false);
  if (const XmlAttribute* a = Find(node, "non-exclusive-param-assignment"))
    out.nonExclusive = IntOf(a) != 0;
  if (const XmlAttribute* a = Find(node, "sendrpnbyaction"))
    out.sendByAction = IntOf(a) != 0;

  if (out.controller >= 0 && out.number >= 0) {
    NV_LOG_AT(kCategory, LogError, " Error : We cannot have CC and RPN/NRPN assigned to the same param");
    return false;
  }
  return true;
}

} // namespace

void GetMidiConfigsFromXmlDocument(std::vector<MidiAssignmentConfig>& out, const XmlNode* node,
                                   const MidiParamNameResolver& resolver) {
  if (!node)
    return;
  for (const XmlNode* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element || NameOf(child) != "midiconfig")
      continue;
    const XmlAttribute* name = Find(child, "name");
    if (!name)
      continue;
    MidiAssignmentConfig& config = out.emplace_back();
    const XmlAttribute* factory = Find(child, "factory");
    config.SetName(TextOf(name), factory && IntOf(factory) > 0);
    const XmlAttribute* readOnly = Find(child, "readonly");
    config.mReadOnly = readOnly && IntOf(readOnly) > 0;

    for (const XmlNode* item = child->first_node(); item; item = item->next_sibling()) {
      if (item->type() != rapidxml::node_element || NameOf(item) != "assignment")
        continue;
      AssignmentRead read;
      if (!ReadAssignment(item, resolver, read))
        continue;
      if (read.controller >= kNbControllersPerChannel) {
        // Its index would be another channel's controller.
        NV_LOG_AT(kCategory, LogError, " Error : CC ", read.controller, " is out of range (0 to 129)");
      } else if (read.controller >= 0) {
        if (read.controller == 0 || read.controller == 32)
          NV_LOG_AT(kCategory, LogError, " Error : CC ", read.controller,
                    " is used internally for playlist/song selection. Please use another CC");
        else if (read.controller >= 120)
          NV_LOG_AT(kCategory, LogError,
                    " Error : CC >= 120 are used internally for VST3 Program Changes. Please use another CC.");
        config.AddCCAssignment(read.controller, read.channel, read.paramId, read.ignore, read.onlyIfChanged);
        config.SetMinMax(read.controller, read.channel, read.min, read.max);
        config.SetRelative(read.controller, read.channel, read.relative);
        config.SetTakeoverMode(read.controller, read.channel, read.takeover);
        config.SetEditable(read.controller, read.channel, read.editable);
        config.SetNonExclusive(read.controller, read.channel, read.nonExclusive);
      } else if (read.number >= 0) {
        config.AddRPNAssignment(read.number, read.channel, read.paramId, read.sendByAction, read.nrpn);
        config.SetRPNMinMax(read.number, read.channel, read.min, read.max, read.nrpn);
        config.SetRPNEditable(read.number, read.channel, read.editable, read.nrpn);
        config.SetRPNNonExclusive(read.number, read.channel, read.nonExclusive, read.nrpn);
      }
    }
  }
}

void WriteAssignmentNode(XmlDocument& document, XmlNode* parent, const char* numberAttribute, int number,
                         int paramId, bool relative, float min, float max, int channel, bool controllerFile) {
  XmlNode* node = xml_tools::AppendChildNode(document, "assignment", parent);
  xml_tools::AppendAttribute(document, node, numberAttribute, std::to_string(number));
  xml_tools::AppendAttribute(document, node, "paramid", std::to_string(paramId));
  if (relative)
    xml_tools::AppendAttribute(document, node, "isrelative", "1");
  if (min != 0.0f)
    xml_tools::AppendAttribute(document, node, "min", CLocaleNumbers::FormatFixed6(min));
  if (max != 1.0f)
    xml_tools::AppendAttribute(document, node, "max", CLocaleNumbers::FormatFixed6(max));
  xml_tools::AppendAttribute(document, node, "channel", std::to_string(channel));
  if (controllerFile)
    xml_tools::AppendAttribute(document, node, "editable", "1");
}

void WriteRPNAssignmentNodes(XmlDocument& document, XmlNode* parent, const MidiAssignmentConfig::RPNMap& map,
                             bool nrpn) {
  for (const auto& [key, entry] : map) {
    if (!entry.mEditable)
      continue;
    const int signedKey = static_cast<int32_t>(key);
    const int channel = signedKey >= 0 ? signedKey / kNbRPNNumbers : -((-signedKey + kNbRPNNumbers - 1) / kNbRPNNumbers);
    WriteAssignmentNode(document, parent, nrpn ? "nrpn" : "rpn", signedKey - channel * kNbRPNNumbers,
                        entry.mParamId, false, entry.mMin / 16383.0f, entry.mMax / 16383.0f, channel, true);
  }
}

void WriteMidiConfigNode(XmlDocument& document, XmlNode* parent, const MidiAssignmentConfig& config,
                         bool controllerFile) {
  XmlNode* node = xml_tools::AppendChildNode(document, "midiconfig", parent);
  xml_tools::AppendAttribute(document, node, "name", config.mName);
  xml_tools::AppendAttribute(document, node, "factory", config.mFactory ? "1" : "0");

  for (int channel = 0; channel < kNbChannels; ++channel) {
    for (int cc = 0; cc < kNbControllersPerChannel; ++cc) {
      auto it = config.mCCAssignments.find(static_cast<uint32_t>(cc + channel * kNbControllersPerChannel));
      if (it == config.mCCAssignments.end())
        continue;
      const MidiCCAssignment& entry = it->second;
      const bool written = controllerFile ? entry.mEditable : entry.mParamId != -1;
      if (written)
        WriteAssignmentNode(document, node, "controller", cc, entry.mParamId, entry.mRelative != 0,
                            entry.mMin / 127.0f, entry.mMax / 127.0f, channel, controllerFile);
    }
  }
  if (controllerFile) {
    WriteRPNAssignmentNodes(document, node, config.mNRPNAssignments, true);
    WriteRPNAssignmentNodes(document, node, config.mRPNAssignments, false);
  }
}

} // namespace Norvane::JuceNorvaneLib
