// The update check's rules as tables: release lists, build numbers, version texts, pages, hosts, the
// body cap and the texts.
#include "editor/update_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>


namespace vey {
namespace {

constexpr std::string_view kSite = "https://vey.example";
const std::string kDefaultPage = "https://vey.example/products/vey_tavelo";

// Binds the parser to this program's own product, platform, version and build. The expected values
// below hold for version 1.1.10, build 20, so raising either number means revising the tables that
// use this helper.
UpdateStatus parse(std::string_view body) {
  return parseReleases(body, kUpdateProductId, kUpdatePlatform, kVersionText, kBuildNumber, kSite);
}

// The extra text goes in front of "win" as it is, so a caller that passes a member must end it
// with its own comma.
std::string release(const std::string& win, const std::string& productExtra = "") {
  return R"({"products":{"vey_tavelo":{)" + productExtra + R"("win":)" + win + "}}}";
}

// Both arguments are raw JSON, quotes included. That lets a row pass a version that is a number,
// or a build such as null or 1e400 that no integer parameter could carry.
std::string build(const std::string& number, const std::string& version = R"("1.2.0")") {
  return release(R"({"version":)" + version + R"(,"build":)" + number + "}");
}

TEST(UpdateCheckRules, ReleaseListsGiveThePartsStatus) {
  // Up to date still carries the program's own label, while a failed check leaves all the texts
  // empty.
  const UpdateStatus current{kUpdateCurrent, "", "V1.1.10", ""};
  const UpdateStatus failed{kUpdateFailed, "", "", ""};
  struct Case {
    std::string body;
    UpdateStatus expected;
  };
  // Labels carry build numbers only when both version texts are equal, as with 1.1.10 build 21
  // against build 20. The value 4294967296 is 2 to the power 32: cut to 32 bits it would become 0
  // and look older, so it has to saturate to 2147483647 instead. 1e400 is too large for a double
  // and must end up the same way. The last row gives its length of 16 to keep the NUL after the 15
  // characters of JSON, which makes the text unreadable as a list.
  const Case cases[] = {
      // A newer build; the list's page is no web address, so the default page is offered instead.
      {R"({"products":{"vey_tavelo":{"page":"P","win":{"version":"1.2.0","build":25}}}})",
       {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      {build("21", R"("1.1.10")"), {kUpdateNewer, "V1.1.10 (build 21)", "V1.1.10 (build 20)", kDefaultPage}},
      {build("21", R"("1.0.0")"), {kUpdateNewer, "V1.0.0", "V1.1.10", kDefaultPage}},  // the build decides alone
      {release(R"({"version":"2.0","build":30})", R"("page":"https://vey.example/dl/2",)"),
       {kUpdateNewer, "V2.0", "V1.1.10", "https://vey.example/dl/2"}},
      {build("2147483647"), {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      {build("21.0"), {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      {"\xEF\xBB\xBF" + build("21") + " \r\n", {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      // "page" belongs to the product, beside "win": inside "win" it is not read.
      {release(R"({"version":"1.2.0","build":25,"page":"https://elsewhere.example/"})"),
       {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      // The last of two members counts.
      {R"({"products":{"vey_tavelo":{"win":{"version":"9","build":99}}},"products":{}})", current},
      {R"({"products":{"vey_tavelo":{"win":{"version":"9","build":99}}},"products":[]})", failed},
      {R"({"products":{"vey_tavelo":{"win":{"version":"9","build":10},"win":{"version":"9","build":99}}}})",
       {kUpdateNewer, "V9", "V1.1.10", kDefaultPage}},
      // Incomplete or not newer: up to date.
      {build("20"), current}, {build("19"), current}, {build("20.5"), current}, {build(R"("21")"), current},
      {build("21", "1"), current}, {build("null"), current}, {release("[]"), current},
      {R"({"products":{"vey_tavelo":{"mac":{"version":"2","build":50}}}})", current},
      {R"({"products":{"other":{"win":{"version":"2","build":50}}}})", current},
      {R"({"products":{"vey_tavelo":"x"}})", current}, {R"({"products":{}})", current},
      // Builds beyond the 32-bit range are newer, shown at its end; below ours or fractional, never.
      {build("2147483648"), {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      {build("4294967296", R"("1.1.10")"), {kUpdateNewer, "V1.1.10 (build 2147483647)", "V1.1.10 (build 20)", kDefaultPage}},
      {build("1e300"), {kUpdateNewer, "V1.2.0", "V1.1.10", kDefaultPage}},
      {build("1e400", R"("1.1.10")"), {kUpdateNewer, "V1.1.10 (build 2147483647)", "V1.1.10 (build 20)", kDefaultPage}},
      {build("-1e400"), current}, {build("-1"), current}, {build("-4294967296"), current},
      {build("21.000001"), current},
      // Not a release list at all.
      {"", failed}, {"[]", failed}, {R"({"products":[]})", failed}, {R"({"products":1})", failed},
      {R"({"product":{}})", failed}, {"{", failed}, {build("21") + "x", failed}, {"null", failed},
      {std::string("{\"products\":{}}\0", 16), failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(parse(c.body), c.expected);
  }
}

TEST(UpdateCheckRules, WholeBuildsSaturateAtThe32BitRange) {
  struct Case {
    double number;
    std::optional<std::int64_t> build;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::int64_t most = 2147483647, least = -2147483648LL;
  // Saturation applies to both ends and to the infinities, while NaN and every fraction give no
  // build at all. The nextafter row is the closest double above 21, so the test for a whole number
  // must be exact and not allow a tolerance.
  const Case cases[] = {
      {0, 0}, {21, 21}, {2147483647.0, most}, {-0.0, 0}, {-1, -1},
      {2147483648.0, most}, {4294967296.0, most}, {1e300, most}, {inf, most},
      {-2147483649.0, least}, {-inf, least},
      {20.5, std::nullopt}, {std::nan(""), std::nullopt}, {std::nextafter(21.0, 22.0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(publishedBuild(c.number), c.build);
  }
}

TEST(UpdateCheckRules, VersionTextsAreStrippedAndCapped) {
  struct Case {
    std::string published, shown;
  };
  // The cap is 64 bytes, counted after stripping: 100 control characters before "2.0" use up none
  // of it. A character that would cross the cap is dropped whole. 63 nines and a two-byte letter
  // would make 65, so 63 remain; 60 nines and a four-byte character make 64 and stay; 61 nines
  // lose it. Some literals are split in two because an escape would otherwise swallow the digits
  // that follow it.
  const Case cases[] = {
      {"1.2.0", "1.2.0"},
      {"1.2\n.0\t", "1.2.0"},
      {std::string("1.\0" "2", 4), "1.2"},
      {"1.2\x7F", "1.2"},
      {"1.2\xC2\x85", "1.2"},                          // C1 control
      {"\xE2\x80\xAE" "0.2.1", "0.2.1"},               // right-to-left override
      {"1\xE2\x80\x8F" "2\xE2\x81\xA6" "3\xE2\x81\xA9", "123"},  // a mark and an isolate
      {"\xD8\x9C" "1", "1"},                           // the Arabic letter mark
      {"1.2 beta \xC3\xA9", "1.2 beta \xC3\xA9"},     // letters and blanks stay
      {std::string(64, '9'), std::string(64, '9')},
      {std::string(65, '9'), std::string(64, '9')},
      {std::string(63, '9') + "\xC3\xA9", std::string(63, '9')},  // never half a character
      {std::string(60, '9') + "\xF0\x9F\x8E\xB9", std::string(60, '9') + "\xF0\x9F\x8E\xB9"},
      {std::string(61, '9') + "\xF0\x9F\x8E\xB9", std::string(61, '9')},
      {std::string(100, '\x01') + "2.0", "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.published);
    EXPECT_EQ(shownVersionText(c.published), c.shown);
  }
  // The stripped text is what the box shows and compares.
  const UpdateStatus s = parse(build("21", "\"1.1.10\\u202e\""));
  // Had the override character stayed in, the text would differ from the program's own 1.1.10 and
  // the label would lose its build number.
  EXPECT_EQ(s.newVersion, "V1.1.10 (build 21)");
  const std::string longVersion(300, 'a');
  std::string quoted = "\"";
  quoted += longVersion;
  quoted += "\"";
  // The one extra byte is the "V" in front of the capped text.
  EXPECT_EQ(parse(build("21", quoted)).newVersion.size(), 1 + kShownVersionMax);
}

TEST(UpdateCheckRules, OnlyWebPagesAreOpened) {
  struct Case {
    std::string page;
    bool accepted;
  };
  const Case cases[] = {
      {"https://vey.example/dl", true}, {"http://vey.example", true}, {"HTTPS://example.test/p", true},
      {"HtTp://h:8080/x?y=1#z", true}, {"https://user@h/", true}, {"http://[::1]/x", true},
      {"https://h/" + std::string(2048 - 10, 'a'), true},
      {"https://h/" + std::string(2048 - 9, 'a'), false},
      {"https://h/" + std::string(3000, 'a'), false},
      {"P", false}, {"", false}, {"calc.exe", false}, {"C:\\Windows\\calc.exe", false},
      {"file:///C:/x.exe", false}, {"\\\\h\\s\\x.exe", false}, {"javascript:x", false},
      {"ms-settings:privacy", false}, {"ftp://h/x", false}, {"httpx://h/", false}, {"https:/h", false},
      {"https://", false}, {"https:///path", false}, {"https://@/", false}, {"https://:443/", false},
      {"http://[]/", false}, {" https://h/", false}, {"https://h/a b", false}, {"https://h/\t", false},
      {"https://h/\n", false}, {"https://h/\x7F", false}, {"https://h/\xC2\xA0", false},
      {"https://h/\xE2\x80\xAE" "exe.txt", false}, {"https://h/\xC2\x85", false}, {"https://h/\xFF", false},
      {std::string("https://h/\0x", 12), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(isReleasePageUrl(c.page), c.accepted);
    // The list's page is offered only when it may be opened; the default page otherwise.
    const std::string escaped = [&] {
      std::string out;
      for (const char ch : c.page) {
        char hex[8];
        // The cast keeps a byte above 0x7F from being sign-extended into eight hex digits. The
        // longest result is then six characters and the terminator, which fits the buffer.
        std::snprintf(hex, sizeof(hex), "\\u%04x", static_cast<unsigned char>(ch));
        // Only control characters, quotes and backslashes are escaped. Bytes above ASCII go in
        // raw, since escaping them one by one would turn each into a character of its own.
        out += static_cast<unsigned char>(ch) < 0x20 || ch == '"' || ch == '\\' ? std::string(hex) : std::string(1, ch);
      }
      return out;
    }();
    const UpdateStatus s = parse(release(R"({"version":"2","build":21})", "\"page\":\"" + escaped + "\","));
    // A refused page costs only the page: the list is still read and the newer build still
    // reported.
    ASSERT_EQ(s.status, kUpdateNewer);
    EXPECT_EQ(s.page, c.accepted ? c.page : kDefaultPage);
  }
}

TEST(UpdateCheckRules, LabelsHostsAndTheBodyCap) {
  EXPECT_EQ(formatVersionLabel("1.2.0", 25, "1.1.10"), "V1.2.0");
  EXPECT_EQ(formatVersionLabel("1.1.10", 21, "1.1.10"), "V1.1.10 (build 21)");
  // Two empty version texts are equal as well, so the build number is added.
  EXPECT_EQ(formatVersionLabel("", 0, ""), "V (build 0)");
  struct HostCase {
    std::string url, host;
  };
  // The host runs from behind "://", or from the start if that is absent, to the next slash or the
  // end. A port stays part of it.
  for (const HostCase& c : {HostCase{"https://h.example/a/b", "h.example"}, HostCase{"h/x", "h"},
                            HostCase{"ab", "ab"}, HostCase{"https://vey.example", "vey.example"},
                            HostCase{"http://127.0.0.1:8080", "127.0.0.1:8080"}, HostCase{"", ""},
                            HostCase{"://x/y", "x"}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(urlHost(c.url), c.host);
  }
  // The cap is checked before a piece is appended: the body never grows past it.
  std::string body(kReleaseBodyCap - 8192, 'x');
  const std::string piece(8192, 'y');
  // Fills the body to exactly the cap, which is still allowed; the single byte after it is not.
  EXPECT_TRUE(appendWithinCap(body, piece.data(), piece.size()));
  EXPECT_EQ(body.size(), kReleaseBodyCap);
  EXPECT_FALSE(appendWithinCap(body, piece.data(), 1));
  EXPECT_EQ(body.size(), kReleaseBodyCap);
  std::string small = "ab";
  // Two bytes and three more would pass the cap of 4, so nothing is appended, not even the two
  // that would fit.
  EXPECT_FALSE(appendWithinCap(small, piece.data(), 3, 4));
  EXPECT_EQ(small, "ab");
  // Adding this size to the 2 bytes present would wrap round to 1 and seem to fit, so the
  // comparison must not rely on that sum.
  EXPECT_FALSE(appendWithinCap(small, piece.data(), std::numeric_limits<std::size_t>::max(), 4));
  EXPECT_TRUE(appendWithinCap(small, piece.data(), 2, 4));
  EXPECT_EQ(small, "abyy");
}

TEST(UpdateCheckRules, MessagesAreThePartsTexts) {
  const std::string host = "vey.example", contact = kUpdateContact.data();
  // A status with nothing set stands for a check that is still running.
  EXPECT_EQ(updateMessage(UpdateStatus{}, host, contact), "Checking vey.example\xE2\x80\xA6");
  EXPECT_EQ(updateMessage(parse(build("20")), host, contact), "You're using the latest version (V1.1.10).");
  // The page is printed as given, even "P". Refusing unsuitable pages is the parser's job and is
  // done before a status gets here.
  EXPECT_EQ(updateMessage({kUpdateNewer, "V1.2.0", "V1.1.10", "P"}, host, contact),
            "A new version V1.2.0 is available on P\n\nYour version is V1.1.10.");
  EXPECT_EQ(updateMessage(parse(""), host, contact),
            "vey.example is not available. Please try again later, or contact support@vey.example if the problem "
            "persists.");
}

}  // namespace
}  // namespace vey
