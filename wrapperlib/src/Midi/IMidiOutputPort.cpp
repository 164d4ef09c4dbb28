#include "wrapperlib/src/Midi/IMidiOutputPort.h"

#include "basictools/Log.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Norvane::WrapperLib {

bool IMidiOutputPort::SendMidiMessage(const juce::MidiMessage& message) {
  if (CLog::GetInstance()->IsEnabled("midi", LogDebug)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const uint8_t* bytes = message.getRawData();
    std::string text;
    text.reserve(static_cast<std::size_t>(message.getRawDataSize()) * 3);
    for (int i = 0; i < message.getRawDataSize(); ++i) {
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 0xF];
      text += ' ';
    }
    CLog::Log("midi", LogDebug, text);
  }
  return SendDataNow(message);
}

} // namespace Norvane::WrapperLib
