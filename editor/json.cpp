// The JSON reader: one forward pass, recursion bounded by kMaxDepth.
#include "editor/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "storage/text_encoding.h"

namespace vey::json {

// Reads JSON text into a tree of Value in one forward pass and looks members up in it.
// parseDocument sets a Parser on the bytes; parseValue picks the reader by the first byte, and
// parseArray and parseObject call it again for what they hold. They share one cursor, pos, which
// stays at or below size, and a false from a nested value ends the whole parse. Members are
// appended in input order, so this walk from the back meets the last duplicate first. The pointer
// returned holds only while the members vector is unchanged.
const Value* Value::find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key)
      return &it->value;
  return nullptr;
}

namespace {

bool isWhitespace(std::uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

// Roughly the power of ten of a matched number that from_chars found out of range: positive for an
// overflow, zero or negative for an underflow.
long long decimalExponent(const char* p, const char* last) {
  // Counts the integer digits from the first nonzero one, or takes off the zeros that follow the
  // point, then adds the exponent: 1e400 gives 1 + 400 = 401, and 0.001e-400 gives -2 - 400 =
  // -402.
  if (*p == '-') ++p;
  long long magnitude = 0;
  bool significant = false;
  for (; p != last && *p >= '0' && *p <= '9'; ++p) {
    significant = significant || *p != '0';
    if (significant) ++magnitude;
  }
  if (p != last && *p == '.') {
    for (++p; p != last && *p >= '0' && *p <= '9'; ++p) {
      if (significant) break;
      if (*p != '0') significant = true;
      else --magnitude;
    }
    while (p != last && *p >= '0' && *p <= '9') ++p;
  }
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    // Read without a bounds check, because parseNumber lets an exponent through only with a digit
    // after it.
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long e = 0;
    // The cap keeps an exponent of any length from overflowing long long.
    for (; p != last && *p >= '0' && *p <= '9'; ++p)
      e = std::min<long long>(e * 10 + (*p - '0'), 1'000'000'000'000LL);
    magnitude += negative ? -e : e;
  }
  return magnitude;
}

}  // namespace

void Parser::skipWhitespace() {
  while (pos < size && isWhitespace(text[pos]))
    ++pos;
}

bool Parser::consumeLiteral(const char* bytes, std::size_t length) {
  // pos never exceeds size, so the subtraction cannot wrap. A mismatch leaves pos unmoved, which
  // lets parseValue try one literal after another.
  if (size - pos < length)
    return false;
  for (std::size_t i = 0; i < length; ++i)
    if (text[pos + i] != static_cast<std::uint8_t>(bytes[i]))
      return false;
  pos += length;
  return true;
}

bool Parser::parseValue(Value& value) {
  skipWhitespace();
  // A value inside the 64th nested container is still read. A 65th container passes only when
  // empty, since its first value meets depth 65 here.
  if (pos >= size || depth >= kMaxDepth + 1)
    return false;
  const std::uint8_t c = text[pos];
  if (c == '"') {
    value.kind = Kind::String;
    return parseString(value.text);
  }
  if (c == '{') {
    ++depth;
    const bool ok = parseObject(value);
    --depth;
    return ok;
  }
  if (c == '[') {
    ++depth;
    const bool ok = parseArray(value);
    --depth;
    return ok;
  }
  if (consumeLiteral("true", 4)) {
    value.kind = Kind::Bool;
    value.boolean = true;
    return true;
  }
  if (consumeLiteral("false", 5)) {
    value.kind = Kind::Bool;
    value.boolean = false;
    return true;
  }
  if (consumeLiteral("null", 4)) {
    value.kind = Kind::Null;
    return true;
  }
  value.kind = Kind::Number;
  return parseNumber(value.number);
}

bool Parser::parseArray(Value& value) {
  value.kind = Kind::Array;
  ++pos;
  skipWhitespace();
  if (pos >= size)
    return false;
  if (text[pos] == ']') {
    ++pos;
    return true;
  }
  for (;;) {
    // After a comma another value is required: in [1,] the closing bracket reaches parseNumber,
    // which refuses it.
    value.items.emplace_back();
    if (!parseValue(value.items.back()))
      return false;
    const ListStep step = afterListEntry(']');
    if (step != ListStep::Next) return step == ListStep::Done;
  }
}

