#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace zip {

// One central-directory record, in memory.
struct DirectoryEntry {
  uint16_t mVersionMadeBy = 0;
  uint16_t mVersionNeeded = 0;
  uint16_t mFlags = 0;
  uint16_t mMethod = 0;           // 0: stored, the only method this archive reads or writes
  uint16_t mModificationTime = 0; // MS-DOS time
  uint16_t mModificationDate = 0; // MS-DOS date
  uint32_t mCrc32 = 0;
  uint32_t mCompressedSize = 0;
  uint32_t mUncompressedSize = 0;
  uint16_t mDiskNumberStart = 0;
  uint16_t mInternalAttributes = 0;
  uint32_t mExternalAttributes = 0;
  uint32_t mLocalHeaderOffset = 0;
  std::string mName;
  std::string mExtraField;
  std::string mComment;
};

// A small in-memory ZIP archive of stored (uncompressed) entries, single disk, no ZIP64: the
// preset bank export builds one with AddFile and Write, the import reads one with Load.
//
// Entry names are kept exactly as the archive holds them. A name read by Load is untrusted
// input: it may be absolute ("/..."), climb out of a folder (".." parts), hold backslashes or a
// drive letter. Whoever turns names into files (the bank import) must check and refuse such
// names before anything is written to disk.
class ZipFile {
public:
  using DataMap = std::map<std::string, std::string>;

  static constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
  static constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
  static constexpr uint32_t kEndRecordSignature = 0x06054b50;
  static constexpr size_t kLocalHeaderSize = 30;
  static constexpr size_t kCentralHeaderSize = 46;
  static constexpr size_t kEndRecordSize = 22;

  ZipFile() = default;

  // Replaces the contents with the archive read from the stream (from position 0). Throws a
  // CException on a malformed, truncated or unsupported archive, on a CRC-32 mismatch, or when
  // the stream's size cannot be told; the archive then holds what was read before the failure. An empty stream, or one that does not
  // begin with a local header, gives an empty archive and a warning.
  void Load(std::istream& stream);

  // Adds the whole contents of a seekable stream under the name. False (with a warning) when the
  // name is taken, or when the entry would not fit the format: a name over 65535 bytes, contents
  // of 4 GiB or more, more than 65535 entries, an archive over 4 GiB, or a stream whose size
  // cannot be told or read in full. A refused entry leaves the archive unchanged.
  bool AddFile(const std::string& name, std::istream& stream);

  // Writes the archive from position 0 of the stream.
  std::ostream& Write(std::ostream& stream) const;

  const DataMap& GetDatas() const { return mDatas; }
  const std::vector<DirectoryEntry>& GetDirectory() const { return mDirectory; }

private:
  DataMap mDatas;
  std::vector<DirectoryEntry> mDirectory;
};

} // namespace zip
