// Fuzzes the editor's JSON reader over exactly the given bytes (ASan sees any read past the span): the
// tree it builds is never deeper than the nesting limit, and a parse of the same bytes gives the same answer.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/json.h"

namespace {
int depthOf(const vey::json::Value& v) {
  int deepest = 0;
  for (const auto& item : v.items) deepest = std::max(deepest, depthOf(item));
  for (const auto& member : v.members) deepest = std::max(deepest, depthOf(member.value));
  const bool container = v.kind == vey::json::Kind::Array || v.kind == vey::json::Kind::Object;
  return deepest + (container ? 1 : 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so the reader cannot lean on whatever follows the fuzzer's buffer.
  std::vector<std::uint8_t> bytes(data, data + size);
  vey::json::Value value;
  const bool ok = vey::json::parseDocument(bytes.data(), bytes.size(), value);
  if (ok && depthOf(value) > vey::json::kMaxDepth + 1) __builtin_trap();
  vey::json::Value again;
  if (vey::json::parseDocument(bytes.data(), bytes.size(), again) != ok) __builtin_trap();
  if (ok) {
    const vey::json::Value* found = value.find("panel");
    if (found && value.kind != vey::json::Kind::Object) __builtin_trap();
  }
  return 0;
}
