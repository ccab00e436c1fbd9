// The processor state blob: exact bytes, the four versions, refusal of damaged blobs, and streams.
#include "plugin/processor_state.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace vey {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, so 90 becomes 5A 00 00 00 and a -1 cast to unsigned becomes FF FF FF FF.
void put32(Bytes& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A blob of any version, laid out by hand.
Bytes blob(std::uint32_t version, const std::string& text, std::int32_t volume = 64, std::int32_t slot = -1,
           const std::string& bank = "", const std::string& theme = "") {
  Bytes b;
  putText(b, "VYT7");
  put32(b, version);
  // Each version adds its fields behind the older ones, so the patch text starts at byte 8 in
  // version 1, at 12 in version 2, at 20 plus the bank in version 3 and at 24 plus bank and theme
  // in version 4. Arguments a version has no field for are dropped. The comparisons also lay out
  // version 0 like 1 and version 9 like 4.
  if (version >= 2) put32(b, static_cast<std::uint32_t>(volume));
  if (version >= 3) {
    put32(b, static_cast<std::uint32_t>(slot));
    put32(b, static_cast<std::uint32_t>(bank.size()));
    putText(b, bank);
  }
  if (version >= 4) {
    put32(b, static_cast<std::uint32_t>(theme.size()));
    putText(b, theme);
  }
  putText(b, text);
  return b;
}

ProcessorState initState() {
  ProcessorState state;
  state.patch.name = "Init";
  return state;
}

// A state no reader would produce, to show that a refused blob changes nothing.
ProcessorState sentinel() {
  ProcessorState state;
  state.patch.name = "untouched";
  state.volume = 3;
  state.program = {"Keep", 7};
  state.theme = "{}";
  state.editorZoom = 42;
  state.extraLines = "vey.keep=1\n";
  return state;
}

// patch.version is not compared here; the round trip checks it separately.
void expectSame(const ProcessorState& a, const ProcessorState& b) {
  EXPECT_EQ(a.patch.name, b.patch.name);
  EXPECT_EQ(a.patch.color, b.patch.color);
  EXPECT_EQ(a.patch.values, b.patch.values);
  EXPECT_EQ(a.volume, b.volume);
  EXPECT_EQ(a.program.bank, b.program.bank);
  EXPECT_EQ(a.program.slot, b.program.slot);
  EXPECT_EQ(a.theme, b.theme);
  EXPECT_EQ(a.editorZoom, b.editorZoom);
  EXPECT_EQ(a.extraLines, b.extraLines);
}

ProcessorState readOk(const Bytes& b) {
  ProcessorState state;
  EXPECT_EQ(parseStateBlob(b.data(), b.size(), state), StateBlobStatus::kOk);
  return state;
}

TEST(ProcessorState, NewInstanceBlobIsExact) {
  const Bytes b = writeStateBlob(initState());
  ASSERT_EQ(b.size(), 594u);
  // In order: the letters VYT7, version 4, volume 0x40 = 64, slot -1, then a bank length and a
  // theme length of 0. These 24 bytes and 570 of patch text make the 594.
  const Bytes header = {0x56, 0x59, 0x54, 0x37, 4, 0, 0, 0, 0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 24), header);
  EXPECT_EQ(std::string(b.begin() + 24, b.end()), formatPatchText(initState().patch));
  EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 55), "Init\ncolor=default\nver=112\n0,2\n");
  // The checksum pins the value lines too, which the checks above compare mostly with the
  // formatter's own output.
  EXPECT_EQ(crc32(0, b.data(), static_cast<uInt>(b.size())), 0xe6f2a3a7u);
}

TEST(ProcessorState, ZoomLineFollowsThePatchText) {
  ProcessorState state = initState();
  const std::string plain = formatPatchText(state.patch);
  struct Case { std::int32_t zoom; std::string trailer; };
  // Zoom 0 writes no line at all. The number is written as unsigned, so -1 becomes 2^32 - 1 =
  // 4294967295, and the reader has to turn that back into -1.
  const Case cases[] = {{0, ""}, {5000, "vey.editorZoom=5000\n"}, {-1, "vey.editorZoom=4294967295\n"}};
  for (const Case& c : cases) {
    state.editorZoom = c.zoom;
    const Bytes b = writeStateBlob(state);
    EXPECT_EQ(std::string(b.begin() + 24, b.end()), plain + c.trailer);
    EXPECT_EQ(readOk(b).editorZoom, c.zoom);
  }
}

