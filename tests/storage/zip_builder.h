// Builds ZIP archives for the reader's tests: stored or deflated entries (zlib raw deflate), data
// descriptors, comments, and deliberately wrong fields for the hostile cases.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vey::test {

using Bytes = std::vector<std::uint8_t>;

// The inverse of textOf: bytes are copied one for one, with no change of encoding and no
// terminating zero.
inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Runs deflate in a single call: deflateBound gives the worst-case size for this stream, so
// Z_FINISH has room to finish. The window size of -15 leaves out the zlib header and checksum,
// because a ZIP entry holds the bare deflate data. total_out then trims the spare bytes.
inline Bytes rawDeflate(const Bytes& data) {
  z_stream s{};
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, static_cast<uLong>(data.size())) + 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline std::uint32_t crcOf(const Bytes& data) {
  return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

struct ZipBuilder {
  struct Entry {
    std::string name;
    Bytes data;  // uncompressed content
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    bool descriptor = false;  // sizes and CRC zero in the local header, a data descriptor after the data
    std::optional<std::uint32_t> size, compressedSize, crc, localOffset;  // central-directory overrides
  };
  std::vector<Entry> entries;
  std::string comment;
  std::optional<std::uint16_t> count;            // declared entry count
  std::optional<std::uint32_t> directoryOffset;  // declared directory offset
  Bytes trailing;                                // bytes after the comment

  // Returns a reference into the entries vector, so that a test can set flags or overrides on the
  // new entry. The next add may reallocate the vector, so finish one entry before adding another.
  // The default method here is 8, deflate, while a plain Entry starts as 0, stored.
  Entry& add(std::string name, const std::string& content, std::uint16_t method = 8) {
    Entry e;
    e.name = std::move(name);
    e.data = bytesOf(content);
    e.method = method;
    entries.push_back(std::move(e));
    return entries.back();
  }

  // Writes the low byte first, as ZIP requires, and drops the bits above 16. put32 builds on it:
  // 0x04034B50 comes out as the bytes 50 4B 03 04.
  static void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  }

  Bytes build() const {
    Bytes out, directory;
    for (const Entry& e : entries) {
      // Only method 8 is compressed; any other number keeps the data as it is, so an entry can
      // declare a method that its bytes do not follow.
      const Bytes packed = e.method == 8 ? rawDeflate(e.data) : e.data;
      const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
      const std::uint32_t crc = crcOf(e.data);
      const std::uint16_t flags = static_cast<std::uint16_t>(e.flags | (e.descriptor ? 0x0008 : 0));
      put32(out, 0x04034B50);
      put16(out, 20);
      put16(out, flags);
      put16(out, e.method);
      put32(out, 0);  // time and date
      put32(out, e.descriptor ? 0 : crc);
      put32(out, e.descriptor ? 0 : static_cast<std::uint32_t>(packed.size()));
      put32(out, e.descriptor ? 0 : static_cast<std::uint32_t>(e.data.size()));
      put16(out, static_cast<std::uint32_t>(e.name.size()));
      put16(out, 0);
      out.insert(out.end(), e.name.begin(), e.name.end());
      out.insert(out.end(), packed.begin(), packed.end());
      if (e.descriptor) {
        put32(out, 0x08074B50);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, static_cast<std::uint32_t>(e.data.size()));
      }
      put32(directory, 0x02014B50);
      put16(directory, 20);
      put16(directory, 20);
      put16(directory, flags);
      put16(directory, e.method);
      put32(directory, 0);
      // Overrides reach the directory alone. The local header and the descriptor keep the true
      // values, so size = 5 on a 100-byte entry makes the records disagree.
      put32(directory, e.crc.value_or(crc));
      put32(directory, e.compressedSize.value_or(static_cast<std::uint32_t>(packed.size())));
      put32(directory, e.size.value_or(static_cast<std::uint32_t>(e.data.size())));
      put16(directory, static_cast<std::uint32_t>(e.name.size()));
      put16(directory, 0);  // extra
      put16(directory, 0);  // comment
      put16(directory, 0);  // disk
      put16(directory, 0);  // internal attributes
      put32(directory, 0);  // external attributes
      put32(directory, e.localOffset.value_or(offset));
      directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50);
    // One 32-bit zero fills two 16-bit fields: this disk's number and the disk where the directory
    // starts.
    put32(out, 0);
    // Written twice, for the entries on this disk and in total, so an override changes both.
    const std::uint16_t n = count.value_or(static_cast<std::uint16_t>(entries.size()));
    put16(out, n);
    put16(out, n);
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset.value_or(directoryAt));
    // Counts the comment alone, so trailing bytes lie past the end that the archive declares.
    put16(out, static_cast<std::uint32_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
  }
};

}  // namespace vey::test
