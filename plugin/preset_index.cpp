// The preset index file: format, checks, reader and writer.
#include "plugin/preset_index.h"

#include <set>

#include "storage/file_io.h"
#include "storage/import.h"
#include "storage/program_location.h"
#include "storage/text_encoding.h"

namespace vey {

namespace fs = std::filesystem;

namespace {

// The smallest bank record: empty name, source ".", no slots.
constexpr std::size_t kMinBankRecordBytes = 4 + 4 + 1 + 4;

// A name that is the same file or folder on every system and that a listing would show.
bool isPlainName(std::string_view name) {
  // Refusing a leading dot also refuses "." and "..", so a path built from accepted names cannot
  // climb out of its folder.
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
    // characters without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' ||
        c == '|' || c == '?' || c == '*')
      return false;
  }
  // Windows drops trailing dots and blanks, so such a name would find another file.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !isReservedDeviceName(name);
}

// The empty check matters because sourceFolder answers a refused source with an empty path.
bool isFolder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::status(path, ec));
}

// Writes the low byte first by shifting, so the file is the same on every machine: 300 becomes 2C
// 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length comes first and there is no terminator: "abc" is 03 00 00 00 61 62 63. The length is
// not checked here, but the reader refuses one above kMaxIndexString.
void putString(std::string& out, std::string_view s) {
  putU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Names go in whatever they hold: a zero byte (which the reader refuses) becomes a blank, and an
// over-long name is cut before a UTF-8 sequence, never inside one.
std::string indexName(std::string_view name) {
  std::string out(name.substr(0, std::min<std::size_t>(name.size(), kMaxIndexString)));
  if (name.size() > kMaxIndexString) {
    // name[cut] is the first byte dropped. If it is a continuation byte, the cut moves back to the
    // lead byte, which is dropped too. When the limit splits "é" (C3 A9), name[cut] is A9 and the
    // cut steps back onto C3.
    std::size_t cut = out.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  for (char& c : out)
    if (c == '\0') c = ' ';
  return out;
}

// Both readers check the remaining length before they advance, so pos cannot pass the end and
// remaining() cannot wrap. A failed string read may already have consumed its length, so decoding
// must stop at the first failure.
struct ByteReader {
  std::string_view bytes;
  std::size_t pos = 0;

  std::size_t remaining() const { return bytes.size() - pos; }
  bool u32(std::uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    // Without the unsigned cast, a byte from 0x80 up could be sign-extended and set the higher
    // bits of v.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    pos += 4;
    return true;
  }
  bool string(std::string& s) {
    std::uint32_t n = 0;
    if (!u32(n) || n > kMaxIndexString || remaining() < n) return false;
    const std::string_view view = bytes.substr(pos, n);
    if (view.find('\0') != std::string_view::npos) return false;
    s.assign(view);
    pos += n;
    return true;
  }
};

// The folder of a source below the root, joined element by element so '/' means the same everywhere.
fs::path sourceFolder(const fs::path& presetsRoot, std::string_view source) {
  if (source == kRootBankSource) return presetsRoot;
  // The check must come before the joining, because appending an absolute path to an fs::path
  // replaces what was there. "Pads/Soft" passes and becomes the root, then "Pads", then "Soft".
  if (!presetindex::isSafeRelativeFolder(source)) return {};
  fs::path folder = presetsRoot;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = source.find('/', start);
    const fs::path element =
        pathFromText(source.substr(start, slash == std::string_view::npos ? slash : slash - start));
    // Joining an empty element would silently yield the parent folder, so a failed conversion
    // refuses the whole source.
    if (element.empty()) return {};
    folder /= element;
    if (slash == std::string_view::npos) return folder;
    start = slash + 1;
  }
}

}  // namespace

