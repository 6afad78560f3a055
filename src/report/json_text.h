// JSON text written straight into a string: numbers, strings and the
// layout of an indented document, member by member, so that a large
// document is never built as a tree first.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kalvo {

// x as a JSON number: the shortest digits that read back as x
// (ShortestDigits, std::to_chars's digits), laid out as printf's "%g" would lay them out: a point
// and a 0 after a whole number below 1e15 ("3.0", "-0.0"), fixed notation
// from 1e-4 ("0.0001234"), otherwise an exponent of at least two digits
// ("1e+15", "2.5e-05"). A value that is not finite is null.
void AppendJsonNumber(std::string& out, double x);
// The same written at o, which has room for kJsonNumberRoom bytes; the end
// returned.
constexpr std::size_t kJsonNumberRoom = 32;
char* WriteJsonNumber(char* o, double x);

// text as a JSON string in quotes. text is UTF-8: '"', '\\' and the control
// characters are escaped (\b \f \n \r \t, the others as \u00XX), every
// other character stands as it is; a byte that is not part of UTF-8 is
// replaced by U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// Writes one JSON document in the layout of an indent of two: each member
// or element on a line of its own, two spaces deeper per level, an empty
// object or array as "{}" or "[]". Keys are plain ASCII words and stand as
// they are.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void Open(char bracket) {
    out_ += bracket;
    empty_[++depth_] = true;
  }
  void Close(char bracket) {
    const bool empty = empty_[depth_];
    --depth_;
    if (!empty) NewLine(depth_);
    out_ += bracket;
  }
  // Starts an element of the array open now.
  void Element() {
    if (!empty_[depth_]) out_ += ',';
    empty_[depth_] = false;
    NewLine(depth_);
  }
  // Opens an object as the next element of the array open now.
  void ObjectElement() {
    Element();
    Open('{');
  }
  // Starts a member of the object open now; its value follows.
  void Key(std::string_view key);
  void Number(std::string_view key, double x);
  void Integer(std::string_view key, long long n);
  void Bool(std::string_view key, bool b) {
    Key(key);
    out_ += b ? "true" : "false";
  }
  void Null(std::string_view key) {
    Key(key);
    out_ += "null";
  }
  void String(std::string_view key, std::string_view utf8) {
    Key(key);
    AppendJsonString(out_, utf8);
  }

 private:
  void NewLine(int level) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * level), ' ');
  }

  // A key's lead-in written at o: kKeyExtra bytes besides the key itself
  // (the comma, line break and quotes, and 16 for the indent's copy).
  static constexpr std::size_t kKeyRoom = 128, kKeyExtra = 24;
  char* WriteKey(char* o, std::string_view key);

  std::string& out_;
  std::array<bool, 8> empty_{};  // per open level: nothing written in it yet
  int depth_ = 0;
};

}  // namespace kalvo
