// The SDK subset links and its basic helpers behave the same with both toolchains.
#include <gtest/gtest.h>

#include "pluginterfaces/base/funknown.h"
#include "public.sdk/source/common/memorystream.h"

// Checks that bytes survive a round trip through the SDK's memory stream and that a FUID prints as
// plain hex digits.
TEST(SdkSubset, MemoryStreamRoundTrip) {
  Steinberg::MemoryStream stream;
  const char data[] = "VYT7";
  Steinberg::int32 written = 0;
  ASSERT_EQ(stream.write(const_cast<char*>(data), 4, &written), Steinberg::kResultOk);
  EXPECT_EQ(written, 4);
  Steinberg::int64 pos = -1;
  // The write left the position at 4, so a read without this seek would return no bytes.
  stream.seek(0, Steinberg::IBStream::kIBSeekSet, &pos);
  char back[4] = {};
  Steinberg::int32 read = 0;
  ASSERT_EQ(stream.read(back, 4, &read), Steinberg::kResultOk);
  EXPECT_EQ(read, 4);
  EXPECT_EQ(std::string(back, 4), "VYT7");
}

TEST(SdkSubset, FuidParsesAndPrints) {
  Steinberg::FUID id(0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF);
  // Room for 32 digits and the closing zero.
  char text[40] = {};
  id.toString(text);
  EXPECT_STREQ(text, "0123456789ABCDEF02468ACE13579BDF");
}
