// Bank ids from outside: only ids that stay inside the presets root are accepted.
#include "storage/program_location.h"

#include <gtest/gtest.h>

#include <string>

namespace vey {
namespace {

// Runs a table of bank ids through isSafeBankId and compares each answer with the expected flag. A
// failing row prints its id and the loop goes on, so one run shows all wrong rows.
TEST(ProgramLocation, BankIdsThatLeaveThePresetsRootAreRefused) {
  // The id is a std::string so that a row can hold a zero byte: the length 3 keeps x, the zero and
  // y.
  struct Case { std::string bank; bool safe; };
  const Case cases[] = {
      {"", true}, {":factory", true}, {"Pads", true}, {"My Banks/Pads 2", true}, {"Caf\xC3\xA9", true},
      {"Vol. 2/.x", true}, {"a..b", true},
      {"..", false}, {"../../x", false}, {"a/../b", false}, {"a/.", false}, {". .", false}, {"a/...", false},
      {"/abs", false}, {"a//b", false}, {"a/", false}, {"//srv/s", false}, {"C:/x", false}, {"C:x", false},
      {":factory/x", false}, {"a\\b", false}, {"\\\\srv\\s", false}, {std::string("x\0y", 3), false},
      {"a\tb", false}, {"a\nb", false}, {"Caf\xE9", false}, {"\xC0\xAE\xC0\xAE/x", false}, {"\xC0\xAF", false},
      {"\xED\xA0\x80", false}, {"\xF5\x80\x80\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeBankId(c.bank), c.safe) << c.bank;
}

}  // namespace
}  // namespace vey