bool Parser::parseObject(Value& value) {
  value.kind = Kind::Object;
  ++pos;
  skipWhitespace();
  if (pos < size && text[pos] == '}') {
    ++pos;
    return true;
  }
  for (;;) {
    Member member;
    if (!parseString(member.key))
      return false;
    skipWhitespace();
    if (pos >= size || text[pos] != ':')
      return false;
    ++pos;
    if (!parseValue(member.value))
      return false;
    value.members.push_back(std::move(member));
    const ListStep step = afterListEntry('}');
    if (step != ListStep::Next) return step == ListStep::Done;
  }
}

Parser::ListStep Parser::afterListEntry(char close) {
  skipWhitespace();
  if (pos >= size)
    return ListStep::Fail;
  if (text[pos] == ',') {
    ++pos;
    return ListStep::Next;
  }
  if (text[pos] != close)
    return ListStep::Fail;
  ++pos;
  return ListStep::Done;
}

bool Parser::parseHex4(std::uint16_t& out) {
  if (size - pos < 4)
    return false;
  std::uint16_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = text[pos + i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Four digits fill 16 bits exactly, so the value cannot overflow: 00e9 gives 233.
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  pos += 4;
  out = v;
  return true;
}

bool Parser::parseString(std::string& out) {
  out.clear();
  skipWhitespace();
  if (pos >= size || text[pos] != '"')
    return false;
  ++pos;
  while (pos < size) {
    const std::uint8_t c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c < 0x20)
      return false;
    if (c != '\\') {
      // Bytes from 0x20 up are copied as they stand; whether they form valid UTF-8 is not checked.
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    if (pos + 1 >= size)
      return false;
    const std::uint8_t e = text[pos + 1];
    pos += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint16_t u;
        if (!parseHex4(u))
          return false;
        std::uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
          std::uint16_t l;
          if (!consumeLiteral("\\u", 2) || !parseHex4(l) || l < 0xDC00 || l > 0xDFFF)
            return false;
          // D83D with DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high half without a low one
          // has already failed above.
          cp = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (l - 0xDC00u);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          return false;
        }
        appendUtf8(out, cp);
        break;
      }
      default: return false;
    }
  }
  return false;
}

bool Parser::parseNumber(double& out) {
  const std::size_t start = pos;
  std::size_t p = pos;
  auto digit = [&](std::size_t i) { return i < size && text[i] >= '0' && text[i] <= '9'; };
  if (p < size && text[p] == '-')
    ++p;
  // A leading zero ends the integer part, so in 01 the 1 is left over and the caller refuses it.
  if (p < size && text[p] == '0') {
    ++p;
  } else if (p < size && text[p] >= '1' && text[p] <= '9') {
    while (digit(p)) ++p;
  } else {
    return false;
  }
  if (p < size && text[p] == '.') {
    ++p;
    if (!digit(p)) return false;
    while (digit(p)) ++p;
  }
  if (p < size && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < size && (text[p] == '+' || text[p] == '-')) ++p;
    if (!digit(p)) return false;
    while (digit(p)) ++p;
  }
  // from_chars is locale-free; it reports a magnitude beyond the double range instead of
  // giving infinity (or zero), so those two ends are mapped here.
  const char* first = reinterpret_cast<const char*>(text + start);
  const char* last = reinterpret_cast<const char*>(text + p);
  double v = 0;
  const auto result = std::from_chars(first, last, v);
  if (result.ec == std::errc::result_out_of_range) {
    // Users of the tree can therefore meet infinity: 1e400 gives it, while -1e-400 gives negative
    // zero.
    v = decimalExponent(first, last) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (*first == '-')
      v = -v;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return false;
  }
  out = v;
  pos = p;
  return true;
}

bool parseDocument(const std::uint8_t* bytes, std::size_t size, Value& value) {
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  Parser parser{bytes, size, 0, 0};
  // The parser appends to items and members without clearing them, so value must come in empty.
  if (!parser.parseValue(value))
    return false;
  while (parser.pos < size && isWhitespace(bytes[parser.pos]))
    ++parser.pos;
  // Anything but whitespace after the value fails the document, such as the second number in "1
  // 2".
  return parser.pos == size;
}

bool parseDocument(std::string_view text, Value& value) {
  return parseDocument(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), value);
}

}  // namespace vey::json
