// State blob bytes: "VYT7", version, volume, slot, bank id, theme, then the patch text and trailer lines.
#include "plugin/processor_state.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

#include "storage/text_encoding.h"

namespace vey {
namespace {

constexpr char kMagic[4] = {'V', 'Y', 'T', '7'};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putBytes(std::vector<std::uint8_t>& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One or more digits forming a number of at most 2^32 - 1.
bool parseZoom(std::string_view text, std::uint32_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// A version 4 blob always holds the complete text of its patch, so a text cut short shows as a missing
// final line feed, a missing "ver=" line or, for the current format, missing value lines. Earlier
// blob versions may carry older patch layouts and are taken as they come.
bool isCompletePatchText(const PatchTextInfo& info, std::int32_t patchVersion) {
  if (!info.endsWithLineFeed || !info.versionFound) return false;
  return patchVersion < kPatchFormatVersion || info.valueLines == tv::kParamCount;
}

}  // namespace

std::vector<std::uint8_t> writeStateBlob(const ProcessorState& state) {
  const std::string text = formatPatchText(state.patch);
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  out.reserve(24 + state.program.bank.size() + state.theme.size() + text.size() + 32 + state.extraLines.size());
  put32(out, kStateBlobVersion);
  put32(out, static_cast<std::uint32_t>(state.volume));
  put32(out, static_cast<std::uint32_t>(state.program.slot));
  put32(out, static_cast<std::uint32_t>(state.program.bank.size()));
  putBytes(out, state.program.bank);
  put32(out, static_cast<std::uint32_t>(state.theme.size()));
  putBytes(out, state.theme);
  putBytes(out, text);
  if (state.editorZoom != 0) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(state.editorZoom)).ptr;
    putBytes(out, kEditorZoomKey);
    out.push_back('=');
    out.insert(out.end(), digits, end);
    out.push_back('\n');
  }
  putBytes(out, state.extraLines);
  return out;
}

StateBlobStatus writeStateBlobTo(const ProcessorState& state, const ByteWriter& writer) {
  const std::vector<std::uint8_t> blob = writeStateBlob(state);
  std::size_t done = 0;
  while (done < blob.size()) {
    const std::int64_t taken = writer(blob.data() + done, blob.size() - done);
    if (taken <= 0 || static_cast<std::uint64_t>(taken) > blob.size() - done) return StateBlobStatus::kWriteFailed;
    done += static_cast<std::size_t>(taken);
  }
  return StateBlobStatus::kOk;
}

void readStateExtras(std::string_view text, ProcessorState& state) {
  state.editorZoom = 0;
  state.extraLines.clear();
  std::size_t pos = 0;
  nextLine(text, pos);  // the first line is the name
  while (pos < text.size()) {
    const std::string_view line = nextLine(text, pos);
    const std::size_t eq = line.find('=');
    if (line.size() < 4 || eq == std::string_view::npos || !line.starts_with("vey.")) continue;
    if (line.substr(0, eq) == kEditorZoomKey) {
      std::uint32_t zoom = 0;
      if (parseZoom(line.substr(eq + 1), zoom)) state.editorZoom = static_cast<std::int32_t>(zoom);
      continue;
    }
    state.extraLines.append(line);
    state.extraLines += '\n';
  }
}

StateBlobStatus parseStateBlob(const std::uint8_t* data, std::size_t size, ProcessorState& state) {
  if (size > kMaxStateBlobSize) return StateBlobStatus::kTooLarge;
  if (size < 8) return StateBlobStatus::kTooShort;
  if (std::memcmp(data, kMagic, 4) != 0) return StateBlobStatus::kBadMagic;
  const std::uint32_t version = get32(data + 4);

  ProcessorState read;
  std::int32_t volume = kDefaultVolume;
  std::size_t at = 8;
  if (version >= 2) {
    if (size < 12) return StateBlobStatus::kTooShort;
    volume = static_cast<std::int32_t>(get32(data + 8));
    at = 12;
  }
  if (version >= 3) {
    if (size < 20) return StateBlobStatus::kTooShort;
    const std::uint32_t bankLength = get32(data + 16);
    if (size - 20 < bankLength) return StateBlobStatus::kBadLength;
    read.program.slot = static_cast<std::int32_t>(get32(data + 12));
    read.program.bank.assign(reinterpret_cast<const char*>(data + 20), bankLength);
    at = 20 + bankLength;
  }
  read.volume = std::clamp(volume, 0, 127);
  if (read.program.slot < 0) read.program.slot = -1;
  // A bank id that would lead outside the presets root, like a slot past the bank, means no program.
  if (read.program.slot >= kBankSlotCount || !isSafeBankId(read.program.bank)) read.program = ProgramLocation{};
  if (version >= 4) {
    if (size - at < 4) return StateBlobStatus::kTooShort;
    const std::uint32_t themeLength = get32(data + at);
    at += 4;
    if (size - at < themeLength) return StateBlobStatus::kBadLength;
    read.theme.assign(reinterpret_cast<const char*>(data + at), themeLength);
    at += themeLength;
  }

  const std::string_view text(reinterpret_cast<const char*>(data + at), size - at);
  PatchTextInfo info;
  read.patch = parsePatchText(text, &info);
  if (version >= 4 && !isCompletePatchText(info, read.patch.version)) return StateBlobStatus::kIncompletePatch;
  read.patch.name = normalizeToUtf8(read.patch.name);
  readStateExtras(text, read);
  state = std::move(read);
  return StateBlobStatus::kOk;
}

bool readStateBlob(const std::uint8_t* data, std::size_t size, ProcessorState& state) {
  return parseStateBlob(data, size, state) == StateBlobStatus::kOk;
}

StateBlobStatus readStateBlobFrom(const ByteReader& reader, ProcessorState& state) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  while (true) {
    const std::int64_t got = reader(buffer, sizeof buffer);
    if (got <= 0) break;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(got), sizeof buffer);
    // A stream that keeps delivering is refused once it passes the cap, rather than read to exhaustion.
    if (bytes.size() + count > kMaxStateBlobSize) return StateBlobStatus::kTooLarge;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return parseStateBlob(bytes.data(), bytes.size(), state);
}

}  // namespace vey
