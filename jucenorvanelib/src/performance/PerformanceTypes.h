#pragma once

#include <cstddef>
#include <cstdint>

namespace Norvane::JuceNorvaneLib::Performance {

// One host block as the slot mixer measured it.
struct AudioTiming {
  float blockTime = 0.0f;  // the whole host block, ms
  float slotTime[4] = {};  // per engine slot: its processing time per sample, us; 0 for an unused slot
  uint16_t numSamples = 0; // the host block's sample count
  uint16_t numInputs = 0;  // the host block's input bus count
  float sampleRate = 0.0f; // Hz
};
// Seven 32-bit positions: statistics columns are indexed by position.
static_assert(sizeof(AudioTiming) == 28);
static_assert(offsetof(AudioTiming, slotTime) == 4 && offsetof(AudioTiming, numSamples) == 20 &&
              offsetof(AudioTiming, numInputs) == 22 && offsetof(AudioTiming, sampleRate) == 24);

// One frame rendered through OpenGL, in ms. Stock JUCE has no such report: the editor's render
// context measures what it can and fills this record.
struct OpenGLContextStatistics {
  enum Index : size_t {
    // Since the previous frame started; not dumped.
    SincePreviousFrame = 0,
    // From the end of the frame-rate wait to the end of the buffer swap.
    Frame = 1,
    // Waiting for the message thread before painting components.
    MessageManagerLock = 2,
    // Painting the components into the frame.
    Repaint = 3,
    // The renderer's own drawing.
    RenderOpenGL = 4,
    SwapBuffers = 5,
    // From a GPU timer query; 0 in frames that read no result.
    Gpu = 6,
    Count = 7,
  };
  float values[Count] = {};
};
static_assert(sizeof(OpenGLContextStatistics) == 28);

// Minimum, maximum and mean per 32-bit position of a record.
struct TimingStatistics {
  float minimum[7] = {};
  float maximum[7] = {};
  float mean[7] = {};
};

struct NamedDataPoint {
  char unit[2] = {};  // not terminated when both characters are used
  uint16_t count = 0; // saturates at 65535
  float value = 0.0f;
};

struct DumpOptions {
  bool audio = true;
  bool render = true;
  bool named = true;
  bool liveOnly = false;   // dump the histories even when a recording holds records
  bool clearAfter = false; // empty the recordings and the last recording name afterwards
};

// Resident set and its peak, bytes.
struct MemoryUsage {
  uint64_t workingSet = 0;
  uint64_t peakWorkingSet = 0;
};

} // namespace Norvane::JuceNorvaneLib::Performance
