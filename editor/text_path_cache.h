// Cached text outlines: every piece of editor text is a filled outline made once per (text, em size,
// width limit, font), cut with "…" when it is too wide, with a line box that is the same for every text of
// one font and size. The outlines themselves come from a shaper (GDI+ paths on Windows, a fake in tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "editor/geometry.h"

namespace vey {

enum class TextFont { Sans = 0, Mono = 1 };

// A back end's outline of one text, laid out from the origin; opaque to the cache.
class TextOutline {
public:
  virtual ~TextOutline() = default;
};

class TextShaper {
public:
  virtual ~TextShaper() = default;
  // The outline of a text (UTF-16) in bold at an em size and its world bounds; null when it cannot be made.
  virtual std::unique_ptr<TextOutline> shape(std::u16string_view text, float emSize, TextFont font, RectF& bounds) = 0;
};

struct TextPath {
  std::shared_ptr<const TextOutline> path;  // null when making it failed: nothing is drawn
  RectF bounds;                             // the outline's world bounds as made
  float lineTop = 0;                        // line box of "Agjpqy" in the same font and size
  float lineHeight = 0;
  bool truncated = false;                   // shortened to fit, ends with "…"
};

// A structured key, so no text can collide with another: sizes to 1/100 unit.
struct TextPathKey {
  std::u16string text;
  std::int32_t size100 = 0;
  std::int32_t limit100 = 0;
  TextFont font = TextFont::Sans;
  friend bool operator==(const TextPathKey&, const TextPathKey&) = default;
};
TextPathKey textPathKey(std::u16string_view text, float emSize, float widthLimit, TextFont font);

class TextPathCache {
public:
  static constexpr std::size_t kMaxEntries = 4096;

  explicit TextPathCache(std::unique_ptr<TextShaper> shaper);

  // The entry of that key, made on a miss (a failure is cached like a success); the map is cleared
  // whole when it is full. The result is a value: what a caller holds stays valid across later lookups.
  TextPath lookup(std::u16string_view text, float emSize, float widthLimit, TextFont font);
  TextPath build(std::u16string_view text, float emSize, float widthLimit, TextFont font);

  std::size_t size() const { return entries.size(); }

private:
  struct KeyHash {
    std::size_t operator()(const TextPathKey& k) const;
  };
  std::unique_ptr<TextShaper> shaper;
  std::unordered_map<TextPathKey, TextPath, KeyHash> entries;
};

}  // namespace vey
