// The update check's rules: the release list read with the editor's JSON reader, the labels and texts,
// and the checks on what the list hands us before it is shown or opened.
#include "editor/update_check.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_core.h"
#include "editor/json.h"
#include "vst/string_convert.h"

namespace vey {

namespace {

// Characters never shown from the network: C0 and C1 controls, DEL, and the bidirectional marks,
// embeddings, overrides and isolates that could make a text read as something else.
bool isHiddenFormatting(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Tab and line breaks are not listed here; isReleasePageUrl catches them through
// isHiddenFormatting, which covers the controls.
bool isBlank(char16_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Only a is folded, so b must already be lower case: "HTTPS" matches "https", but with the
// arguments swapped it would not.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

UpdateStatus failed() { return UpdateStatus{kUpdateFailed, {}, {}, {}}; }

// "V" + text, built by appending (GCC 12 warns falsely about the operator form).
std::string vLabel(std::string_view text) {
  std::string label = "V";
  label += text;
  return label;
}

UpdateStatus current(std::string_view ownVersion) { return UpdateStatus{kUpdateCurrent, {}, vLabel(ownVersion), {}}; }

// A missing member and one of another kind both give null, so parseReleases needs a single test
// for either case.
const json::Value* objectMember(const json::Value& parent, std::string_view key) {
  const json::Value* v = parent.find(key);
  return v && v->kind == json::Kind::Object ? v : nullptr;
}

}  // namespace

// The clamp comes before the cast because converting a double outside the target's range is
// undefined. 21.5 gives nothing, and 5000000000 gives 2147483647.
std::optional<std::int64_t> publishedBuild(double number) {
  if (std::isnan(number) || number != std::floor(number)) return std::nullopt;
  return static_cast<std::int64_t>(std::clamp(number, -2147483648.0, 2147483647.0));
}

// Filters in UTF-16 but counts the UTF-8 bytes each character will take, with a surrogate pair
// counted and copied as one. After 63 ASCII characters a two-byte one would make 65, so the text
// ends at 63, and nothing after it is tried.
std::string shownVersionText(std::string_view version) {
  const std::u16string wide = vst::utf8ToUtf16(version);
  std::u16string kept;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (isHiddenFormatting(c)) continue;
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                      wide[i + 1] <= 0xDFFF;
    const std::size_t size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + size > kShownVersionMax) break;
    bytes += size;
    kept += c;
    if (pair) kept += wide[++i];
  }
  return vst::utf16ToUtf8(kept);
}

bool isReleasePageUrl(std::string_view url) {
  if (url.empty() || url.size() > kReleasePageMax) return false;
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, sep);
  if (!equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https")) return false;
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return false;
  const std::u16string wide = vst::utf8ToUtf16(url);
  if (wide.size() > kReleasePageMax) return false;
  for (const char16_t c : wide)
    if (isHiddenFormatting(c) || isBlank(c) || c == 0xFFFD) return false;
  return true;
}

bool appendWithinCap(std::string& body, const char* data, std::size_t size, std::size_t cap) {
  // Testing size against cap first keeps cap - size from wrapping around. With a cap of 10 and 6
  // bytes held, 4 more fit and 5 are refused.
  if (size > cap || body.size() > cap - size) return false;
  body.append(data, size);
  return true;
}

std::string formatVersionLabel(std::string_view version, std::int64_t build, std::string_view otherVersion) {
  std::string label = vLabel(version);
  if (version == otherVersion) label += " (build " + std::to_string(build) + ")";
  return label;
}

std::string urlHost(std::string_view url) {
  if (url.size() > 2) {
    if (const std::size_t sep = url.find("://"); sep != std::string_view::npos) url.remove_prefix(sep + 3);
  }
  return std::string(url.substr(0, url.find('/')));
}

// The way down is products, id, platform, then version and build. A list that cannot be parsed or
// has no products object is a failed check, but a missing or malformed entry below that counts as
// up to date. Only the build decides: against own build 20, a published 21 is newer and 20 is
// current, whatever the version texts say.
UpdateStatus parseReleases(std::string_view body, std::string_view id, std::string_view platform,
                           std::string_view ownVersion, std::int64_t ownBuild, std::string_view site) {
  json::Value root;
  if (!json::parseDocument(body, root) || root.kind != json::Kind::Object) return failed();
  const json::Value* products = objectMember(root, "products");
  if (!products) return failed();
  const json::Value* product = objectMember(*products, id);
  const json::Value* release = product ? objectMember(*product, platform) : nullptr;
  if (!release) return current(ownVersion);
  const json::Value* version = release->find("version");
  const json::Value* build = release->find("build");
  if (!version || version->kind != json::Kind::String || !build || build->kind != json::Kind::Number)
    return current(ownVersion);
  const std::optional<std::int64_t> published = publishedBuild(build->number);
  if (!published || *published <= ownBuild) return current(ownVersion);

  const std::string shown = shownVersionText(version->text);
  // Each label is compared with the other's text, so both show their build numbers or neither
  // does: equal versions 1.1.10 with builds 21 and 20 read "V1.1.10 (build 21)" and "V1.1.10
  // (build 20)".
  UpdateStatus status{kUpdateNewer, formatVersionLabel(shown, *published, ownVersion),
                      formatVersionLabel(ownVersion, ownBuild, shown), {}};
  // The page belongs to the product, not to the platform entry. product cannot be null here, since
  // the release was found through it.
  const json::Value* page = product->find("page");
  if (page && page->kind == json::Kind::String && isReleasePageUrl(page->text)) status.page = page->text;
  else status.page = std::string(site) + "/products/" + std::string(id);
  return status;
}

std::string updateMessage(const UpdateStatus& s, std::string_view host, std::string_view contact) {
  switch (s.status) {
    case kUpdateChecking:
      return "Checking " + std::string(host) + "\xE2\x80\xA6";
    case kUpdateCurrent:
      return "You're using the latest version (" + s.ownVersion + ").";
    case kUpdateNewer:
      return "A new version " + s.newVersion + " is available on " + s.page + "\n\nYour version is " +
             s.ownVersion + ".";
    // Takes kUpdateFailed and, because status is a plain int, any value outside the enum.
    default:
      return std::string(host) + " is not available. Please try again later, or contact " + std::string(contact) +
             " if the problem persists.";
  }
}

void showUpdateResult(EditorCore& core, const std::optional<std::string>& body, std::string_view site) {
  const UpdateStatus status = body ? parseReleases(*body, kUpdateProductId, kUpdatePlatform, kVersionText,
                                                   kBuildNumber, site)
                                   : failed();
  core.setStatus(u"", 1500);
  std::u16string text = vst::utf8ToUtf16(updateMessage(status, urlHost(site), kUpdateContact));
  if (status.status == kUpdateNewer) {
    text += u"\n\nOpen the download page?";
    const std::string page = status.page;
    // The callback holds its own copy of the page, so it does not depend on the local status; core
    // is captured by reference and must still exist when the answer comes.
    core.messageBox(text, u"Check for updates", MessageBoxKind::YesNoInformation,
                    [&core, page](int answer) { onUpdateAnswer(core, answer, page); });
    return;
  }
  core.messageBox(text, u"Check for updates",
                  status.status == kUpdateCurrent ? MessageBoxKind::Information : MessageBoxKind::Warning);
}

void onUpdateAnswer(EditorCore& core, int answer, std::string_view page) {
  // Any answer but Yes, or a page that fails the check, ends here without a further message.
  if (answer == kIdYes && isReleasePageUrl(page)) core.openWithShell(vst::utf8ToUtf16(page));
}

}  // namespace vey
