// A text shaper for editor tests: every UTF-16 unit is `unitWidth` wide (the ellipsis too), the line box
// is fixed, and every made outline remembers its text and counts the calls.
#pragma once

#include <memory>
#include <string>

#include "editor/text_path_cache.h"

namespace vey::test {

struct FakeOutline : TextOutline {
  explicit FakeOutline(std::u16string t) : text(std::move(t)) {}
  std::u16string text;
};

struct FakeShaper : TextShaper {
  float unitWidth = 10;
  int calls = 0;
  bool failAll = false;
  std::unique_ptr<TextOutline> shape(std::u16string_view text, float emSize, TextFont, RectF& bounds) override {
    ++calls;
    if (failAll) return nullptr;
    bounds = RectF{0.5f, -0.7f * emSize, unitWidth * static_cast<float>(text.size()), emSize};
    if (text == u"Agjpqy") bounds = RectF{0.4f, -0.8f * emSize, 50, 1.2f * emSize};
    return std::make_unique<FakeOutline>(std::u16string(text));
  }
};

inline std::u16string outlineText(const TextPath& p) {
  auto* o = dynamic_cast<const FakeOutline*>(p.path.get());
  return o ? o->text : u"<none>";
}

}  // namespace vey::test
