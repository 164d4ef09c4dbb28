#include "ziptool/src/ZipFile.h"

#include "ziptool/src/Crc32.h"

#include "basictools/CException.h"
#include "basictools/Log.h"

#include <ctime>
#include <istream>
#include <limits>
#include <ostream>

namespace zip {

namespace {

using Norvane::CLog;

constexpr const char* kCategory = "common";
// 0xFFFF and 0xFFFFFFFF mark ZIP64 records in the fixed fields: the largest plain values are one less.
constexpr uint64_t kMaxEntries = 0xFFFF;
constexpr uint64_t kMaxNameLength = 0xFFFF;
constexpr uint64_t kMaxFileSize = 0xFFFFFFFEu;
constexpr uint64_t kMaxArchiveOffset = 0xFFFFFFFEu;

[[noreturn]] void Fail(const std::string& message, const char* file, int line) {
  CLog::Log(kCategory, Norvane::LogError, message);
  throw Norvane::CException(message, file, line);
}

#define ZIP_FAIL(message) Fail((message), __FILE__, __LINE__)

void Warn(const std::string& message) { CLog::Log(kCategory, Norvane::LogWarning, message); }

// Reads little-endian fields from a seekable stream. Every read and every skip is checked against
// the stream's length first: a truncated or lying archive throws instead of looping or allocating
// what a size field claims.
class Reader {
public:
  explicit Reader(std::istream& stream) : mStream(stream) {
    mStream.clear();
    mStream.seekg(0, std::ios::end);
    const std::streamoff end = mStream.fail() ? std::streamoff(-1) : std::streamoff(mStream.tellg());
    if (end < 0)
      ZIP_FAIL("incorrect zip stream, its size cannot be told");
    mLength = static_cast<uint64_t>(end);
    Seek(0);
  }

  uint64_t Position() const { return mPosition; }
  uint64_t Remaining() const { return mLength - mPosition; }

  bool TryReadU32(uint32_t& value) {
    if (Remaining() < 4)
      return false;
    value = ReadU32("signature");
    return true;
  }

  uint16_t ReadU16(const char* what) {
    unsigned char bytes[2];
    ReadRaw(bytes, 2, what);
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  }

  uint32_t ReadU32(const char* what) {
    unsigned char bytes[4];
    ReadRaw(bytes, 4, what);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
  }

  std::string ReadBytes(uint64_t count, const char* what) {
    Require(count, what);
    std::string bytes(static_cast<size_t>(count), '\0');
    ReadRaw(bytes.data(), count, what);
    return bytes;
  }

  void Skip(uint64_t count, const char* what) {
    Require(count, what);
    Seek(mPosition + count);
  }

  void Seek(uint64_t position) {
    if (position > mLength)
      ZIP_FAIL("incorrect zip file, an offset points past its end: " + std::to_string(position) + " of " +
               std::to_string(mLength) + " bytes");
    mStream.clear();
    mStream.seekg(static_cast<std::streamoff>(position));
    if (mStream.fail())
      ZIP_FAIL("incorrect zip file, cannot seek to " + std::to_string(position));
    mPosition = position;
  }

private:
  void Require(uint64_t count, const char* what) const {
    if (count > Remaining())
      ZIP_FAIL(std::string("incorrect zip file, it is truncated: ") + what + " needs " + std::to_string(count) +
               " bytes at " + std::to_string(mPosition) + ", " + std::to_string(Remaining()) + " remain");
  }

  void ReadRaw(void* target, uint64_t count, const char* what) {
    Require(count, what);
    mStream.read(static_cast<char*>(target), static_cast<std::streamsize>(count));
    if (static_cast<uint64_t>(mStream.gcount()) != count)
      ZIP_FAIL(std::string("incorrect zip file, reading ") + what + " failed at " + std::to_string(mPosition));
    mPosition += count;
  }