TEST(ProcessorState, RoundTripKeepsEverything) {
  ProcessorState state;
  state.patch.name = "Caf\xC3\xA9 Pad";
  state.patch.color = "blue";
  for (int i = 0; i < tv::kParamCount; ++i) state.patch.values[i] = tv::ParamTable[i].maxValue;
  state.volume = 127;
  state.program = {"My Banks/Pads", 127};
  state.theme = "{\"panel\":\"#102030\"}";
  state.editorZoom = 12345;
  state.extraLines = "vey.foo=1\nvey.bar=x\n";
  const Bytes b = writeStateBlob(state);
  const ProcessorState back = readOk(b);
  expectSame(back, state);
  EXPECT_EQ(back.patch.version, kPatchFormatVersion);
  // Writing the state again has to give the same bytes, so neither the extra lines nor their order
  // may change on the way.
  EXPECT_EQ(writeStateBlob(back), b);
}

TEST(ProcessorState, EveryVersionReads) {
  const std::string text = formatPatchText(initState().patch);
  struct Case { std::uint32_t version; std::int32_t volume; const char* bank; std::int32_t slot; const char* theme; };
  const Case cases[] = {
      {0, 64, "", -1, ""},          // read as version 1
      {1, 64, "", -1, ""},
      {2, 90, "", -1, ""},
      {3, 90, "Pads", 5, ""},
      {4, 90, "Pads", 5, "{}"},
      {9, 90, "Pads", 5, "{}"},     // read as version 4
  };
  for (const Case& c : cases) {
    // Every version is offered the same values; those its layout has no field for have to come
    // back as defaults: volume 64, no bank, slot -1, no theme.
    const ProcessorState s = readOk(blob(c.version, text, 90, 5, "Pads", "{}"));
    EXPECT_EQ(s.volume, c.volume) << c.version;
    EXPECT_EQ(s.program.bank, c.bank) << c.version;
    EXPECT_EQ(s.program.slot, c.slot) << c.version;
    EXPECT_EQ(s.theme, c.theme) << c.version;
    EXPECT_EQ(s.patch.name, "Init") << c.version;
    EXPECT_EQ(s.patch.values, initState().patch.values) << c.version;
  }
  // Older blobs may hold older, shorter patch texts; they are converted as they come.
  const ProcessorState old = readOk(blob(3, "Old\nver=105\n5,10\n", 64, 0, ":factory"));
  // The text holds a single value, 10; the 48 expected below stands nowhere in it, so the reader
  // has to supply it.
  EXPECT_EQ(old.patch.values[tv::param::kOscMix], 10);
  EXPECT_EQ(old.patch.values[tv::param::kUnisonDetune], 48);
  EXPECT_EQ(old.program.bank, ":factory");
  // Version 1 accepts an empty text, which leaves the patch version at 0; version 4 refuses the
  // same text as incomplete.
  EXPECT_EQ(readOk(blob(1, "")).patch.version, 0);
}

TEST(ProcessorState, VolumeSlotAndBankAreCorrected) {
  const std::string text = formatPatchText(Patch{});
  struct Case {
    std::int32_t volume, slot;
    std::string bank;
    std::int32_t wantVolume;
    std::string wantBank;
    std::int32_t wantSlot;
  };
  // Volume is limited to 0..127. A slot of 128 or more drops the bank with it, while a negative
  // slot keeps the bank and becomes -1. A bank that is no plain relative path, or no UTF-8, is
  // dropped together with its slot: slot 3 in ../../x comes back as no bank and -1.
  const Case cases[] = {
      {-5, 3, "A", 0, "A", 3},
      {300, 3, "A", 127, "A", 3},
      {64, 200, "A", 64, "", -1},
      {64, 128, "A", 64, "", -1},
      {64, -7, "A", 64, "A", -1},
      {64, 3, "../../x", 64, "", -1},
      {64, 3, "C:/x", 64, "", -1},
      {64, 3, "//srv/s", 64, "", -1},
      {64, 3, "a\\b", 64, "", -1},
      {64, 3, "a//b", 64, "", -1},
      {64, 3, "Caf\xE9", 64, "", -1},
  };
  for (const Case& c : cases) {
    const ProcessorState s = readOk(blob(4, text, c.volume, c.slot, c.bank));
    EXPECT_EQ(s.volume, c.wantVolume) << c.volume;
    EXPECT_EQ(s.program.bank, c.wantBank) << c.bank << "/" << c.slot;
    EXPECT_EQ(s.program.slot, c.wantSlot) << c.bank << "/" << c.slot;
  }
}

