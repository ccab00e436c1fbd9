// The update check's portable rules: reading the release list, the version labels, the texts and message
// boxes of a result, and what the network may hand us (a build number, a version text to show, a page to
// open). The thread and the transport are in editor/update_checker.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vey {

struct EditorCore;

inline constexpr std::string_view kUpdateProductId = "vey_tavelo";
inline constexpr std::string_view kUpdatePlatform = "win";
inline constexpr std::string_view kVersionText = "1.1.10";
inline constexpr std::int64_t kBuildNumber = 20;
// The maker's site (scheme and host, no trailing '/') and the address shown when a check fails.
inline constexpr std::string_view kUpdateSite = "https://vey.example";
inline constexpr std::string_view kUpdateContact = "support@vey.example";

inline constexpr std::size_t kReleaseBodyCap = 1048576;  // bytes of a release list, at most
inline constexpr std::size_t kReleaseReadPiece = 8192;   // bytes asked for per read
inline constexpr std::size_t kReleasePageMax = 2048;     // characters of a page we open
inline constexpr std::size_t kShownVersionMax = 64;      // UTF-8 bytes of a published version we show
inline constexpr std::uint64_t kCheckingStatusMs = 30000;

enum UpdateState { kUpdateChecking = 0, kUpdateCurrent = 1, kUpdateNewer = 2, kUpdateFailed = 3 };

struct UpdateStatus {
  int status = kUpdateChecking;
  std::string newVersion;  // newer only
  std::string ownVersion;  // current and newer
  std::string page;        // newer only, always an openable page
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The release list's verdict for one product and platform against our own version and build.
UpdateStatus parseReleases(std::string_view body, std::string_view id, std::string_view platform,
                           std::string_view ownVersion, std::int64_t ownBuild, std::string_view site);
// "V" + version, and " (build N)" when it equals the other version byte for byte.
std::string formatVersionLabel(std::string_view version, std::int64_t build, std::string_view otherVersion);
// The result's text for the user (UTF-8).
std::string updateMessage(const UpdateStatus& status, std::string_view host, std::string_view contact);
// The host part of a URL: the scheme and "://" dropped, then cut before the first '/'.
std::string urlHost(std::string_view url);

// A published build number as an integer: any whole number (infinities included), saturated at the ends of
// the 32-bit range, so a build beyond it still counts as newer; a fraction is none.
std::optional<std::int64_t> publishedBuild(double number);
// A published version as we show it: control and bidirectional-formatting characters removed, then cut
// to kShownVersionMax bytes at a character boundary.
std::string shownVersionText(std::string_view version);
// Only an absolute http or https URL with a host, without blanks or control characters and of at most
// kReleasePageMax characters is opened: the list comes from the network.
bool isReleasePageUrl(std::string_view url);
// Appends a piece read to a body unless the body would then exceed the cap (false: nothing appended).
bool appendWithinCap(std::string& body, const char* data, std::size_t size, std::size_t cap = kReleaseBodyCap);

// The editor's side of a finished check: clears the "Checking" status and tells the user the result in
// a message box; for a newer build it offers the page and opens it on Yes. No body: the check failed.
void showUpdateResult(EditorCore& core, const std::optional<std::string>& body, std::string_view site);
// The answer to the newer-build box: Yes opens the page (checked again before it goes to the shell).
void onUpdateAnswer(EditorCore& core, int answer, std::string_view page);

}  // namespace vey
