// The ZIP reader: directory search and walk, stored and deflated entries, and hostile archives.
#include "storage/zip_archive.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/text_encoding.h"
#include "tests/storage/zip_builder.h"
#include "tests/support/alloc_counter.h"

namespace vey {
namespace {

using test::Bytes;
using test::bytesOf;
using test::textOf;
using test::ZipBuilder;

// Builds archives in memory with ZipBuilder and checks the reader's two stages: open lists the
// entries and judges the directory, then extractEntry unpacks one entry and answers with a
// ZipStatus. Fields set on the builder or on one of its entries override what the archive would
// truthfully say, which is how the lying headers are made. The extraction budget lives in the
// archive, so earlier extractions affect later ones until the next open. The opened helper returns
// a value and so can only use EXPECT; a failed open does not stop the calling test.
ZipArchive opened(const ZipBuilder& builder) {
  ZipArchive archive;
  EXPECT_TRUE(archive.open(builder.build()));
  return archive;
}

TEST(ZipArchive, EmptyArchiveAndTooShortInput) {
  ZipArchive archive;
  const Bytes empty = ZipBuilder{}.build();
  // An end record without a comment is 22 bytes, the smallest possible ZIP file.
  ASSERT_EQ(empty.size(), 22u);
  EXPECT_TRUE(archive.open(empty));
  EXPECT_TRUE(archive.entries.empty());
  // Without its first byte the record is one short and its signature is broken.
  EXPECT_FALSE(archive.open(Bytes(empty.begin() + 1, empty.end())));
  EXPECT_FALSE(archive.open(Bytes(4096, 0)));
  EXPECT_FALSE(archive.open({}));
}

TEST(ZipArchive, EndRecordIsFoundBehindCommentAndGarbage) {
  struct Case { std::size_t comment; std::size_t garbage; bool found; };
  // Comment and garbage share one search distance: 65000 + 535 = 65535 bytes behind the end record
  // is still found, 65535 + 1 is not. The limit matches the largest comment a 16-bit length can
  // declare.
  const Case cases[] = {{65535, 0, true}, {100, 200, true}, {65000, 535, true}, {65535, 1, false}, {0, 70000, false}};
  for (const Case& c : cases) {
    ZipBuilder builder;
    builder.add("a.sy1", "A\n");
    builder.comment.assign(c.comment, 'c');
    builder.trailing.assign(c.garbage, 'g');
    ZipArchive archive;
    EXPECT_EQ(archive.open(builder.build()), c.found) << c.comment << "+" << c.garbage;
    EXPECT_EQ(archive.entries.size(), c.found ? 1u : 0u);
  }
}

TEST(ZipArchive, EndRecordForgedInsideTheCommentDoesNotReplaceTheDirectory) {
  ZipBuilder real;
  real.add("a.sy1", "A\n");
  real.add("b.sy1", "B\n");
  // The comment is the last thing in the file, so the size without one is the position where the
  // comment will begin.
  const std::uint32_t commentAt = static_cast<std::uint32_t>(real.build().size());
  // A whole archive in the comment, its offsets pointing at itself there; its own end record ends the file.
  ZipBuilder evil;
  evil.add("evil.sy1", "E\n", 0);
  const Bytes plain = evil.build();
  // The directory offset sits at bytes 16 to 19 of the 22-byte end record, so its low byte is 6
  // from the end. Two bytes are enough for an archive this small.
  const std::uint32_t directoryAt = static_cast<std::uint32_t>(plain[plain.size() - 6]) |
                                    static_cast<std::uint32_t>(plain[plain.size() - 5]) << 8;
  // Offsets count from the start of the whole file, so both are shifted by commentAt to be valid
  // inside the outer archive.
  evil.entries[0].localOffset = commentAt;
  evil.directoryOffset = commentAt + directoryAt;
  // With the empty tail the forged record ends exactly at the end of the file; with text behind
  // it, it does not. The real directory must win both times.
  for (const std::string tail : {"", "and more text"}) {
    real.comment = textOf(evil.build()) + tail;
    ZipArchive archive = opened(real);
    ASSERT_EQ(archive.entries.size(), 2u) << tail;
    EXPECT_EQ(archive.entries[0].name, "a.sy1");
    EXPECT_TRUE(archive.directoryComplete);
  }
}

TEST(ZipArchive, DirectoryReadOnlyInPartIsNotComplete) {
  struct Case {
    const char* what;
    std::optional<std::uint16_t> count;
    std::optional<std::uint32_t> offset;
    bool complete;
  };
  // All of these still open; only directoryComplete tells a partial listing from a whole one. The
  // count has 16 bits, so 65537 entries would be stored as 1, which is why a count below the
  // number present is also incomplete.
  const Case cases[] = {
      {"whole", {}, {}, true},
      {"more declared than present", 4, {}, false},
      {"count wrapped past 65535", 1, {}, false},
      {"offset past the end", {}, 0x00FFFFFF, false},
      {"ZIP64 count", 0xFFFF, {}, false},
      {"ZIP64 offset", {}, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    ZipBuilder builder;
    builder.add("a.sy1", "a");
    builder.add("b.sy1", "b");
    builder.add("c.sy1", "c");
    builder.count = c.count;
    builder.directoryOffset = c.offset;
    ZipArchive archive = opened(builder);
    EXPECT_EQ(archive.directoryComplete, c.complete) << c.what;
  }
  ZipArchive empty = opened(ZipBuilder{});
  EXPECT_TRUE(empty.directoryComplete);
}

TEST(ZipArchive, StoredDeflatedAndDescriptorEntriesExtract) {
  std::string big;
  // Repetitive text, so that deflating surely makes it smaller, as the size comparison below
  // expects.
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
  ZipBuilder builder;
  builder.add("Bank/001.sy1", "Stored\ncolor=red\n", 0);
  builder.add("Bank/002.sy1", big, 8);
  // A data descriptor puts the CRC and sizes behind the data, so a reader cannot count on finding
  // them in the local header.
  builder.add("Bank/003.sy1", "Described\n", 8).descriptor = true;
  builder.add("Bank/004.sy1", "Stored described\n", 0).descriptor = true;
  builder.add("Bank/", "", 0);
  builder.add("empty.sy1", "", 8);
  ZipArchive archive = opened(builder);
  ASSERT_EQ(archive.entries.size(), 6u);
  EXPECT_EQ(archive.entries[1].name, "Bank/002.sy1");
  EXPECT_EQ(archive.entries[1].method, kZipMethodDeflated);
  EXPECT_LT(archive.entries[1].compressedSize, archive.entries[1].size);
  EXPECT_EQ(archive.entries[2].flags & kZipFlagDataDescriptor, kZipFlagDataDescriptor);
  const std::string expected[] = {"Stored\ncolor=red\n", big, "Described\n", "Stored described\n", "", ""};
  for (std::size_t i = 0; i < 6; ++i) {
    // Starts with leftover bytes to show that extraction replaces the buffer, also for the entries
    // that are empty.
    Bytes out{1, 2, 3};
    EXPECT_EQ(archive.extractEntry(archive.entries[i], out), ZipStatus::kOk) << i;
    EXPECT_EQ(textOf(out), expected[i]) << i;
  }
}

TEST(ZipArchive, NamesComeBackAsStoredInEitherEncoding) {
  ZipBuilder builder;
  builder.add("Caf\xC3\xA9/Pad.sy1", "x", 0).flags = kZipFlagUtf8Name;
  builder.add("Caf\x82/Pad.sy1", "y", 0);  // the legacy DOS code page
  builder.add("Win\\Style.sy1", "z", 0);
  ZipArchive archive = opened(builder);
  ASSERT_EQ(archive.entries.size(), 3u);
  EXPECT_EQ(archive.entries[0].name, "Caf\xC3\xA9/Pad.sy1");
  EXPECT_TRUE(archive.entries[0].flags & kZipFlagUtf8Name);
  EXPECT_EQ(archive.entries[1].name, "Caf\x82/Pad.sy1");
  EXPECT_FALSE(archive.entries[1].flags & kZipFlagUtf8Name);
  // Asks only for well-formed text, not for the right letter: the fallback reads 0x82 as
  // Windows-1252, not by the DOS code page.
  EXPECT_TRUE(isWellFormedUtf8(normalizeToUtf8(archive.entries[1].name)));
  EXPECT_EQ(archive.entries[2].name, "Win\\Style.sy1");
}

TEST(ZipArchive, DeclaredSizeAgainstRealContent) {
  ZipBuilder builder;
  builder.add("larger.sy1", "content").size = 100;   // padded by a careless tool
  builder.add("smaller.sy1", "content").size = 3;
  ZipArchive archive = opened(builder);
  Bytes out;
  // The bytes are the real content, not zero padding up to the declared size.
  EXPECT_EQ(archive.extractEntry(archive.entries[0], out), ZipStatus::kOk);
  EXPECT_EQ(textOf(out), "content");
  // Seven real bytes do not fit the declared three, and the entry fails instead of being cut to
  // "con".
  EXPECT_EQ(archive.extractEntry(archive.entries[1], out), ZipStatus::kInflateFailed);
  // The buffer still held "content" from the call before, so a failed extraction has to clear it.
  EXPECT_TRUE(out.empty());
}

TEST(ZipArchive, DamagedDirectoryKeepsTheEntriesBeforeTheDamage) {
  ZipBuilder builder;
  builder.add("a.sy1", "a");
  builder.add("b.sy1", "b");
  builder.count = 3;  // claims one more than it holds
  EXPECT_EQ(opened(builder).entries.size(), 2u);

  // A directory cut short loses its end record: not an archive.
  Bytes cut = builder.build();
  // Thirty bytes take away the 22-byte end record and the last 8 bytes of the directory before it.
  cut.resize(cut.size() - 30);
  ZipArchive archive;
  EXPECT_FALSE(archive.open(cut));

  // A broken second header keeps the first entry.
  builder.count.reset();
  Bytes broken = builder.build();
  // Counts back from the end: 22 bytes of end record, then the last directory header with 46 fixed
  // bytes and the 5 of "b.sy1".
  const std::size_t second = broken.size() - 22 - (46 + 5);
  broken[second] = 'X';
  EXPECT_TRUE(archive.open(broken));
  EXPECT_EQ(archive.entries.size(), 1u);

  builder.directoryOffset = 0xFFFFFF00;
  // The same object held one entry a moment ago, so open must drop the old list even when it finds
  // nothing to put in its place.
  EXPECT_TRUE(archive.open(builder.build()));
  EXPECT_TRUE(archive.entries.empty());
}

TEST(ZipArchive, HostileEntriesAreRefusedWithTheirReason) {
  ZipBuilder builder;
  builder.add("bzip2.sy1", "x", 0).method = 12;
  builder.add("lzma.sy1", "x", 0).method = 14;
  builder.add("far.sy1", "x").localOffset = 0xFFFFFFF0;
  builder.add("past.sy1", "x", 0).compressedSize = 0x7FFFFFFF;
  builder.add("huge.sy1", "x").size = 0xFFFFFFFF;
  // The 1 MiB is not too large in itself, since the test on overlapping entries extracts that
  // much. It is refused because a few compressed bytes cannot grow so far: deflate reaches about
  // 1032 to 1.
  builder.add("ratio.sy1", "tiny").size = 1 << 20;
  builder.add("crc.sy1", "content").crc = 0x12345678;
  builder.add("crc-stored.sy1", "content", 0).crc = 0;
  builder.add("secret.sy1", "x", 0).flags = kZipFlagEncrypted;
  // In the order of the add calls above, as the loop pairs the two by index.
  const ZipStatus expected[] = {
      ZipStatus::kUnsupportedMethod, ZipStatus::kUnsupportedMethod, ZipStatus::kBadLocalHeader,
      ZipStatus::kDataOutOfBounds, ZipStatus::kTooLarge, ZipStatus::kTooLarge,
      ZipStatus::kCrcMismatch, ZipStatus::kCrcMismatch, ZipStatus::kEncrypted,
  };
  ZipArchive archive = opened(builder);
  // Has to stop the test on a mismatch, because the loop indexes expected by the archive's entry
  // count.
  ASSERT_EQ(archive.entries.size(), std::size(expected));
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    Bytes out{9};
    EXPECT_EQ(archive.extractEntry(archive.entries[i], out), expected[i]) << archive.entries[i].name;
    EXPECT_TRUE(out.empty()) << archive.entries[i].name;
    EXPECT_FALSE(archive.extract(archive.entries[i], out));
    EXPECT_STRNE(zipStatusText(expected[i]), "unknown");
  }
}

TEST(ZipArchive, OversizedEntriesAreRefusedBeforeAnyAllocation) {
  ZipBuilder builder;
  builder.add("huge.sy1", "x").size = 0xFFFFFFFF;
  builder.add("small.sy1", std::string(100, 's'), 0);
  ZipArchive archive = opened(builder);
  Bytes out;
  // Created once the archive is built, so only the extraction calls that follow are measured.
  test::AllocationCounter counter;
  EXPECT_EQ(archive.extractEntry(archive.entries[0], out), ZipStatus::kTooLarge);
  // The third argument caps the size for this call and is inclusive: 99 refuses the 100-byte
  // entry, 100 lets it through.
  EXPECT_EQ(archive.extractEntry(archive.entries[1], out, 99), ZipStatus::kTooLarge);
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(archive.extractEntry(archive.entries[1], out, 100), ZipStatus::kOk);

  // A real bomb: far more zeros than one entry may hold, declared honestly.
  ZipBuilder bomb;
  bomb.add("bomb.sy1", std::string(kZipMaxEntrySize + 1, '\0'));
  ZipArchive big = opened(bomb);
  // Confirms that the bomb really is small on disk, so the refusal cannot come from the size of
  // the archive.
  EXPECT_LT(big.bytes.size(), 100000u);
  // Building the bomb and the successful extraction above both allocated, so the count starts
  // again from zero.
  counter.reset();
  EXPECT_EQ(big.extractEntry(big.entries[0], out), ZipStatus::kTooLarge);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(ZipArchive, OverlappingEntriesCannotMultiplyMemory) {
  // Many directory records sharing one local entry of 1 MiB.
  ZipBuilder builder;
  builder.add("0.sy1", std::string(1 << 20, '\0'));
  for (int i = 1; i < 20; ++i) {
    ZipBuilder::Entry copy = builder.entries[0];
    copy.name = std::to_string(i) + ".sy1";
    // Offset 0 is the first local header, so all twenty records lead to the same compressed data.
    copy.localOffset = 0;
    builder.entries.push_back(copy);
  }
  ZipArchive archive = opened(builder);
  ASSERT_EQ(archive.entries.size(), 20u);
  // Each success uses up 1 MiB of the 8 MiB, so entries 0 to 7 extract and the other twelve find
  // the budget at zero.
  archive.extractBudget = 8u << 20;
  int extracted = 0;
  Bytes out;
  for (const ZipEntry& entry : archive.entries) {
    const ZipStatus status = archive.extractEntry(entry, out);
    if (status == ZipStatus::kOk) ++extracted;
    else
      EXPECT_EQ(status, ZipStatus::kBudgetExhausted);
  }
  EXPECT_EQ(extracted, 8);
  EXPECT_EQ(archive.extractBudget, 0u);
  // A fresh open restores the default budget.
  EXPECT_TRUE(archive.open(builder.build()));
  EXPECT_EQ(archive.extractBudget, kZipMaxExtractTotal);
}

TEST(ZipArchive, ZipSlipNamesAreListedVerbatimForTheImporterToJudge) {
  // The reader neither cleans nor drops such names, so a caller must check them before building a
  // path. The explicit length 8 keeps the zero byte and the ".sy1" behind it.
  const std::string names[] = {"../../e.sy1", "..\\..\\e.sy1", "/abs/e.sy1", "C:\\Windows\\e.sy1",
                               "\\\\srv\\s\\e.sy1", "\xC0\xAE\xC0\xAE/e.sy1", std::string("nul\0.sy1", 8)};
  ZipBuilder builder;
  for (const std::string& name : names) builder.add(name, "x", 0);
  ZipArchive archive = opened(builder);
  ASSERT_EQ(archive.entries.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(archive.entries[i].name, names[i]);
}

}  // namespace
}  // namespace vey
