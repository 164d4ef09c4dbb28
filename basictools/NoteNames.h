#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace Norvane {

namespace detail {

constexpr std::array<std::array<char, 6>, 128> MakeMidiNoteNameChars() {
  constexpr const char* kPitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::array<std::array<char, 6>, 128> names{};
  for (int note = 0; note < 128; ++note) {
    auto& name = names[static_cast<size_t>(note)];
    size_t length = 0;
    for (const char* c = kPitchClasses[note % 12]; *c != '\0'; ++c)
      name[length++] = *c;
    const int octave = note / 12 - 2;
    if (octave < 0)
      name[length++] = '-';
    name[length++] = static_cast<char>('0' + (octave < 0 ? -octave : octave));
  }
  return names;
}

inline constexpr auto kMidiNoteNameChars = MakeMidiNoteNameChars();

constexpr std::array<std::string_view, 128> MakeMidiNoteNames() {
  std::array<std::string_view, 128> names{};
  for (size_t note = 0; note < 128; ++note)
    names[note] = std::string_view(kMidiNoteNameChars[note].data());
  return names;
}

} // namespace detail

// Names of the 128 MIDI notes, sharps only, middle C (60) is "C3": "C-2" .. "G8". Built at
// compile time, so it is there before any code of the module runs.
inline constexpr std::array<std::string_view, 128> MidiNoteNames = detail::MakeMidiNoteNames();

// The table entry, or an empty text for a number outside 0..127.
constexpr std::string_view GetMidiNoteName(int note) {
  return note >= 0 && note < 128 ? MidiNoteNames[static_cast<size_t>(note)] : std::string_view();
}

// Reverse lookup, exact and case-sensitive: "C#3" gives 61, "Db3" and "c3" give nothing.
std::optional<int> FindMidiNoteNumber(std::string_view name);

// Display identifiers of oscillator and modulator waveforms in the NKS parameter metadata.
namespace NksWaveformNames {
inline constexpr std::string_view Default = "default";
inline constexpr std::string_view Sine = "sine";
inline constexpr std::string_view Square = "square";
inline constexpr std::string_view Square2 = "square2";
inline constexpr std::string_view Square3 = "square3";
inline constexpr std::string_view Square4 = "square4";
inline constexpr std::string_view Triangle = "triangle";
inline constexpr std::string_view Triangle2 = "triangle2";
inline constexpr std::string_view Triangle3 = "triangle3";
inline constexpr std::string_view Triangle4 = "triangle4";
inline constexpr std::string_view Saw = "saw";
inline constexpr std::string_view Saw2 = "saw2";
inline constexpr std::string_view Saw3 = "saw3";
inline constexpr std::string_view Saw4 = "saw4";
inline constexpr std::string_view Noise = "noise";
inline constexpr std::string_view Pwm = "pwm";
inline constexpr std::string_view Wavetable = "wavetable";
inline constexpr std::string_view Wavetable2 = "wavetable2";
inline constexpr std::string_view Wavetable3 = "wavetable3";
inline constexpr std::string_view Wavetable4 = "wavetable4";
inline constexpr std::string_view Complex = "complex";

// Every identifier, in declaration order; "default" first, for when nothing more specific applies.
inline constexpr std::array<std::string_view, 21> All = {
    Default, Sine, Square, Square2, Square3, Square4,   Triangle,   Triangle2,  Triangle3,  Triangle4, Saw,
    Saw2,    Saw3, Saw4,   Noise,   Pwm,     Wavetable, Wavetable2, Wavetable3, Wavetable4, Complex};
} // namespace NksWaveformNames

} // namespace Norvane