  std::istream& mStream;
  uint64_t mLength = 0;
  uint64_t mPosition = 0;
};

void PutU16(std::ostream& out, uint64_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
  out.write(bytes, 2);
}

void PutU32(std::ostream& out, uint64_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  out.write(bytes, 4);
}

std::string MismatchReport(const DirectoryEntry& local, const DirectoryEntry& central) {
  std::string report = "incorrect local header always <local value>[<directory value>]\n";
  report += std::string(284, ' ');
  report += "crc32, compressedsize, uncompressed, compressmethod, filename \n";
  auto line = [&report](const std::string& localValue, const std::string& centralValue) {
    report += localValue + "[" + centralValue + "]\n";
  };
  line(std::to_string(local.mCrc32), std::to_string(central.mCrc32));
  line(std::to_string(local.mCompressedSize), std::to_string(central.mCompressedSize));
  line(std::to_string(local.mUncompressedSize), std::to_string(central.mUncompressedSize));
  line(std::to_string(local.mMethod), std::to_string(central.mMethod));
  line(local.mName, central.mName);
  return report;
}

} // namespace

void ZipFile::Load(std::istream& stream) {
  mDatas.clear();
  mDirectory.clear();

  Reader in(stream);
  uint32_t signature = 0;
  if (!in.TryReadU32(signature) || signature != kLocalHeaderSignature) {
    Warn("there is no data in this zip, or it is corrupted");
    return;
  }

  // Walk the local headers (their extra fields are taken to be empty) and the central directory
  // up to the end record. Every step moves forward by at least a header, so this ends.
  while (signature == kLocalHeaderSignature) {
    in.Skip(14, "local header");
    const uint32_t compressedSize = in.ReadU32("local header");
    in.Skip(4, "local header");
    const uint16_t nameLength = in.ReadU16("local header");
    in.Skip(2, "local header");
    in.Skip(uint64_t(nameLength) + compressedSize, "file name and data");
    signature = in.ReadU32("signature");
  }
  const uint64_t afterSignature = in.Position();

  while (signature == kCentralHeaderSignature) {
    in.Skip(24, "central directory header");
    const uint16_t nameLength = in.ReadU16("central directory header");
    const uint16_t extraLength = in.ReadU16("central directory header");
    const uint16_t commentLength = in.ReadU16("central directory header");
    in.Skip(12, "central directory header");
    in.Skip(uint64_t(nameLength) + extraLength + commentLength, "central directory name, extra field and comment");
    signature = in.ReadU32("signature");
  }

  if (signature != kEndRecordSignature)
    ZIP_FAIL("incorrect file format, signature of end dir central in zip file is " + std::to_string(signature));

  const uint16_t diskNumber = in.ReadU16("end record");
  const uint16_t centralDisk = in.ReadU16("end record");
  if (diskNumber != 0 || centralDisk != 0)
    ZIP_FAIL("We dont support more than one disk, this disk id is " + std::to_string(diskNumber) +
             "the central dir records start on disk " + std::to_string(centralDisk));
  const uint16_t entriesOnDisk = in.ReadU16("end record");
  const uint16_t totalEntries = in.ReadU16("end record");
  if (entriesOnDisk != totalEntries)
    ZIP_FAIL("We dont support more than one disk, this disk id is ");
  in.ReadU32("end record"); // central directory size: the walk above measured it
  const uint32_t centralOffset = in.ReadU32("end record");
  if (afterSignature != uint64_t(centralOffset) + 4)
    CLog::Log(kCategory, Norvane::LogError,
              "the position of the central directory computed by parsing the file and the one using the end "
              "central dir are different");

  in.Seek(afterSignature - 4);
  if (uint64_t(totalEntries) * kCentralHeaderSize > in.Remaining())
    ZIP_FAIL("incorrect zip file, it is truncated: " + std::to_string(totalEntries) +
             " central directory records do not fit in " + std::to_string(in.Remaining()) + " bytes");
  mDirectory.reserve(totalEntries);
  for (uint32_t index = 0; index < totalEntries; ++index) {
    const uint32_t recordSignature = in.ReadU32("central directory header");
    if (recordSignature != kCentralHeaderSignature)
      ZIP_FAIL("incorrect file format, signature of dir central in zip file is " + std::to_string(recordSignature));
    DirectoryEntry entry;
    entry.mVersionMadeBy = in.ReadU16("central directory header");
    entry.mVersionNeeded = in.ReadU16("central directory header");
    entry.mFlags = in.ReadU16("central directory header");
    entry.mMethod = in.ReadU16("central directory header");
    entry.mModificationTime = in.ReadU16("central directory header");
    entry.mModificationDate = in.ReadU16("central directory header");
    entry.mCrc32 = in.ReadU32("central directory header");
    entry.mCompressedSize = in.ReadU32("central directory header");
    entry.mUncompressedSize = in.ReadU32("central directory header");
    const uint16_t nameLength = in.ReadU16("central directory header");
    const uint16_t extraLength = in.ReadU16("central directory header");
    const uint16_t commentLength = in.ReadU16("central directory header");
    entry.mDiskNumberStart = in.ReadU16("central directory header");
    entry.mInternalAttributes = in.ReadU16("central directory header");
    entry.mExternalAttributes = in.ReadU32("central directory header");
    entry.mLocalHeaderOffset = in.ReadU32("central directory header");
    entry.mName = in.ReadBytes(nameLength, "central directory file name");
    entry.mExtraField = in.ReadBytes(extraLength, "central directory extra field");
    entry.mComment = in.ReadBytes(commentLength, "central directory comment");
    mDirectory.push_back(std::move(entry));
  }

  std::vector<DirectoryEntry> kept;
  kept.reserve(mDirectory.size());
  for (const DirectoryEntry& entry : mDirectory) {
    in.Seek(entry.mLocalHeaderOffset);
    const uint32_t localSignature = in.ReadU32("local header");
    if (localSignature != kLocalHeaderSignature)
      ZIP_FAIL("incorrect file format, signature of local header in zip file is " + std::to_string(localSignature));
    DirectoryEntry local;
    local.mVersionNeeded = in.ReadU16("local header");
    local.mFlags = in.ReadU16("local header");
    local.mMethod = in.ReadU16("local header");
    local.mModificationTime = in.ReadU16("local header");
    local.mModificationDate = in.ReadU16("local header");
    local.mCrc32 = in.ReadU32("local header");
    local.mCompressedSize = in.ReadU32("local header");
    local.mUncompressedSize = in.ReadU32("local header");
    const uint16_t nameLength = in.ReadU16("local header");
    const uint16_t extraLength = in.ReadU16("local header");
    local.mName = in.ReadBytes(nameLength, "local file name");
    in.Skip(extraLength, "local extra field");

    if (local.mCrc32 != entry.mCrc32 || local.mCompressedSize != entry.mCompressedSize ||
        local.mUncompressedSize != entry.mUncompressedSize || local.mMethod != entry.mMethod ||
        local.mName != entry.mName)
      ZIP_FAIL(MismatchReport(local, entry));

    // Only stored entries are read: the bytes of any other method are not the file's contents.
    if (entry.mMethod != 0)
      ZIP_FAIL("unsupported compression method " + std::to_string(entry.mMethod) + " for the file " + entry.mName +
               " in zip file, only stored entries (method 0) can be read");
    if (entry.mCompressedSize != entry.mUncompressedSize)
      ZIP_FAIL("incorrect zip file, the stored file " + entry.mName + " has a compressed size of " +
               std::to_string(entry.mCompressedSize) + " and an uncompressed size of " +
               std::to_string(entry.mUncompressedSize));
    std::string contents = in.ReadBytes(entry.mCompressedSize, "file data");
    const uint32_t crc = Crc32(contents);
    if (crc != entry.mCrc32)
      ZIP_FAIL("incorrect zip file, the crc32 of the file " + entry.mName + " is " + std::to_string(crc) +
               " but the archive says " + std::to_string(entry.mCrc32));

    // The first entry of a name wins; a later one is dropped from the directory too, so that
    // the directory keeps describing the data map.
    if (!mDatas.emplace(entry.mName, std::move(contents)).second) {
      Warn("This file " + entry.mName + " is already in the ZipFile");
      continue;
    }
    kept.push_back(entry);
  }
  mDirectory = std::move(kept);
}

bool ZipFile::AddFile(const std::string& name, std::istream& stream) {
  if (mDatas.count(name) != 0) {
    Warn("This file " + name + " is already in the ZipFile");
    return false;
  }
  if (name.size() > kMaxNameLength) {
    Warn("This file name is " + std::to_string(name.size()) + " bytes long, a zip archive holds at most " +
         std::to_string(kMaxNameLength) + ": " + name.substr(0, 80) + "...");
    return false;
  }
  if (mDirectory.size() >= kMaxEntries) {
    Warn("This file " + name + " is not added, a zip archive holds at most " + std::to_string(kMaxEntries) + " files");
    return false;
  }

  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.fail() ? std::streamoff(-1) : std::streamoff(stream.tellg());
  if (end < 0) {
    Warn("This file " + name + " is not added, the size of its stream cannot be told");
    return false;
  }
  const auto size = static_cast<uint64_t>(end);
  if (size > kMaxFileSize) {
    Warn("This file " + name + " is not added, " + std::to_string(size) + " bytes do not fit in a zip archive");
    return false;
  }

  uint64_t localHeaderOffset = 0;
  uint64_t centralSize = 0;
  for (const DirectoryEntry& entry : mDirectory) {
    const auto data = mDatas.find(entry.mName);
    if (data == mDatas.end()) {
      Warn("This file " + entry.mName + " is in the directories entry but not in the data map");
      return false;
    }
    localHeaderOffset += kLocalHeaderSize + entry.mName.size() + data->second.size();
    centralSize += kCentralHeaderSize + entry.mName.size() + entry.mExtraField.size() + entry.mComment.size();
  }
  if (localHeaderOffset + kLocalHeaderSize + name.size() + size > kMaxArchiveOffset ||
      centralSize + kCentralHeaderSize + name.size() > kMaxArchiveOffset) {
    Warn("This file " + name + " is not added, the zip archive would grow over 4 GiB");
    return false;
  }

  stream.seekg(0);
  std::string contents(static_cast<size_t>(size), '\0');
  stream.read(contents.data(), static_cast<std::streamsize>(size));
  if (stream.fail() || static_cast<uint64_t>(stream.gcount()) != size) {
    Warn("This file " + name + " is not added, its stream could not be read in full");
    return false;
  }

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == std::time_t(-1) || localtime_r(&now, &local) == nullptr) {
    NV_LOG("internal", Norvane::LogError, "error retrieving localtime ");
    return false;
  }
  // MS-DOS dates start in 1980 and hold 7 bits of years.
  int yearsSince1980 = local.tm_year + 1900 - 1980;
  int month = local.tm_mon + 1;
  int day = local.tm_mday;
  if (yearsSince1980 < 0) {
    yearsSince1980 = 0;
    month = 1;
    day = 1;
  } else if (yearsSince1980 > 127) {
    yearsSince1980 = 127;
  }

