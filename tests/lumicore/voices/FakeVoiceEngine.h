#pragma once

// A stand-in for the engine's side of the voice manager: records every hook call and answers
// IsVoiceFinished from flags the test sets (a voice falls silent when the test says so).

#include "dsp/ProcessContext.h"
#include "engine/IVoiceManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::Test {

struct HookCall {
  enum Kind : uint8_t { kStart, kRelease, kKill, kEnd };
  Kind mKind;
  uint32_t mVoice;
  engine::NoteInfo mNote;
  bool mLegato;
};

class FakeVoiceEngine : public engine::KeyboardVoiceManager {
public:
  FakeVoiceEngine() { mCalls.reserve(8192); }

  void OnVoiceStart(uint32_t voice, engine::NoteInfo note, bool legato) override {
    mCalls.push_back({HookCall::kStart, voice, note, legato});
    if (!legato)
      mFinished[voice] = false;
  }
  bool IsVoiceFinished(uint32_t voice) override { return mFinished[voice]; }
  void OnVoiceRelease(uint32_t voice) override { mCalls.push_back({HookCall::kRelease, voice, {}, false}); }
  engine::TuningClient* GetTuningClient() override { return mTuning; }
  void OnVoiceKill(uint32_t voice) override { mCalls.push_back({HookCall::kKill, voice, {}, false}); }
  void OnVoiceEnd(uint32_t voice) override { mCalls.push_back({HookCall::kEnd, voice, {}, false}); }

  static dsp::EngineEvent Event(uint8_t status, uint8_t data1, uint8_t data2) {
    dsp::EngineEvent event;
    event.mKind = 1;
    event.mStatus = status;
    event.mData1 = data1;
    event.mData2 = data2;
    return event;
  }
  void Press(uint8_t note, uint8_t channel = 0, uint8_t velocity = 100) {
    HandleNoteEvent(Event(static_cast<uint8_t>(0x90 | channel), note, velocity));
  }
  void Lift(uint8_t note, uint8_t channel = 0, uint8_t velocity = 64) {
    HandleNoteEvent(Event(static_cast<uint8_t>(0x80 | channel), note, velocity));
  }
  // The voice falls silent (envelope or kill fade over).
  void Finish(uint32_t voice) { mFinished[voice] = true; }
  // The engine's per-block order without new notes.
  void Block() {
    AdvanceBlockCounter();
    UpdateVoices();
  }

  // The calls so far as text ("start 0 60", "start 0 64 legato", "release 1", "kill 2",
  // "end 0"), then forgotten.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    for (const HookCall& call : mCalls) {
      static const char* const kNames[] = {"start", "release", "kill", "end"};
      std::string line = std::string(kNames[call.mKind]) + " " + std::to_string(call.mVoice);
      if (call.mKind == HookCall::kStart) {
        line += " " + std::to_string(call.mNote.mNote);
        if (call.mLegato)
          line += " legato";
      }
      lines.push_back(line);
    }
    mCalls.clear();
    return lines;
  }

  bool mFinished[kVoices] = {};
  engine::TuningClient* mTuning = nullptr;
  std::vector<HookCall> mCalls;
};

} // namespace Norvane::Test
