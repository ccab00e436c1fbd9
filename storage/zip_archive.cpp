// ZIP central directory walk and entry extraction through zlib's raw inflate.
#include "storage/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace vey {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxCommentSize = 65535;

std::uint16_t read16(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t read32(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Raw inflate of `in` into `out`, which holds the declared size; `out` ends at the stream's true end.
bool inflateRaw(const std::uint8_t* in, std::uint32_t inSize, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  std::uint8_t dummy = 0;  // zlib refuses a null output even for an empty entry
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = inSize;
  stream.next_out = out.empty() ? &dummy : out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  out.resize(produced);
  return true;
}

// Drops the bytes and their memory, so a failed entry leaves nothing behind.
ZipStatus discard(std::vector<std::uint8_t>& out, ZipStatus status) {
  std::vector<std::uint8_t>().swap(out);
  return status;
}

}  // namespace

const char* zipStatusText(ZipStatus status) {
  switch (status) {
    case ZipStatus::kOk: return "ok";
    case ZipStatus::kBadLocalHeader: return "damaged entry header";
    case ZipStatus::kDataOutOfBounds: return "entry data beyond the end of the archive";
    case ZipStatus::kUnsupportedMethod: return "unsupported compression method";
    case ZipStatus::kEncrypted: return "encrypted entry";
    case ZipStatus::kTooLarge: return "entry too large";
    case ZipStatus::kBudgetExhausted: return "archive expands to too much data";
    case ZipStatus::kInflateFailed: return "damaged compressed data";
    case ZipStatus::kCrcMismatch: return "checksum mismatch";
  }
  return "unknown";
}

bool ZipArchive::open(std::vector<std::uint8_t> archive) {
  bytes = std::move(archive);
  entries.clear();
  extractBudget = kZipMaxExtractTotal;
  return readCentralDirectory();
}

bool ZipArchive::readCentralDirectory() {
  entries.clear();
  directoryComplete = false;
  const std::uint64_t size = bytes.size();
  if (size < kEndSize) return false;
  // The end record sits before a comment of up to 65535 bytes. A record whose comment reaches exactly
  // the end of the file is the real one; of several, the lowest, whose comment holds the others (a
  // record forged inside a comment must not replace the directory). Without one, garbage follows
  // the comment and the match nearest the end serves.
  const std::uint64_t lowest = size - kEndSize > kMaxCommentSize ? size - kEndSize - kMaxCommentSize : 0;
  std::optional<std::uint64_t> nearest, exact;
  for (std::uint64_t at = size - kEndSize + 1; at-- > lowest;) {
    if (read32(bytes, at) != kEndSignature) continue;
    if (!nearest) nearest = at;
    if (at + kEndSize + read16(bytes, at + 20) == size) exact = at;
  }
  if (!nearest) return false;
  const std::uint64_t end = exact ? *exact : *nearest;
  const std::uint16_t count = read16(bytes, end + 10);
  const std::uint32_t offset = read32(bytes, end + 16);
  std::uint64_t at = offset;
  std::uint32_t listed = 0;
  // An entry's own ZIP64 markers make that entry fail to extract; these hide the directory itself.
  const bool zip64 = count == 0xFFFF || offset == 0xFFFFFFFF;
  for (; listed < count; ++listed) {
    if (at > size || size - at < kCentralSize || read32(bytes, at) != kCentralSignature) break;
    const std::uint16_t nameLength = read16(bytes, at + 28);
    if (size - at - kCentralSize < nameLength) break;
    ZipEntry entry;
    entry.flags = read16(bytes, at + 8);
    entry.method = read16(bytes, at + 10);
    entry.crc32 = read32(bytes, at + 16);
    entry.compressedSize = read32(bytes, at + 20);
    entry.size = read32(bytes, at + 24);
    entry.localHeaderOffset = read32(bytes, at + 42);
    entry.name.assign(reinterpret_cast<const char*>(bytes.data() + at + kCentralSize), nameLength);
    entries.push_back(std::move(entry));
    at += kCentralSize + nameLength + read16(bytes, at + 30) + read16(bytes, at + 32);
  }
  // A record right after the last counted one means the count wrapped or lies (over 65535 entries).
  const bool more = at <= size && size - at >= 4 && read32(bytes, at) == kCentralSignature;
  directoryComplete = listed == count && !more && !zip64;
  return true;
}

bool ZipArchive::extract(const ZipEntry& entry, std::vector<std::uint8_t>& out, std::uint32_t maxSize) {
  return extractEntry(entry, out, maxSize) == ZipStatus::kOk;
}

ZipStatus ZipArchive::extractEntry(const ZipEntry& entry, std::vector<std::uint8_t>& out, std::uint32_t maxSize) {
  out.clear();
  const std::uint64_t size = bytes.size();
  const std::uint64_t local = entry.localHeaderOffset;
  if (local > size || size - local < kLocalSize || read32(bytes, local) != kLocalSignature)
    return ZipStatus::kBadLocalHeader;
  // Sizes come from the central directory; the local header's copies may be zero (data descriptor).
  const std::uint64_t dataStart = local + kLocalSize + read16(bytes, local + 26) + read16(bytes, local + 28);
  if (dataStart > size || size - dataStart < entry.compressedSize) return ZipStatus::kDataOutOfBounds;
  if (entry.flags & kZipFlagEncrypted) return ZipStatus::kEncrypted;
  if (entry.method != kZipMethodStored && entry.method != kZipMethodDeflated) return ZipStatus::kUnsupportedMethod;

  // Every size is judged before anything is allocated.
  const bool stored = entry.method == kZipMethodStored;
  const std::uint64_t need = stored ? entry.compressedSize : entry.size;
  if (need > maxSize) return ZipStatus::kTooLarge;
  if (!stored && need > std::uint64_t{entry.compressedSize} * kDeflateMaxRatio + 64) return ZipStatus::kTooLarge;
  if (need > extractBudget) return ZipStatus::kBudgetExhausted;

  const std::uint8_t* data = bytes.data() + dataStart;
  if (stored) {
    out.assign(data, data + entry.compressedSize);
  } else {
    out.resize(entry.size);
    if (!inflateRaw(data, entry.compressedSize, out)) return discard(out, ZipStatus::kInflateFailed);
  }
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, out.empty() ? nullptr : out.data(), static_cast<uInt>(out.size())));
  if (crc != entry.crc32) return discard(out, ZipStatus::kCrcMismatch);
  extractBudget -= out.size();
  return ZipStatus::kOk;
}

}  // namespace vey
