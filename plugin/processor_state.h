// The processor state blob that hosts keep in their projects: the record, its byte form ("VYT7",
// versions 1 to 4 read, version 4 written) and the readers and writers over bytes or byte streams.
// Pure serialisation: no processor, no SDK; the processor maps the results to the SDK's result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/patch_text.h"
#include "storage/program_location.h"

namespace vey {

inline constexpr std::uint32_t kStateBlobVersion = 4;
// No blob the processor writes comes near this; anything larger is refused unread.
inline constexpr std::size_t kMaxStateBlobSize = 16u << 20;
inline constexpr std::int32_t kDefaultVolume = 64;
// Trailer key of the editor zoom.
inline constexpr std::string_view kEditorZoomKey = "vey.editorZoom";

struct ProcessorState {
  Patch patch;
  std::int32_t volume = kDefaultVolume;  // 0..127
  ProgramLocation program;
  std::string theme;        // theme text, kept unread
  std::int32_t editorZoom = 0;
  std::string extraLines;   // further "vey." trailer lines, each ended by LF, written back unchanged
};

enum class StateBlobStatus {
  kOk,
  kTooShort,         // the fixed fields of its version do not fit
  kBadMagic,
  kBadLength,        // a bank id or theme length runs past the data
  kIncompletePatch,  // a version 4 blob whose patch text was cut short
  kTooLarge,
  kWriteFailed,
};

// Takes up to `size` bytes; returns how many it took, or a negative number on error.
using ByteWriter = std::function<std::int64_t(const std::uint8_t* data, std::size_t size)>;
// Delivers up to `capacity` bytes into `buffer`; returns how many, 0 at the end, negative on error.
using ByteReader = std::function<std::int64_t(std::uint8_t* buffer, std::size_t capacity)>;

// The blob bytes of `state`.
std::vector<std::uint8_t> writeStateBlob(const ProcessorState& state);
// Writes the blob through `writer`, continuing after short writes; kWriteFailed on an error or a
// write that takes nothing.
StateBlobStatus writeStateBlobTo(const ProcessorState& state, const ByteWriter& writer);

// Reads a blob into `state`; on any failure `state` is left exactly as it was.
bool readStateBlob(const std::uint8_t* data, std::size_t size, ProcessorState& state);
StateBlobStatus parseStateBlob(const std::uint8_t* data, std::size_t size, ProcessorState& state);
// Reads the whole stream (up to the size cap) and parses it; `state` changes only on kOk.
StateBlobStatus readStateBlobFrom(const ByteReader& reader, ProcessorState& state);

// The trailer-line scan: sets `editorZoom` and `extraLines` from the text part of a blob.
void readStateExtras(std::string_view text, ProcessorState& state);

}  // namespace vey
