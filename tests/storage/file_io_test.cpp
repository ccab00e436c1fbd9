// Capped reads and atomic replacement.
#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.h"
#include "storage/file_io.h"
#include "tests/storage/temp_folder.h"

namespace fs = std::filesystem;
using vey::ReadStatus;
using vey::test::TempFolder;
using vey::test::readAll;

// `out` is shared by the calls, so its content shows which results write to it: it still reads
// "untouched" after Missing, NotAFile and TooLarge, and changes with Ok. The cap is inclusive: ten
// bytes are too large for a cap of 9 and are read whole with a cap of 10.
TEST(FileIo, ReadsOnlyRegularFilesUnderTheCap) {
  TempFolder tmp;
  std::string out = "untouched";
  EXPECT_EQ(vey::readFileCapped(tmp.path() / "missing", 10, out), ReadStatus::Missing);
  tmp.mkdir("x.sy1");
  EXPECT_EQ(vey::readFileCapped(tmp.path() / "x.sy1", 10, out), ReadStatus::NotAFile);
  const fs::path file = tmp.write("f", "0123456789");
  EXPECT_EQ(vey::readFileCapped(file, 9, out), ReadStatus::TooLarge);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(vey::readFileCapped(file, 10, out), ReadStatus::Ok);
  EXPECT_EQ(out, "0123456789");
  // An empty file is a success, and it has to clear the ten digits left in `out` by the read
  // before it.
  EXPECT_EQ(vey::readFileCapped(tmp.write("empty", ""), 10, out), ReadStatus::Ok);
  EXPECT_EQ(out, "");
}

TEST(FileIo, ReplaceIsAtomicAndLeavesNoTemporaryFile) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "t.json";
  ASSERT_TRUE(vey::replaceFileAtomically(target, "one"));
  ASSERT_TRUE(vey::replaceFileAtomically(target, "two"));
  EXPECT_EQ(readAll(target), "two");
  // A leftover under this thread's temporary name (a crashed run) does not block the write.
  tmp.write(vey::temporaryNameFor(target).filename(), "stale");
  // The temporary name depends on the calling thread, so the stale file blocks this write only
  // because both steps run on the same thread.
  ASSERT_TRUE(vey::replaceFileAtomically(target, "three"));
  EXPECT_EQ(readAll(target), "three");
  // One entry means the target alone is left: the stale file was used up, not just avoided.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++files;
  EXPECT_EQ(files, 1);
  // A folder cannot be written into a missing folder.
  EXPECT_FALSE(vey::replaceFileAtomically(tmp.path() / "no" / "t.json", "x"));
}

TEST(FileIo, TemporaryNamesDifferPerThread) {
  const fs::path target = "t.json";
  fs::path other;
  // The join comes before `other` is read, so the two names come from two threads without a race.
  std::thread([&] { other = vey::temporaryNameFor(target); }).join();
  const fs::path mine = vey::temporaryNameFor(target);
  EXPECT_NE(mine, other);
  // A prefix test: the temporary name begins with the whole target path, which keeps it in the
  // target's folder, where a rename does not cross volumes.
  EXPECT_EQ(mine.native().rfind(target.native(), 0), 0u);
}

TEST(FileIo, NewFilesAreNeverOpenedOverSomething) {
  TempFolder tmp;
  const fs::path file = tmp.write("a.sy1", "old");
  EXPECT_EQ(vey::platform::writeNewFile(file, "new", false), vey::platform::CreateResult::Exists);
  EXPECT_EQ(readAll(file), "old");
  EXPECT_EQ(vey::platform::writeNewFile(tmp.path() / "b.sy1", "new", false), vey::platform::CreateResult::Created);
  EXPECT_EQ(readAll(tmp.path() / "b.sy1"), "new");
  EXPECT_EQ(vey::platform::writeNewFile(tmp.path() / "no" / "c.sy1", "x", false),
            vey::platform::CreateResult::Failed);

  // A dangling link is something: the write must not go to its target.
  std::error_code ec;
  fs::create_symlink(tmp.path() / "target.sy1", tmp.path() / "link.sy1", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // `fs::exists` follows links and calls a dangling one missing, so a check made that way before
  // writing would let this through.
  EXPECT_EQ(vey::platform::writeNewFile(tmp.path() / "link.sy1", "x", false), vey::platform::CreateResult::Exists);
  EXPECT_FALSE(fs::exists(tmp.path() / "target.sy1"));
}
