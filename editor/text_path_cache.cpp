// The text outline cache: look-up, the ellipsis search and the line box.
#include "editor/text_path_cache.h"

#include <functional>

namespace vey {

namespace {
// The single-character mark that replaces the cut-off tail of a text that is too wide.
constexpr char16_t kEllipsis = u'\u2026';
constexpr std::u16string_view kLineBoxText = u"Agjpqy";
}  // namespace

// Rounds both sizes to hundredths, so an em size of 12.5 becomes 1250. Requests that round to the
// same numbers share one entry, which holds the outline built for whichever came first.
TextPathKey textPathKey(std::u16string_view text, float emSize, float widthLimit, TextFont font) {
  return TextPathKey{std::u16string(text), nearestF(100.0f * emSize), nearestF(100.0f * widthLimit), font};
}

std::size_t TextPathCache::KeyHash::operator()(const TextPathKey& k) const {
  std::size_t h = std::hash<std::u16string>()(k.text);
  // Both sizes pass through uint32_t first, so a negative value is not sign-extended when widened.
  h ^= (static_cast<std::size_t>(static_cast<std::uint32_t>(k.size100)) << 1) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::size_t>(static_cast<std::uint32_t>(k.limit100)) + 0x7F4A7C15u) * 0xC2B2AE3D27D4EB4Full;
  return h ^ static_cast<std::size_t>(k.font);
}

TextPathCache::TextPathCache(std::unique_ptr<TextShaper> s) : shaper(std::move(s)) {}

TextPath TextPathCache::lookup(std::u16string_view text, float emSize, float widthLimit, TextFont font) {
  TextPathKey key = textPathKey(text, emSize, widthLimit, font);
  if (auto it = entries.find(key); it != entries.end())
    return it->second;
  // Only a miss gets here, so a full cache still serves hits.
  if (entries.size() >= kMaxEntries)
    entries.clear();
  TextPath entry = build(text, emSize, widthLimit, font);
  entries.emplace(std::move(key), entry);
  return entry;
}

TextPath TextPathCache::build(std::u16string_view text, float size, float limit, TextFont font) {
  TextPath result;
  if (!shaper)
    return result;
  RectF bounds;
  std::unique_ptr<TextOutline> path = shaper->shape(text, size, font, bounds);
  if (!path)
    return result;
  bool truncated = false;
  if (bounds.w > limit) {
    RectF ellipsis;
    // The ellipsis alone must fit: this makes lo = 0 a valid answer for the search below.
    if (!shaper->shape(std::u16string(1, kEllipsis), size, font, ellipsis) || ellipsis.w > limit)
      return result;
    std::size_t lo = 0, hi = text.size();
    std::u16string trial;
    while (hi > lo) {
      // Rounding up lets the search end: with lo = 0 and hi = 1, mid is 1, while rounding down
      // would give 0 and lo = mid would repeat forever.
      const std::size_t mid = lo + (hi - lo + 1) / 2;
      trial.assign(text.substr(0, mid));
      trial += kEllipsis;
      RectF b;
      if (!shaper->shape(trial, size, font, b))
        return result;
      if (limit >= b.w) lo = mid;
      else hi = mid - 1;
    }
    std::u16string cut(text.substr(0, lo));
    // The search may stop inside a surrogate pair; a lone high half would draw as garbage.
    if (!cut.empty() && (cut.back() & 0xFC00) == 0xD800)
      cut.pop_back();
    cut += kEllipsis;
    // Shaped again because the last trial may have been one that was too wide; this also sets
    // bounds to those of the cut text.
    path = shaper->shape(cut, size, font, bounds);
    if (!path)
      return result;
    truncated = true;
  }
  RectF line;
  if (!shaper->shape(kLineBoxText, size, font, line))
    return result;
  // Filled only after every shape call succeeded, so a failure at any step returns a null path
  // with default measures.
  result.path = std::move(path);
  result.bounds = bounds;
  result.lineTop = line.y;
  result.lineHeight = line.h;
  result.truncated = truncated;
  return result;
}

}  // namespace vey
