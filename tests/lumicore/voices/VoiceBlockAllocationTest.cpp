// The engine's note path over whole blocks, with every voice class in it, allocates nothing.

#include "dsp/ProcessContext.h"
#include "engine/ChordGenerator.h"
#include "engine/Glider.h"
#include "engine/IAftertouchAndMPEManager.h"
#include "engine/TuningClient.h"
#include "tests/lumicore/voices/FakeVoiceEngine.h"
#include "tests/lumicore/voices/TunableMts.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace Norvane::engine {
namespace {

// The voice hooks reach the glider and the MPE manager, as the engine's do.
class FakeEngine : public ::Norvane::Test::FakeVoiceEngine, public KeyboardMPEManager {
public:
  FakeEngine() {
    SetSampleRate(48000.f, 48);
    mGlider.Prepare(48000.f, 48);
    mGlider.SetParameter(KeyboardGlider::kOn, 1.f);
    mGlider.SetParameter(KeyboardGlider::kTime, 0.1f);
  }

  void OnVoiceStart(uint32_t voice, NoteInfo note, bool legato) override {
    FakeVoiceEngine::OnVoiceStart(voice, note, legato);
    MPEStartValues values;
    values.mChannelBend = 1.f;
    values.mChannelPressure = 0.3f;
    StartVoiceMPE(note.mChannel, voice, legato, values);
    mGlider.StartGlide(voice, note.mNote, GetTuningClient(), note.mChannel);
  }
  void OnVoiceEnd(uint32_t voice) override {
    FakeVoiceEngine::OnVoiceEnd(voice);
    if (IsMPEEnabled())
      RemoveVoiceFromChannel(voice, GetVoice(voice).mNote.mChannel);
  }
  void SetPressureGlobal(bool) override {}
  void GetVoicesOfNote(uint8_t note, uint8_t, FixedList<uint32_t, 32>& voices) override {
    for (uint32_t v : GetActiveVoices())
      if (GetVoice(v).mNote.mNote == note)
        voices.PushBack(v);
  }
  void SetVoicePressure(uint32_t, float) override {}
  void SetGlobalPressure(float) override {}
  void SetVoiceBrightness(uint32_t, float) override {}

  KeyboardGlider mGlider;
};

TEST(VoiceBlockAllocationTest, FullBlocksOfNotesChordsSustainAndPolyphonyChangesAllocateNothing) {
  const auto& mts = ::Norvane::Test::TunableMts::Fresh();
  mts.SetFiltered(61, true);
  mts.SetFrequency(69, 432.0);
  TuningClient client(mts.Binding());
  FakeEngine engine;
  engine.mTuning = &client;
  ChordGenerator chords;
  chords.Prepare(48000.f, 48);
  dsp::EngineEventList input;
  dsp::EngineEventList events;
  dsp::ProcessContext context;
  context.mMidiIn = &input;
  context.mMidiOut = &events;
  context.mNbFrames = 48;
  const int polyphony[] = {10, 8, 0, 1, 12, 2};

  auto runBlock = [&](int block) {
    chords.SetParameter(ChordGenerator::kChordOn, block % 7 < 5 ? 1.f : 0.f);
    chords.SetParameter(ChordGenerator::kChordKey1 + 4 + block % 3, 1.f);
    chords.SetParameter(ChordGenerator::kChordKey1 + 5 + block % 3, 0.f);
    chords.SetParameter(ChordGenerator::kRecordMode, block % 11 == 3 ? 1.f : 0.f);
    engine.SetSustain(block % 4 == 1);
    if (block % 5 == 0)
      engine.SetPolyphonyMode(polyphony[(block / 5) % 6]);
    if (block % 13 == 0)
      engine.SetMPEEnabled(!engine.IsMPEEnabled());
    engine.SetGlobalBend(static_cast<float>(block % 5) - 2.f);

    input.Clear();
    for (uint32_t i = 0; i < dsp::EngineEventList::kCapacity; ++i) {
      const auto note = static_cast<uint8_t>(36 + (i * 7 + block) % 60);
      const auto channel = static_cast<uint8_t>(i % 16);
      const uint8_t status = i % 9 == 8 ? 0xA0 : (i + block) % 3 == 0 ? 0x80 : 0x90;
      input.Push(::Norvane::Test::FakeVoiceEngine::Event(static_cast<uint8_t>(status | channel), note, 100));
    }
    events.Clear();
    dsp::RunChild(chords, context);
    engine.AdvanceBlockCounter();
    for (uint32_t i = 0; i < events.mCount; ++i)
      engine.HandleNoteEvent(events.mEvents[i]);
    engine.UpdateVoices();
    for (uint32_t i = 0; i < input.mCount; ++i)
      if ((input.mEvents[i].mStatus & 0xF0) == 0xA0)
        engine.HandlePolyAftertouch(input.mEvents[i].mData1, input.mEvents[i].mStatus & 0x0F, 90);
    engine.UpdateMPE(engine.GetActiveVoices());
    dsp::ProcessContext gliderContext;
    gliderContext.mNbFrames = 48;
    dsp::RunChild(engine.mGlider, gliderContext);
    for (uint32_t v = 0; v < 32; ++v)
      if ((v + block) % 3 == 0)
        engine.Finish(v);
    engine.mCalls.clear();
  };

  runBlock(0);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 1; block < 400; ++block)
    runBlock(block);
  const auto allocations = scope.Count();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(events.mCount, dsp::EngineEventList::kCapacity); // the lists ran full
  EXPECT_GT(engine.GetActiveVoiceCount(), 0u);
}

} // namespace
} // namespace Norvane::engine
