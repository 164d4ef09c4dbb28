#pragma once

#include "jucenorvanelib/src/Preset/PresetArchiveRecords.h"
#include "jucenorvanelib/src/Preset/PresetData.h"

#include <istream>
#include <ostream>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One record as a text archive with header and closing end of line. Failures throw
// (ArchiveException for the stream and the format, std::runtime_error for a record version that
// is too new, the standard conversion errors for a bad metadata number); the callers report them.
//
// Writing refreshes the record's metadata and sets its non-finite values to 0 first; a const
// record is written from a copy. Nothing is flushed or closed on the stream itself beyond the
// archive's own end.
std::ostream& WritePresetDataArchive(std::ostream& stream, PresetData& record);
std::ostream& WritePresetDataArchive(std::ostream& stream, const PresetData& record);
// Reads from the stream buffer's position; whatever follows the record stays unread. The
// stream's own state is not touched.
PresetData& ReadPresetDataArchive(PresetData& record, std::istream& stream);

// The identity only; the rest of the archive is not read.
PresetDataId ReadPresetDataIdArchive(std::istream& stream);

void WriteFactoryModifiedArchive(std::ostream& stream, PresetDataFactoryModified record);
PresetDataFactoryModified ReadFactoryModifiedArchive(std::istream& stream);

void WriteFilesToImportArchive(std::ostream& stream, std::vector<FileToImport>& files);
std::vector<FileToImport> ReadFilesToImportArchive(std::istream& stream);

} // namespace Norvane::JuceNorvaneLib
