#include "picture/message.h"

#include <cstdio>

namespace ag {

namespace {

// Length of the UTF-8 sequence starting at text[i] and its code point, or
// 0 where the bytes there are not a valid sequence.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  std::size_t n = 0;
  if (b < 0x80) {
    code = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    code = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

// Code points a terminal would obey or that change how the rest of the line
// reads: C1 controls, bidirectional overrides and isolates, line and
// paragraph separators, and the byte-order mark.
bool hidden(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F || c == 0x061C || c == 0xFEFF;
}

void append_escape(std::string& out, unsigned char b) {
  switch (b) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
}

// Escapes `text` into `out`, at most `max` bytes of it, leaving room for
// the note a cut text gets; returns whether it was cut.
bool escape_into(std::string_view text, std::size_t max, std::string& out, bool double_backslashes = true) {
  constexpr std::size_t kNote = 32;
  out.reserve(text.size() < max ? text.size() : max);
  std::size_t fits = out.size();  // the length of `out` that leaves room for the note
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    const std::size_t n = utf8_sequence(text, i, code);
    if (n == 0) {
      append_escape(out, static_cast<unsigned char>(text[i]));
    } else if (code < 0x20 || code == 0x7F) {
      append_escape(out, static_cast<unsigned char>(code));
    } else if (code == '\\' && double_backslashes) {
      // Doubled, so that every backslash in a message starts an escape.
      out += "\\\\";
    } else if (hidden(code)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(code));
      out += buf;
    } else {
      out.append(text.substr(i, n));
    }
    i += n == 0 ? 1 : n;
    if (out.size() > max) {
      out.resize(fits);
      return true;
    }
    if (out.size() + kNote <= max) fits = out.size();
  }
  return false;
}

// The escaped text, and what was cut, told after it.
std::string escape_whole(std::string_view text, std::size_t max, bool double_backslashes) {
  std::string out;
  if (escape_into(text, max, out, double_backslashes)) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

std::string escaped(std::string_view text, std::size_t max) { return escape_whole(text, max, true); }

std::string in_quotes(std::string_view text, std::size_t max) {
  std::string out = "'";
  const bool cut = escape_into(text, max, out);
  out += cut ? "...' (" + std::to_string(text.size()) + " bytes)" : "'";
  return out;
}

// A message's own backslashes start the escapes of the pieces it quotes:
// they stay as they are.
std::string printable_line(std::string_view message, std::size_t max) { return escape_whole(message, max, false); }

}  // namespace ag
