#pragma once

#include "basictools/xml/XmlTypes.h"
#include "jucenorvanelib/src/Midi/MidiAssignmentConfig.h"
#include "jucenorvanelib/src/Midi/MidiConfigManager.h"

#include <vector>

namespace Norvane::JuceNorvaneLib {

// Appends one configuration per "midiconfig" child of the node, in document order. Throws the
// XML tools' error for an invalid "onlyifchanged".
void GetMidiConfigsFromXmlDocument(std::vector<MidiAssignmentConfig>& out, const XmlNode* node,
                                   const MidiParamNameResolver& resolver);

// One "midiconfig" element. The user controllers file (controllerFile) holds the editable entries
// only, with or without a parameter; the other files the assigned CC entries.
void WriteMidiConfigNode(XmlDocument& document, XmlNode* parent, const MidiAssignmentConfig& config,
                         bool controllerFile);
void WriteAssignmentNode(XmlDocument& document, XmlNode* parent, const char* numberAttribute, int number,
                         int paramId, bool relative, float min, float max, int channel, bool controllerFile);
void WriteRPNAssignmentNodes(XmlDocument& document, XmlNode* parent, const MidiAssignmentConfig::RPNMap& map,
                             bool nrpn);

} // namespace Norvane::JuceNorvaneLib
