#include "jucenorvanelib/src/performance/StatisticsJson.h"

#include <utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string_view>

namespace Norvane::JuceNorvaneLib::Performance {

namespace {

constexpr const char* kProductTitle = "Lumitone";

// The names of the render series, by record position; position 0 is not dumped.
constexpr const char* kRenderSeries[OpenGLContextStatistics::Count] = {
    nullptr,
    "RenderFrame",
    "RenderFrame::MessageManagerLock",
    "RenderFrame::Repaint",
    "RenderFrame::RenderOpenGL",
    "RenderFrame::SwapBuffers",
    "GPU",
};

// Names carry preset names: quotes, backslashes, control characters and broken UTF-8 must not
// break the file.
void WriteJsonString(std::ostream& out, std::string_view text) {
  std::string valid;
  if (!utf8::is_valid(text.begin(), text.end())) {
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    text = valid;
  }
  out << '"';
  for (const char c : text) {
    switch (c) {
    case '"':
      out << "\\\"";
      break;
    case '\\':
      out << "\\\\";
      break;
    case '\n':
      out << "\\n";
      break;
    case '\r':
      out << "\\r";
      break;
    case '\t':
      out << "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[7];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out << escaped;
      } else {
        out << c;
      }
    }
  }
  out << '"';
}

void WriteNumber(std::ostream& out, float value) {
  if (std::isfinite(value))
    out << value;
  else
    out << "null";
}

class DataPointWriter {
public:
  explicit DataPointWriter(std::ostream& out) : mOut(out) {}

  // writeValues(out) writes the comma-separated values.
  template <typename WriteValues> void Write(std::string_view name, std::string_view unit, WriteValues&& writeValues) {
    if (mWritten > 0)
      mOut << ',';
    mOut << "            {\n"
            "              \"name\": ";
    WriteJsonString(mOut, name);
    mOut << ",\n"
            "              \"unit\": ";
    WriteJsonString(mOut, unit);
    mOut << ",\n"
            "              \"values\":[";
    writeValues(mOut);
    mOut << "]\n"
            "            }\n";
    ++mWritten;
  }

  template <typename Record, typename Get>
  void WriteSeries(std::string_view name, std::string_view unit, const std::vector<Record>& records, Get&& get) {
    Write(name, unit, [&](std::ostream& out) {
      for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
          out << ',';
        WriteNumber(out, get(records[i]));
      }
    });
  }

private:
  std::ostream& mOut;
  int mWritten = 0;
};

std::string_view UnitText(const NamedDataPoint& point) {
  const auto length = static_cast<size_t>(std::find(point.unit, point.unit + 2, '\0') - point.unit);
  return {point.unit, length};
}

void WriteAudioSeries(DataPointWriter& points, const std::vector<AudioTiming>& records) {
  points.WriteSeries("AudioProcessing:total time", "ms", records, [](const AudioTiming& r) { return r.blockTime; });
  const bool oneSize = std::all_of(records.begin(), records.end(),
                                   [&](const AudioTiming& r) { return r.numSamples == records.front().numSamples; });
  points.Write("AudioProcessing:NumSamples", "count", [&](std::ostream& out) {
    if (oneSize) {
      out << records.front().numSamples;
      return;
    }
    for (size_t i = 0; i < records.size(); ++i)
      out << (i > 0 ? "," : "") << records[i].numSamples;
  });
  constexpr const char* kSlots[3] = {"AudioProcessing:MainSlot", "AudioProcessing:SlotA", "AudioProcessing:SlotB"};
  for (size_t slot = 0; slot < 3; ++slot)
    points.WriteSeries(kSlots[slot], "us/sample", records, [slot](const AudioTiming& r) { return r.slotTime[slot]; });
}

} // namespace

std::string FormatStatisticsJson(const StatisticsSnapshot& snapshot) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "{\n"
         "  \"testSuites\": [\n"
         "    {\n"
         "      \"name\": \""
      << kProductTitle
      << "\",\n"
         "      \"date\": ";
  WriteJsonString(out, snapshot.date);
  out << ",\n"
         "      \"tests\": [\n"
         "        {\n"
         "          \"name\": ";
  WriteJsonString(out, snapshot.testName);
  out << ",\n"
         "          \"dataPoints\": [\n";

  DataPointWriter points(out);
  if (snapshot.named) {
    for (const auto& [name, point] : snapshot.namedPoints)
      points.Write(name, UnitText(point), [&point](std::ostream& values) { WriteNumber(values, point.value); });
    if (snapshot.memory) {
      const auto megabytes = static_cast<float>(static_cast<double>(snapshot.memory->peakWorkingSet) / 1048576.0);
      points.Write("Peak memory", "MB", [megabytes](std::ostream& values) { WriteNumber(values, megabytes); });
    }
  }
  if (snapshot.audio && !snapshot.audioRecords.empty())
    WriteAudioSeries(points, snapshot.audioRecords);
  if (snapshot.render) {
    for (size_t index = OpenGLContextStatistics::Frame; index < OpenGLContextStatistics::Count; ++index)
      points.WriteSeries(kRenderSeries[index], "ms", snapshot.renderRecords,
                         [index](const OpenGLContextStatistics& r) { return r.values[index]; });
  }

  out << "          ]\n"
         "        }\n"
         "      ]\n"
         "    }\n"
         "  ]\n"
         "}\n";
  return std::move(out).str();
}

} // namespace Norvane::JuceNorvaneLib::Performance
