// vey-tour: renders every patch of a bank folder with its group's phrase, for listening.
//
//   vey-tour BANK_DIR OUT.wav OUT.txt [--each DIR]
//
// One WAV with the patches one after another (two to four seconds each, half a second apart), and
// a text file of slot, start time and name. --each also writes one WAV per slot (NNN.wav) into DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/file_io.h"
#include "storage/patch_text.h"
#include "storage/text_encoding.h"
#include "tests/host/note_score.h"
#include "tools/banks/audition.h"

namespace fs = std::filesystem;
using namespace vey;
using namespace vey::banks;

namespace {

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--each")) {
    std::fprintf(stderr, "usage: vey-tour BANK_DIR OUT.wav OUT.txt [--each DIR]\n");
    return 2;
  }
  const fs::path bank = argv[1];
  const fs::path each = argc == 6 ? fs::path(argv[5]) : fs::path();
  if (!each.empty()) fs::create_directories(each);
  std::vector<float> left, right;
  std::string index;
  const std::size_t gap = std::size_t(0.5 * kAuditionRate);
  for (int slot = 0; slot < 128; ++slot) {
    char file[16];
    std::snprintf(file, sizeof file, "%03d.sy1", slot + 1);
    std::string text;
    if (readFileCapped(bank / file, kMaxPatchFileBytes, text) != ReadStatus::Ok) continue;
    Patch patch = parsePatchText(text);
    patch.name = normalizeToUtf8(patch.name);
    const Group& group = groupOfSlot(slot);
    const Audition a = audition(patch.values, group.phrase, 0.3, 0.6);
    char line[160];
    std::snprintf(line, sizeof line, "%03d %8.2f %s\n", slot + 1, double(left.size()) / kAuditionRate,
                  patch.name.c_str());
    index += line;
    left.insert(left.end(), a.left.begin(), a.left.end());
    right.insert(right.end(), a.right.begin(), a.right.end());
    left.resize(left.size() + gap);
    right.resize(right.size() + gap);
    if (!each.empty()) {
      std::snprintf(file, sizeof file, "%03d.wav", slot + 1);
      writeBytes(each / file, host::encodeWav(a.left, a.right, int(kAuditionRate)));
    }
  }
  if (!writeBytes(argv[2], host::encodeWav(left, right, int(kAuditionRate)))) {
    std::fprintf(stderr, "vey-tour: cannot write %s\n", argv[2]);
    return 1;
  }
  std::ofstream(argv[3], std::ios::binary | std::ios::trunc) << index;
  std::printf("vey-tour: %zu frames -> %s, index %s\n", left.size(), argv[2], argv[3]);
  return 0;
}
