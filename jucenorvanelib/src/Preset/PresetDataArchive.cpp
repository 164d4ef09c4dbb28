#include "jucenorvanelib/src/Preset/PresetDataArchive.h"

#include "jucenorvanelib/src/Preset/TextArchive.h"

namespace Norvane::JuceNorvaneLib {
namespace {

std::streambuf& InputBuffer(std::istream& stream) {
  if (!stream.rdbuf())
    throw ArchiveException(ArchiveException::Code::InputStreamError, "the stream has no buffer");
  return *stream.rdbuf();
}

template <class Record> void WriteOne(std::ostream& stream, Record& record) {
  TextOArchive archive(stream);
  archive << record;
  archive.Finish();
}

template <class Record> void ReadOne(Record& record, std::istream& stream) {
  TextIArchive archive(InputBuffer(stream));
  archive >> record;
}

} // namespace

std::ostream& WritePresetDataArchive(std::ostream& stream, PresetData& record) {
  WriteOne(stream, record);
  return stream;
}

std::ostream& WritePresetDataArchive(std::ostream& stream, const PresetData& record) {
  PresetData copy(record);
  return WritePresetDataArchive(stream, copy);
}

PresetData& ReadPresetDataArchive(PresetData& record, std::istream& stream) {
  ReadOne(record, stream);
  return record;
}

PresetDataId ReadPresetDataIdArchive(std::istream& stream) {
  PresetDataParseHelper helper;
  ReadOne(helper, stream);
  return std::move(helper.mId);
}

void WriteFactoryModifiedArchive(std::ostream& stream, PresetDataFactoryModified record) { WriteOne(stream, record); }

PresetDataFactoryModified ReadFactoryModifiedArchive(std::istream& stream) {
  PresetDataFactoryModified record;
  ReadOne(record, stream);
  return record;
}

void WriteFilesToImportArchive(std::ostream& stream, std::vector<FileToImport>& files) { WriteOne(stream, files); }

std::vector<FileToImport> ReadFilesToImportArchive(std::istream& stream) {
  std::vector<FileToImport> files;
  ReadOne(files, stream);
  return files;
}

} // namespace Norvane::JuceNorvaneLib
