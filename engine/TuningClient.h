#pragma once

// The engine's microtuning client: retunes notes and filters the notes the master's scale does
// not use, while an MTS-ESP master runs. Without the library, its functions or a master,
// tuning stays twelve-tone equal temperament and nothing is filtered.
//
// Queries come from the audio thread: they allocate nothing, take no lock, and recompute a
// logarithm only when the master's frequency for the note has changed.

#include <cstdint>

namespace Norvane::Platform::Mts {
struct Binding;
}

namespace Norvane::engine {

class TuningClient {
public:
  static constexpr int kNotes = 128;
  static constexpr int kChannels = 16;

  // Reads through the process-wide binding (made on first use) and registers with the master.
  TuningClient();
  // Reads through `binding`, which must outlive the client.
  explicit TuningClient(const Platform::Mts::Binding& binding);
  // Deregisters from the master.
  ~TuningClient();
  TuningClient(const TuningClient&) = delete;
  TuningClient& operator=(const TuningClient&) = delete;

  // Whether the master drops this note-on. Notes past 127 are never filtered.
  bool IsNoteFiltered(uint8_t note, int channel);
  // The master's pitch of the note relative to its equal-tempered pitch, in semitones; 0 without
  // a master or when the master's frequency is not a positive finite number.
  double GetRetuning(uint8_t note, int channel);
  // Whether the library is present and reports a running master.
  bool HasMaster() const;

  const char* GetScaleName() const { return mScaleName; }
  double GetReferenceFrequency(uint8_t note) const { return mReference[note & 0x7F]; }

private:
  struct Retuning {
    static constexpr uint8_t kRatioValid = 1;
    static constexpr uint8_t kSemitonesValid = 2;
    uint8_t mFlags = 0;
    double mFrequency = 0.0;
    double mRatio = 1.0;
    double mSemitones = 0.0;
  };

  double Retune(Retuning& record, double frequency, int note) const;

  const Platform::Mts::Binding& mBinding;
  double mReference[kNotes];
  double mInverseReference[kNotes];
  Retuning mLocal[kNotes];
  Retuning mMaster[kNotes];
  Retuning mChannel[kChannels][kNotes];
  char mScaleName[32] = "12-TET";
  bool mFilterQueried = false;
  bool mChannelFilteringPossible = false;
  bool mChannelValid = false;
  bool mRetuningQueried = false;
  // The client's own tuning is never used here: without a master, notes stay equal-tempered.
  static constexpr bool kLocalTuning = false;
};

// The forms the voice machinery calls with a client that may be absent.
inline bool IsNoteFiltered(TuningClient* client, uint8_t note, int channel) {
  return client != nullptr && client->IsNoteFiltered(note, channel);
}
inline double GetRetuning(TuningClient* client, uint8_t note, int channel) {
  return client != nullptr ? client->GetRetuning(note, channel) : 0.0;
}

} // namespace Norvane::engine
