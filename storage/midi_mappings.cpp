// The MIDI-learn file: a scanner for "name": number pairs and the writer of its fixed layout.
#include "storage/midi_mappings.h"

#include "storage/data_paths.h"
#include "storage/file_io.h"

namespace vey {

namespace fs = std::filesystem;

bool isMidiLearnable(int paramIndex) {
  if (paramIndex < 0 || paramIndex >= tv::kParamCount) return false;
  const tv::ParamInfo& row = tv::ParamTable[static_cast<std::size_t>(paramIndex)];
  return static_cast<std::int64_t>(row.maxValue) - row.minValue <= kMaxLearnableRange;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The number after a colon: at most four digits, or -1 when no digit follows the white space.
int numberAfterColon(std::string_view text, std::size_t colon) {
  std::size_t i = colon + 1;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
  int number = 0;
  for (int digits = 0; digits < 4 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++digits, ++i)
    number = number * 10 + (text[i] - '0');
  return number;
}

}  // namespace

void parseMidiMappings(std::string_view text, MidiLearnMap& out) {
  out.fill(0);
  const std::size_t n = text.size();
  std::size_t pos = 0;
  // Many names may share the next colon; it is found and read once, so a hostile file stays linear.
  std::size_t colon = std::string_view::npos;
  int number = -1;
  while (true) {
    const std::size_t open = text.find('"', pos);
    if (open == std::string_view::npos || open + 1 >= n) return;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) return;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (colon == std::string_view::npos || colon <= close) {
      colon = text.find(':', close + 1);
      if (colon == std::string_view::npos) return;
      number = numberAfterColon(text, colon);
    }
    if (number >= 1 && number <= kMaxLearnedController)
      for (int p = 0; p < tv::kParamCount; ++p)
        if (isMidiLearnable(p) && name == tv::ParamTable[static_cast<std::size_t>(p)].id)
          out[static_cast<std::size_t>(p)] = number;
    pos = close + 1;
  }
}

std::string formatMidiMappings(const MidiLearnMap& map) {
  std::string text = "{";
  bool first = true;
  for (int p = 0; p < tv::kParamCount; ++p) {
    const std::int32_t cc = map[static_cast<std::size_t>(p)];
    if (!isMidiLearnable(p) || cc < 1 || cc > kMaxLearnedController) continue;
    text += first ? "\n" : ",\n";
    first = false;
    text += "  \"";
    text += tv::ParamTable[static_cast<std::size_t>(p)].id;
    text += "\": ";
    text += std::to_string(cc);
  }
  if (!first) text += "\n";
  text += "}\n";
  return text;
}

namespace {

// All zeros unless the file reads.
ReadStatus readMidiMappingsFile(const fs::path& path, MidiLearnMap& out) {
  out.fill(0);
  std::string text;
  const ReadStatus status = readFileCapped(path, kMaxSmallFileBytes, text);
  if (status == ReadStatus::Ok) parseMidiMappings(text, out);
  return status;
}

}  // namespace

void loadMidiMappings(const fs::path& dataRoot, MidiLearnMap& out) {
  out.fill(0);
  const fs::path path = midiMappingsPath(dataRoot);
  if (!path.empty()) readMidiMappingsFile(path, out);
}

void loadMidiMappings(MidiLearnMap& out) { loadMidiMappings(getDataPaths().dataRoot, out); }

bool saveMidiMapping(const fs::path& dataRoot, int paramIndex, std::int32_t cc) {
  if (!isMidiLearnable(paramIndex) || cc < 0 || cc > kMaxLearnedController) return false;
  const fs::path path = midiMappingsPath(dataRoot);
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(dataRoot, ec);  // a failure shows in the write below
  // Every instance, in this process and in others, learns into the same file: it is read again under the
  // lock and only this entry changes, or a save would undo what the others learned since.
  return withFileLock(path, [&] {
    MidiLearnMap map;
    switch (readMidiMappingsFile(path, map)) {
      case ReadStatus::Ok:
      case ReadStatus::Missing:
      case ReadStatus::TooLarge: break;  // no instance reads anything from an oversized file
      default: return false;             // what it holds cannot be kept
    }
    map[static_cast<std::size_t>(paramIndex)] = cc;
    return replaceFileAtomically(path, formatMidiMappings(map));
  });
}

}  // namespace vey
