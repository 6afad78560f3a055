// Where the command line's text meets a terminal: standard output and
// standard error, when they are one, pass through TerminalText
// (core/cp437.h), so that no name or file name in a message, a header, a
// verbose line or a listing can send the terminal a control. Output to a
// file or a pipe is left as it is.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "core/cp437.h"

namespace kalvo::cli {

// A stream buffer that writes to a C stream (so that it keeps its order with
// what is written there directly) through TerminalText.
class TerminalStreamBuf : public std::streambuf {
 public:
  TerminalStreamBuf(std::FILE* file, bool utf8) : file_(file), text_(utf8) {}
  ~TerminalStreamBuf() override { Put(text_.Finish()); }
  TerminalStreamBuf(const TerminalStreamBuf&) = delete;
  TerminalStreamBuf& operator=(const TerminalStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return Put(text_.Feed(std::string_view(&one, 1))) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return Put(text_.Feed(std::string_view(s, static_cast<std::size_t>(n)))) ? n : 0;
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  bool Put(const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }
  std::FILE* file_;
  TerminalText text_;
};

// Puts a TerminalStreamBuf under stream while it lives, when fd is a
// terminal.
class TerminalGuard {
 public:
  TerminalGuard(std::ostream& stream, std::FILE* file, int fd) : stream_(stream) {
    if (isatty(fd) != 1) return;
    buf_.emplace(file, TerminalLocaleIsUtf8());
    old_ = stream_.rdbuf(&*buf_);
  }
  ~TerminalGuard() {
    if (!buf_) return;
    stream_.flush();
    stream_.rdbuf(old_);
    buf_.reset();
    std::fflush(nullptr);
  }
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  std::ostream& stream_;
  std::optional<TerminalStreamBuf> buf_;
  std::streambuf* old_ = nullptr;
};

}  // namespace kalvo::cli
