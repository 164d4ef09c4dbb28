#pragma once

// What the VST3 fixture module records of its host's calls, and the knobs the tests turn. The
// module exports one instance as "Vst3FixtureProbe".

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace Norvane::Test {

struct FixturePoint {
  int32_t block;
  uint32_t id;
  int32_t offset;
  double value;
};

struct FixtureEvent {
  int32_t block;
  uint16_t type;
  int16_t channel;
  int16_t pitch;
  float velocity;
  int32_t offset;
};

struct FixtureProbe {
  static constexpr int kMaxRecords = 512;

  // Knobs.
  int32_t stateBytes = 16;      // what the controller's getState writes
  int32_t failInfoIndex = -1;   // getParameterInfo fails for this index
  int32_t emitOutputId = -1;    // the next process reports one output change of this ID
  double emitOutputValue = 0.0;
  int32_t latency = 0;
  int32_t restartInProcess = 0; // the next process asks its handler for this restart
  int32_t parameterCount = 8;   // at most the fixture's 8 parameters
  bool noEventBus = false;      // the component offers no event input bus
  int32_t renameIndex = -1;     // getParameterInfo gives this index the title below
  char16_t renameTitle[64] = {};
  int32_t flagsIndex = -1;      // getParameterInfo gives this index the flags below
  int32_t flags = 0;

  // Life.
  int32_t liveObjects = 0;      // plug-in objects and the factory
  int32_t initializeCalls = 0, terminate = 0;
  int32_t connectCalls = 0, connectedToSelf = 0, disconnectCalls = 0;
  int32_t setComponentStateCalls = 0;
  char16_t hostName[128] = {};
  Steinberg::Vst::IComponentHandler* handler = nullptr;

  // Set-up: "a0", "s", "a1", "p1", "p0" in call order (active, set-up, processing).
  char sequence[256] = {};
  Steinberg::Vst::ProcessSetup setup{};

  // Blocks.
  int32_t processCalls = 0;
  int32_t frames[kMaxRecords] = {};
  int32_t mainInChannels = 0, mainOutChannels = 0, auxChannels = 0;
  bool auxNull = true;
  bool hadEvents = false;
  Steinberg::Vst::ProcessContext lastContext{};
  FixturePoint points[kMaxRecords] = {};
  int32_t pointCount = 0;
  FixtureEvent events[kMaxRecords] = {};
  int32_t eventCount = 0;
  int32_t arrangementCalls = 0;
  int32_t arrangementInputs = 0, arrangementOutputs = 0;
  uint64_t arrangementIn = 0, arrangementOut = 0;

  // The controller's side.
  FixturePoint controllerSets[kMaxRecords] = {}; // setParamNormalized, block = call order
  int32_t controllerSetCount = 0;
  int32_t setStateBytes = -1;
  unsigned char setStateData[2048] = {}; // the first bytes setState read
  int32_t midiAssignmentQueries = 0;

  void Append(const char* step) {
    std::size_t used = std::strlen(sequence);
    if (used + std::strlen(step) + 2 < sizeof sequence) {
      if (used)
        std::strcat(sequence, " ");
      std::strcat(sequence, step);
    }
  }
};

using FixtureProbeProc = FixtureProbe* (*)();

} // namespace Norvane::Test