  DirectoryEntry entry;
  entry.mModificationTime = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  entry.mModificationDate = static_cast<uint16_t>(yearsSince1980 * 512 + month * 32 + day);
  entry.mCrc32 = Crc32(contents);
  entry.mCompressedSize = static_cast<uint32_t>(size);
  entry.mUncompressedSize = static_cast<uint32_t>(size);
  entry.mLocalHeaderOffset = static_cast<uint32_t>(localHeaderOffset);
  entry.mName = name;

  mDatas.emplace(name, std::move(contents));
  mDirectory.push_back(std::move(entry));
  return true;
}

std::ostream& ZipFile::Write(std::ostream& stream) const {
  // Everything is checked before the first byte goes out.
  uint64_t localSize = 0;
  uint64_t centralSize = 0;
  for (const DirectoryEntry& entry : mDirectory) {
    const auto data = mDatas.find(entry.mName);
    if (data == mDatas.end())
      ZIP_FAIL("ZipFile is corrupted, a directory entry does not exist in datas");
    if (data->second.size() != entry.mCompressedSize)
      ZIP_FAIL("ZipFile is corrupted, the size of " + entry.mName + " differs from its directory entry");
    localSize += kLocalHeaderSize + entry.mName.size() + data->second.size();
    centralSize += kCentralHeaderSize + entry.mName.size() + entry.mExtraField.size() + entry.mComment.size();
  }
  if (localSize > kMaxArchiveOffset || centralSize > kMaxArchiveOffset || mDirectory.size() > kMaxEntries)
    ZIP_FAIL("ZipFile is too large for the zip format");

  stream.seekp(0);

  // Offsets are those where the headers really land, so an archive read from another tool
  // (whose local headers may have held extra fields) is written consistently.
  std::vector<uint64_t> offsets;
  offsets.reserve(mDirectory.size());
  uint64_t position = 0;
  for (const DirectoryEntry& entry : mDirectory) {
    const auto data = mDatas.find(entry.mName);
    offsets.push_back(position);
    PutU32(stream, kLocalHeaderSignature);
    PutU16(stream, entry.mVersionNeeded);
    PutU16(stream, entry.mFlags);
    PutU16(stream, entry.mMethod);
    PutU16(stream, entry.mModificationTime);
    PutU16(stream, entry.mModificationDate);
    PutU32(stream, entry.mCrc32);
    PutU32(stream, entry.mCompressedSize);
    PutU32(stream, entry.mUncompressedSize);
    PutU16(stream, entry.mName.size());
    PutU16(stream, 0);
    stream.write(entry.mName.data(), static_cast<std::streamsize>(entry.mName.size()));
    stream.write(data->second.data(), static_cast<std::streamsize>(data->second.size()));
    position += kLocalHeaderSize + entry.mName.size() + data->second.size();
  }

  const uint64_t centralOffset = position;
  for (size_t index = 0; index < mDirectory.size(); ++index) {
    const DirectoryEntry& entry = mDirectory[index];
    PutU32(stream, kCentralHeaderSignature);
    PutU16(stream, entry.mVersionMadeBy);
    PutU16(stream, entry.mVersionNeeded);
    PutU16(stream, entry.mFlags);
    PutU16(stream, entry.mMethod);
    PutU16(stream, entry.mModificationTime);
    PutU16(stream, entry.mModificationDate);
    PutU32(stream, entry.mCrc32);
    PutU32(stream, entry.mCompressedSize);
    PutU32(stream, entry.mUncompressedSize);
    PutU16(stream, entry.mName.size());
    PutU16(stream, entry.mExtraField.size());
    PutU16(stream, entry.mComment.size());
    PutU16(stream, entry.mDiskNumberStart);
    PutU16(stream, entry.mInternalAttributes);
    PutU32(stream, entry.mExternalAttributes);
    PutU32(stream, offsets[index]);
    stream.write(entry.mName.data(), static_cast<std::streamsize>(entry.mName.size()));
    stream.write(entry.mExtraField.data(), static_cast<std::streamsize>(entry.mExtraField.size()));
    stream.write(entry.mComment.data(), static_cast<std::streamsize>(entry.mComment.size()));
  }

  PutU32(stream, kEndRecordSignature);
  PutU16(stream, 0);
  PutU16(stream, 0);
  PutU16(stream, mDirectory.size());
  PutU16(stream, mDirectory.size());
  PutU32(stream, centralSize);
  PutU32(stream, centralOffset);
  PutU16(stream, 0);
  return stream;
}

} // namespace zip
