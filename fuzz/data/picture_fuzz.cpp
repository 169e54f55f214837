// decode_picture on arbitrary bytes: short files, runs past pixel 63999 and
// data that ends early. The result must equal the plain run-length decode
// that stops at pixel 64000 or at the end of the data, the tail of the page
// must keep its bytes, and the decode must read nothing outside the given
// bytes (the input is copied into an allocation of exactly its size).
#include <vector>

#include "data/picture.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

void reference(const std::vector<u8>& src, Page& page) {
  std::size_t r = 128;
  unsigned o = 0;
  while (o < 64000 && r < src.size()) {
    const u8 b = src[r++];
    if (b < 192) {
      page[static_cast<u16>(o++)] = b;
    } else {
      if (r >= src.size()) return;
      const u8 v = src[r++];
      for (int n = b - 192; n > 0 && o < 64000; --n) page[static_cast<u16>(o++)] = v;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  auto page = fuzz::make_page(in);
  // The rest of the input is the file; a flag byte may swap in a long run
  // of one literal to reach the end of the picture with short inputs.
  const u8 shape = in.u8v();
  std::vector<u8> file(in.rest(), in.rest() + in.left());
  if (shape % 4 == 0 && file.size() > 128) {
    std::vector<u8> longer(file.begin(), file.begin() + 128);
    for (int i = 0; i < 1000; ++i) longer.insert(longer.end(), {0xFF, static_cast<u8>(i)});
    longer.insert(longer.end(), file.begin() + 128, file.end());
    file = std::move(longer);
  }
  // An allocation of exactly the file's size, so a read past it is caught.
  auto exact = std::make_unique<u8[]>(file.size() + (file.empty() ? 1 : 0));
  std::copy(file.begin(), file.end(), exact.get());

  const auto before = fuzz::clone(*page);
  auto page2 = fuzz::clone(*page);
  auto model = fuzz::clone(*page);
  decode_picture({exact.get(), file.size()}, *page);
  decode_picture({exact.get(), file.size()}, *page2);
  reference(file, *model);
  FUZZ_CHECK(fuzz::same(*page, *page2));
  FUZZ_CHECK(fuzz::same(*page, *model));
  FUZZ_CHECK(std::equal(page->data() + 64000, page->data() + 65536, before->data() + 64000));
  return 0;
}