TEST(ProcessorState, DamagedBlobsAreRefusedAndChangeNothing) {
  const std::string text = formatPatchText(Patch{});
  Bytes badMagic = blob(1, text);
  badMagic[3] = '8';
  Bytes v3Short = blob(3, "");
  // A version 3 header with an empty bank is 20 bytes, so 19 cuts off the last byte of the bank
  // length.
  v3Short.resize(19);
  Bytes noThemeLength = blob(3, "");
  noThemeLength[4] = 4;  // a version 4 blob that ends where its theme length should be
  Bytes bankTooLong = blob(3, "", 64, 0, "");
  // Byte 16 is the low byte of the bank length. The blob is 20 bytes long, so this states a bank
  // of 1 byte where none is left.
  bankTooLong[16] = static_cast<std::uint8_t>(bankTooLong.size() - 19);
  Bytes themeTooLong = blob(4, "", 64, 0, "", "");
  // Byte 20 starts the theme length: five bytes are stated and none follow.
  themeTooLong[20] = 5;
  Bytes oversized = writeStateBlob(initState());
  // One byte over the cap, padded with line feeds so that the beginning is still a whole blob and
  // the size is what gets refused.
  oversized.resize(kMaxStateBlobSize + 1, '\n');
  struct Case { const char* what; Bytes bytes; StateBlobStatus status; };
  const Case cases[] = {
      {"7 bytes", Bytes{'V', 'Y', 'T', '7', 4, 0, 0}, StateBlobStatus::kTooShort},
      {"magic", badMagic, StateBlobStatus::kBadMagic},
      {"v2 of 11 bytes", Bytes{'V', 'Y', 'T', '7', 2, 0, 0, 0, 64, 0, 0}, StateBlobStatus::kTooShort},
      {"v3 of 19 bytes", v3Short, StateBlobStatus::kTooShort},
      {"bank past the end", bankTooLong, StateBlobStatus::kBadLength},
      {"no theme length", noThemeLength, StateBlobStatus::kTooShort},
      {"theme past the end", themeTooLong, StateBlobStatus::kBadLength},
      {"v4 without text", blob(4, ""), StateBlobStatus::kIncompletePatch},
      {"v4 text cut", blob(4, text.substr(0, 300)), StateBlobStatus::kIncompletePatch},
      {"v4 without ver", blob(4, "Name\n0,1\n"), StateBlobStatus::kIncompletePatch},
      {"oversized", oversized, StateBlobStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    ProcessorState state = sentinel();
    EXPECT_EQ(parseStateBlob(c.bytes.data(), c.bytes.size(), state), c.status) << c.what;
    EXPECT_FALSE(readStateBlob(c.bytes.data(), c.bytes.size(), state)) << c.what;
    expectSame(state, sentinel());
  }
}

TEST(ProcessorState, EveryTruncationIsRefusedOrIsItselfAWrittenBlob) {
  ProcessorState themed = initState();
  themed.theme = "{\"panel\":\"#000000\"}";
  themed.program = {"Bank", 1};
  ProcessorState trailer = themed;
  trailer.editorZoom = 5000;
  trailer.extraLines = "vey.foo=1\n";
  // Neither of these states has trailer lines, so no proper prefix may be accepted, not even one
  // that lacks just the last line feed.
  for (const ProcessorState& full : {initState(), themed}) {
    const Bytes b = writeStateBlob(full);
    for (std::size_t n = 0; n < b.size(); ++n) {
      ProcessorState state = sentinel();
      ASSERT_FALSE(readStateBlob(b.data(), n, state)) << n;
      expectSame(state, sentinel());
    }
  }
  // A cut between two trailer lines leaves a blob the writer itself produces for fewer trailer lines;
  // any other cut is refused.
  const Bytes b = writeStateBlob(trailer);
  int accepted = 0;
  for (std::size_t n = 0; n < b.size(); ++n) {
    ProcessorState state;
    if (!readStateBlob(b.data(), n, state)) continue;
    ++accepted;
    // An accepted cut has to be the exact blob of the state it gives, so nothing was taken from a
    // partial line.
    EXPECT_EQ(writeStateBlob(state), Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n))) << n;
  }
  // These are the cut right after the patch text and the cut after the first of the two trailer
  // lines. The whole blob is not tried, as n stays below its size.
  EXPECT_EQ(accepted, 2);
}

