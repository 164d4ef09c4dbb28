#pragma once

class AAX_IMIDINode;

namespace Norvane::Lumibridge {

class CFakeHostVST3;
class EventList;
class ParameterChanges;

// Turns one block of AAX MIDI into what a VST3 processor takes: notes and poly pressure as
// events, controllers, pitch bend, aftertouch and program changes as parameter changes through
// the plug-in's MIDI mapping. Render thread; allocates nothing.
class CHandleMidi {
public:
  // A null event list (no event input bus) drops notes and pressure.
  static void PushInputMidiEvents(CFakeHostVST3* host, AAX_IMIDINode* node, EventList* events,
                                  ParameterChanges* changes);
};

} // namespace Norvane::Lumibridge
