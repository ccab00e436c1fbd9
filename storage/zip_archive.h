// A small reader of ZIP archives held whole in memory: the central directory is listed once and
// entries are extracted on demand, stored or deflated (zlib raw inflate). No ZIP64, encryption or
// multi-disk archives. Every extracted entry is checked against the archive, a size cap and its CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vey {

// One extracted entry may hold at most this many bytes (a nested bank archive is the largest).
inline constexpr std::uint32_t kZipMaxEntrySize = 64u << 20;
// All entries extracted from one archive together may hold at most this many bytes, so that many
// directory records pointing at the same data cannot multiply the memory an archive costs.
inline constexpr std::uint64_t kZipMaxExtractTotal = 256u << 20;
// Deflate cannot expand one input byte to more than about 1032 output bytes.
inline constexpr std::uint64_t kDeflateMaxRatio = 1032;

// General-purpose flag bits of an entry.
inline constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kZipFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kZipFlagUtf8Name = 0x0800;

inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflated = 8;

// Values copied from an entry's central directory header.
struct ZipEntry {
  std::string name;  // bytes as stored: no code-page conversion, '/' or '\' as stored
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;  // uncompressed size
  std::uint32_t localHeaderOffset = 0;
};

// Why an extraction failed; kOk when it did not.
enum class ZipStatus {
  kOk,
  kBadLocalHeader,     // local header outside the archive or without its signature
  kDataOutOfBounds,    // entry data runs past the end of the archive
  kUnsupportedMethod,  // neither stored nor deflated
  kEncrypted,
  kTooLarge,           // declared size above the cap, or more than the data can hold
  kBudgetExhausted,    // the archive has already handed out its share of memory
  kInflateFailed,      // the deflate stream is damaged or does not end within the declared size
  kCrcMismatch,
};

// A short English description for import reports.
const char* zipStatusText(ZipStatus status);

struct ZipArchive {
  std::vector<std::uint8_t> bytes;  // the whole archive
  std::vector<ZipEntry> entries;    // in central-directory order
  std::uint64_t extractBudget = kZipMaxExtractTotal;  // bytes extraction may still hand out
  // False when the directory was only partly listed: fewer records than declared, records beyond the
  // declared count, or ZIP64 markers in the end record, which this reader does
  // not follow. Such an archive holds entries that
  // were never seen.
  bool directoryComplete = true;

  // Takes the archive over and lists its entries; false when it has no end record.
  bool open(std::vector<std::uint8_t> archive);
  // True as soon as an end record is found; a damaged directory yields the entries before the damage
  // and clears directoryComplete.
  bool readCentralDirectory();
  // The entry's bytes in `out`, or false with `out` empty. Never half-done: a damaged entry yields nothing.
  bool extract(const ZipEntry& entry, std::vector<std::uint8_t>& out, std::uint32_t maxSize = kZipMaxEntrySize);
  // The same, saying why it failed.
  ZipStatus extractEntry(const ZipEntry& entry, std::vector<std::uint8_t>& out,
                         std::uint32_t maxSize = kZipMaxEntrySize);
};

}  // namespace vey