TEST(ProcessorState, TrailerLines) {
  const std::string text = formatPatchText(initState().patch);
  struct Case { std::string trailer; std::int32_t zoom; std::string extra; };
  // A zoom is made of digits alone and has to fit 32 bits: 4294967295 reads as -1, while
  // 4294967296 and -5 are ignored. Of several zoom lines the last counts, here 9. Other lines are
  // kept if they begin with "vey." in lower case and contain an equals sign, and they come back
  // with plain line feeds. A bad zoom line is dropped, not kept among the extras.
  const Case cases[] = {
      {"vey.foo=1\nvey.bar=x\n", 0, "vey.foo=1\nvey.bar=x\n"},
      {"vey.editorZoom=12a\n", 0, ""},
      {"vey.editorZoom=\n", 0, ""},
      {"vey.editorZoom=4294967296\n", 0, ""},
      {"vey.editorZoom=-5\n", 0, ""},
      {"vey.editorZoom=4294967295\n", -1, ""},
      {"vey.editorZoom=7\nvey.editorZoom=x\nvey.editorZoom=9\n", 9, ""},
      {"vey.=\nvey\nvey.nokey\nother=1\nVEY.x=1\n", 0, "vey.=\n"},
      {"vey.a=1\r\nvey.b=2\r\n", 0, "vey.a=1\nvey.b=2\n"},
  };
  for (const Case& c : cases) {
    const ProcessorState s = readOk(blob(4, text + c.trailer));
    EXPECT_EQ(s.editorZoom, c.zoom) << c.trailer;
    EXPECT_EQ(s.extraLines, c.extra) << c.trailer;
  }
  // The name line is never a trailer line, whatever it holds.
  const ProcessorState named = readOk(blob(4, "vey.editorZoom=77\n" + text.substr(5)));
  // text.substr(5) took off Init and its line feed, so the zoom-like line stands where the name
  // was.
  EXPECT_EQ(named.patch.name, "vey.editorZoom=77");
  EXPECT_EQ(named.editorZoom, 0);
  EXPECT_EQ(named.extraLines, "");
}

TEST(ProcessorState, TextWithOtherLineEndsAndNames) {
  std::string crlf;
  // Rewrites each line feed as carriage return plus line feed; the reader has to keep the return
  // out of name, values and extra lines.
  for (const char c : formatPatchText(initState().patch) + "vey.foo=1\n") crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const ProcessorState s = readOk(blob(4, crlf));
  EXPECT_EQ(s.patch.name, "Init");
  EXPECT_EQ(s.patch.values, initState().patch.values);
  EXPECT_EQ(s.extraLines, "vey.foo=1\n");

  // A name in the old code page comes back as UTF-8.
  std::string legacy = formatPatchText(initState().patch);
  legacy.replace(0, 4, "Caf\xE9");
  EXPECT_EQ(readOk(blob(4, legacy)).patch.name, "Caf\xC3\xA9");

  // A line break inside a name cannot forge trailer lines.
  ProcessorState forged = initState();
  // The line feeds have to become blanks before the text is written, or the rest of the name would
  // follow as lines of its own.
  forged.patch.name = "x\nvey.editorZoom=9\nvey.evil=1";
  const ProcessorState back = readOk(writeStateBlob(forged));
  EXPECT_EQ(back.editorZoom, 0);
  EXPECT_EQ(back.extraLines, "");
  EXPECT_EQ(back.patch.name, "x vey.editorZoom=9 vey.evil=1");
}

