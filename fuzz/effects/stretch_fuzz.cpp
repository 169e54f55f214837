// The scan-line stretch from any register value and any moment of the
// refresh: 31 writes, one per refresh, of bit 7 of the value read plus 2,
// 3, ..., 32, and nothing else of the display changed.
#include <algorithm>
#include <vector>

#include "effects/effects.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

struct CrtcWrites : DisplayObserver {
  const Display* display = nullptr;
  std::vector<std::pair<u8, u64>> writes;  // value, refresh
  void display_changed(Change c) override {
    FUZZ_CHECK(c == Change::Crtc);
    writes.emplace_back(display->crtc9(), display->refresh());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  auto d = std::make_unique<Display>();
  d->set_graphics_mode();
  d->write_crtc9(in.u8v());
  d->advance(static_cast<u64>(in.u16v()) * in.u16v());
  const u8 read = d->crtc9();
  const u64 start = d->refresh();
  const ScreenPage screen = [&] {
    ScreenPage copy{};
    std::ranges::copy(d->screen(), copy.begin());
    return copy;
  }();
  const auto dac = d->dac();

  CrtcWrites seen;
  seen.display = d.get();
  d->set_observer(&seen);
  stretch_scanlines(*d);
  d->set_observer(nullptr);

  FUZZ_CHECK(seen.writes.size() == 31);
  for (std::size_t i = 0; i < seen.writes.size(); ++i) {
    FUZZ_CHECK(seen.writes[i].first == static_cast<u8>((read & 0x80) + 2 + i));
    FUZZ_CHECK(seen.writes[i].second == start + 1 + i);  // one write per refresh, the first in the next one
  }
  FUZZ_CHECK(std::ranges::equal(d->screen(), screen));
  FUZZ_CHECK(d->dac() == dac);
  return 0;
}
