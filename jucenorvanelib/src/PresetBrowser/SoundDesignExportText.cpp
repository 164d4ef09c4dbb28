#include "jucenorvanelib/src/PresetBrowser/SoundDesignExportText.h"

namespace Norvane::JuceNorvaneLib {

std::string ToSoundDesignExportField(std::string_view text) {
  std::string field;
  field.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == SoundDesignExportSeparator.front()) {
      field += '.';
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      field += ' ';
    } else {
      field += c;
    }
  }
  return field;
}

} // namespace Norvane::JuceNorvaneLib