TEST(ProcessorState, WriterFinishesShortWritesAndReportsFailures) {
  ProcessorState state = initState();
  state.theme = std::string(5000, 't');
  const Bytes expected = writeStateBlob(state);
  Bytes got;
  // Takes at most 100 bytes a call. The blob is 594 + 5000 = 5594 bytes, so the writer needs at
  // least 56 calls and must go on from where the last one stopped.
  const ByteWriter chunky = [&](const std::uint8_t* data, std::size_t size) -> std::int64_t {
    const std::size_t n = std::min<std::size_t>(size, 100);
    got.insert(got.end(), data, data + n);
    return static_cast<std::int64_t>(n);
  };
  EXPECT_EQ(writeStateBlobTo(state, chunky), StateBlobStatus::kOk);
  EXPECT_EQ(got, expected);

  std::size_t calls = 0;
  // Accepts 10 bytes twice and fails on the third call, so the failure comes in the middle of the
  // blob.
  const ByteWriter failing = [&](const std::uint8_t*, std::size_t) -> std::int64_t { return ++calls < 3 ? 10 : -1; };
  EXPECT_EQ(writeStateBlobTo(state, failing), StateBlobStatus::kWriteFailed);
  // No progress has to count as a failure, or a writer that keeps trying would loop forever.
  const ByteWriter stuck = [](const std::uint8_t*, std::size_t) -> std::int64_t { return 0; };
  EXPECT_EQ(writeStateBlobTo(state, stuck), StateBlobStatus::kWriteFailed);
  // Claims one byte more than it was offered; adding that up would move the position past the end.
  const ByteWriter boasting = [](const std::uint8_t*, std::size_t size) -> std::int64_t {
    return static_cast<std::int64_t>(size) + 1;
  };
  EXPECT_EQ(writeStateBlobTo(state, boasting), StateBlobStatus::kWriteFailed);
}

TEST(ProcessorState, ReaderTakesWhatTheStreamDeliversUpToTheCap) {
  ProcessorState full = initState();
  full.editorZoom = 5000;
  const Bytes b = writeStateBlob(full);
  std::size_t at = 0;
  // Delivers one byte a call and 0 at the end, so the reader must not take a short read for the
  // end.
  const ByteReader trickle = [&](std::uint8_t* buffer, std::size_t) -> std::int64_t {
    if (at == b.size()) return 0;
    buffer[0] = b[at++];
    return 1;
  };
  ProcessorState state;
  EXPECT_EQ(readStateBlobFrom(trickle, state), StateBlobStatus::kOk);
  expectSame(state, full);

  // Both readers capture this position by reference, so it goes back to 0 for the second one.
  at = 0;
  const ByteReader broken = [&](std::uint8_t* buffer, std::size_t capacity) -> std::int64_t {
    if (at >= 10) return -1;
    const std::size_t n = std::min<std::size_t>(capacity, 10 - at);
    std::memcpy(buffer, b.data() + at, n);
    at += n;
    return static_cast<std::int64_t>(n);
  };
  state = sentinel();
  // The ten bytes end inside the volume field, bytes 8 to 11, and the failed read is reported as a
  // blob that is too short.
  EXPECT_EQ(readStateBlobFrom(broken, state), StateBlobStatus::kTooShort);
  expectSame(state, sentinel());

  std::size_t delivered = 0;
  const ByteReader endless = [&](std::uint8_t* buffer, std::size_t capacity) -> std::int64_t {
    std::memset(buffer, '\n', capacity);
    delivered += capacity;
    return static_cast<std::int64_t>(capacity);
  };
  EXPECT_EQ(readStateBlobFrom(endless, state), StateBlobStatus::kTooLarge);
  // The reader may notice the excess a little late, but it has to stop within 4096 bytes past the
  // cap although the stream has no end.
  EXPECT_LE(delivered, kMaxStateBlobSize + 4096);
  expectSame(state, sentinel());
}

}  // namespace
}  // namespace vey