namespace presetindex {

bool endsWithSy1(std::string_view text) {
  // Five characters are the least that leave a name before the extension: "a.sy1" passes, ".sy1"
  // does not.
  return text.size() >= 5 && asciiLower(text.substr(text.size() - 4)) == ".sy1";
}

bool isPatchFileName(std::string_view text) { return isPlainName(text) && endsWithSy1(text); }

// Checks the elements between slashes one by one. "/a", "a/" and "a//b" fail on an empty element,
// and "../a" on its leading dot.
bool isSafeRelativeFolder(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    if (!isPlainName(text.substr(start, slash == std::string_view::npos ? slash : slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace presetindex

// Builds the index in a local string and hands it over at the end, so a refusal or an exception
// leaves bytes as it was. One bank or slot that cannot be represented refuses the whole index.
bool encodePresetIndex(const fs::path& presetsRoot, const fs::path& factoryFolder, const std::vector<Bank>& banks,
                       std::string& bytes) {
  try {
    if (presetsRoot.empty() || banks.size() > kMaxIndexBanks) return false;
    const std::string factoryText = factoryFolder.empty() ? std::string() : folderText(factoryFolder);
    std::string out(kPresetIndexMagic);
    putU32(out, static_cast<std::uint32_t>(banks.size()));
    for (const Bank& bank : banks) {
      const fs::path folder = pathFromText(bank.folder);
      if (folder.empty()) return false;
      const std::string canonical = folderText(folder);
      std::string source;
      if (bank.readOnly) {
        if (factoryText.empty() || canonical != factoryText) return false;
        source = kFactoryBankId;
      } else {
        const std::string id = bankIdForFolder(presetsRoot, bank.folder);
        if (id.empty())
          source.assign(kRootBankSource.size(), kRootBankSource[0]);  // one character; a plain copy trips GCC 12's -Wrestrict
        else if (presetindex::isSafeRelativeFolder(id))
          source = id;
        else
          return false;
      }
      if (source.size() > kMaxIndexString) return false;
      putString(out, indexName(bank.name));
      putString(out, source);
      // Empty slots are not written, so the reader needs the count first and an index with each
      // record: slots 0 and 5 filled give the count 2, then records numbered 0 and 5.
      std::uint32_t filled = 0;
      for (const BankSlot& slot : bank.slots) filled += slot.file.empty() ? 0 : 1;
      putU32(out, filled);
      for (std::size_t i = 0; i < bank.slots.size(); ++i) {
        const BankSlot& slot = bank.slots[i];
        if (slot.file.empty()) continue;
        // The index keeps the bare file name and the reader joins it to the bank folder, so a file
        // lying elsewhere would come back under a wrong path.
        const fs::path file = pathFromText(slot.file);
        const std::string fileName = pathText(file.filename());
        if (!presetindex::isPatchFileName(fileName) || folderText(file.parent_path()) != canonical) return false;
        putU32(out, static_cast<std::uint32_t>(i));
        putString(out, indexName(slot.name));
        putString(out, fileName);
      }
    }
    bytes = std::move(out);
    return true;
  } catch (...) {
    return false;
  }
}

bool decodePresetIndex(std::string_view bytes, const fs::path& presetsRoot, const fs::path& factoryFolder,
                       std::vector<Bank>& banks) {
  try {
    if (presetsRoot.empty() || !bytes.starts_with(kPresetIndexMagic)) return false;
    ByteReader in{bytes, kPresetIndexMagic.size()};
    std::uint32_t count = 0;
    // The count alone claims no memory: it must fit the bytes that follow, and the list grows as read.
    if (!in.u32(count) || count > kMaxIndexBanks || count > in.remaining() / kMinBankRecordBytes) return false;
    std::vector<Bank> read;
    std::set<std::string> folders;
    std::string source, name, fileName;
    for (std::uint32_t b = 0; b < count; ++b) {
      Bank bank;
      if (!in.string(bank.name) || !in.string(source)) return false;
      fs::path folder;
      if (source == kFactoryBankId) {
        if (b != 0 || !isFolder(factoryFolder)) return false;
        bank.readOnly = true;
        folder = factoryFolder;
      } else {
        folder = sourceFolder(presetsRoot, source);
        if (!isFolder(folder)) return false;
      }
      bank.folder = folderText(folder);
      // One folder is one bank: a repeated one is no catalog a scan makes.
      if (bank.folder.empty() || !folders.insert(bank.folder).second) return false;
      const fs::path canonical = pathFromText(bank.folder);
      // One file is one slot: a save into one of two slots sharing a file would delete the other's patch.
      // Compared without case, as Windows finds the file.
      std::set<std::string> files;
      std::uint32_t slots = 0;
      if (!in.u32(slots) || slots > static_cast<std::uint32_t>(kSlotsPerBank)) return false;
      for (std::uint32_t s = 0; s < slots; ++s) {
        std::uint32_t slot = 0;
        if (!in.u32(slot) || slot >= static_cast<std::uint32_t>(kSlotsPerBank)) return false;
        BankSlot& target = bank.slots[slot];
        if (!target.file.empty() || !in.string(name) || !in.string(fileName)) return false;
        if (!presetindex::isPatchFileName(fileName) || !files.insert(asciiLower(fileName)).second) return false;
        const fs::path element = pathFromText(fileName);
        if (element.empty()) return false;
        target.name = name;
        target.file = pathText(canonical / element);
        if (target.file.empty()) return false;
      }
      read.push_back(std::move(bank));
    }
    if (in.remaining() != 0) return false;
    banks = std::move(read);
    return true;
  } catch (...) {
    return false;
  }
}

// Encoding comes before the disk is touched, so a catalog that cannot be encoded leaves the
// existing index file in place.
bool writePresetIndex(const fs::path& dataRoot, const fs::path& presetsRoot, const fs::path& factoryFolder,
                      const std::vector<Bank>& banks) {
  if (dataRoot.empty() || presetsRoot.empty()) return false;
  std::string bytes;
  if (!encodePresetIndex(presetsRoot, factoryFolder, banks, bytes)) return false;
  std::error_code ec;
  fs::create_directories(dataRoot, ec);
  if (ec) return false;
  return replaceFileAtomically(dataRoot / fs::path(std::string(kPresetIndexFileName)), bytes);
}

// The file holds sources relative to the presets root, so the paths passed here decide where the
// banks are found. A missing, oversized or malformed file gives false and leaves banks unchanged.
bool readPresetIndex(const DataPaths& paths, const fs::path& presetsRoot, const fs::path& factoryFolder,
                     std::vector<Bank>& banks) {
  if (paths.dataRoot.empty() || presetsRoot.empty()) return false;
  std::string bytes;
  if (readFileCapped(paths.dataRoot / fs::path(std::string(kPresetIndexFileName)), kMaxIndexFileSize, bytes) !=
      ReadStatus::Ok)
    return false;
  return decodePresetIndex(bytes, presetsRoot, factoryFolder, banks);
}

}  // namespace vey
