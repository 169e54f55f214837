// zlib's CRC-32 and Adler-32 for the browser build (see zlib/zlib.h). The
// native build links zlib itself and a test checks these against it, so
// there they go by other names.
#include "web/checksums.h"

#include <array>

#ifdef __EMSCRIPTEN__
#include <zlib.h>  // web/zlib/zlib.h, the stand-in
#endif

namespace ag {

namespace {

std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

}  // namespace

std::uint32_t web_crc32(std::uint32_t crc, const unsigned char* buf, std::size_t len) {
  static const std::array<std::uint32_t, 256> table = make_crc_table();
  if (!buf) return 0;
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < len; ++i) c = table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t web_adler32(std::uint32_t adler, const unsigned char* buf, std::size_t len) {
  if (!buf) return 1;
  constexpr std::uint32_t kBase = 65521;
  std::uint32_t a = adler & 0xFFFF, b = (adler >> 16) & 0xFFFF;
  for (std::size_t i = 0; i < len; ++i) {
    a = (a + buf[i]) % kBase;
    b = (b + a) % kBase;
  }
  return (b << 16) | a;
}

}  // namespace ag

#ifdef __EMSCRIPTEN__
extern "C" {
uLong crc32_z(uLong crc, const Bytef* buf, z_size_t len) {
  return ag::web_crc32(static_cast<std::uint32_t>(crc), buf, len);
}
uLong crc32(uLong crc, const Bytef* buf, uInt len) { return ag::web_crc32(static_cast<std::uint32_t>(crc), buf, len); }
}  // extern "C"
#endif
