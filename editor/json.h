// The editor's one JSON reader: a strict, bounded reader of standard JSON into a value tree. It never
// throws, never reads outside the span it is given, keeps every object member in input order (duplicates
// included) and leaves the choice among duplicates to `Value::find`, the lookup every caller uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vey::json {

enum class Kind { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

inline constexpr int kMaxDepth = 64;

struct Member;

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8 bytes, escapes resolved
  std::vector<Value> items;
  std::vector<Member> members;

  // The value of the last member with exactly this key, or null; only objects have members.
  const Value* find(std::string_view key) const;
};

struct Member {
  std::string key;
  Value value;
};

struct Parser {
  const std::uint8_t* text = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  int depth = 0;

  bool parseValue(Value& value);
  bool parseObject(Value& value);
  bool parseString(std::string& out);
  bool parseNumber(double& out);
  bool parseHex4(std::uint16_t& out);
  bool consumeLiteral(const char* bytes, std::size_t length);

private:
  enum class ListStep { Next, Done, Fail };

  void skipWhitespace();
  bool parseArray(Value& value);
  // After an array item or object member: Next past ',', Done past `close`, Fail at anything else.
  ListStep afterListEntry(char close);
};

// One document: an optional UTF-8 signature, one value, trailing whitespace only. On false the
// value may hold a partial tree, which the caller discards.
bool parseDocument(const std::uint8_t* bytes, std::size_t size, Value& value);
bool parseDocument(std::string_view text, Value& value);

}  // namespace vey::json
