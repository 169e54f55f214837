#pragma once
// Shared helpers for the raster effect tests: heap-held blocks and pages
// (each is 64 KiB), seeded random fills and display observers.
#include <memory>
#include <random>
#include <vector>

#include "data/data_block.h"
#include "display/display.h"
#include "display/page.h"

namespace ag::effects_test {

inline std::unique_ptr<DataBlock> zero_block() { return std::make_unique<DataBlock>(); }
inline std::unique_ptr<Page> zero_page() { return std::make_unique<Page>(); }

inline std::unique_ptr<Page> filled_page(u8 value) {
  auto page = std::make_unique<Page>();
  page->bytes().fill(value);
  return page;
}

inline std::unique_ptr<Page> random_page(unsigned seed) {
  auto page = std::make_unique<Page>();
  std::mt19937 rng(seed);
  for (auto& b : page->bytes()) b = static_cast<u8>(rng());
  return page;
}

inline std::unique_ptr<Page> copy_of(const Page& page) { return std::make_unique<Page>(page); }

// The filter written out cell by cell, every offset wrapped at the subscript.
inline void reference_diffuse(DataBlock& db, Page& page) {
  const bool hot = db.hot_rows_off() != 1;
  u16 p = db.heat_start();
  if (hot) {
    for (int i = 0; i < 320; ++i) page[static_cast<u16>(p + i)] = 200;
    p = static_cast<u16>(p + 320);
  }
  u32 count = db.work_count() == 0 ? 65536u : db.work_count();
  for (; count > 0; --count, p = static_cast<u16>(p + 1)) {
    const int l = page[static_cast<u16>(p - 1)];
    const int r = page[static_cast<u16>(p + 1)];
    const int u = page[static_cast<u16>(p - 320)];
    const int d = page[static_cast<u16>(p + 320)];
    page[p] = static_cast<u8>((l + r + u + d) / 4);
  }
  db.work_count() = 0;
  if (hot)
    for (int i = 0; i < 320; ++i) page[static_cast<u16>(p + i)] = 200;
}

inline u16 offset_of(int x, int y) { return static_cast<u16>(y * 320 + x); }

// Records every write of CRTC register 9 with the moment it was made.
struct CrtcWrite {
  u8 value;
  u64 cycles;
};

class CrtcRecorder : public DisplayObserver {
 public:
  explicit CrtcRecorder(Display& d) : display_(d) { d.set_observer(this); }
  ~CrtcRecorder() override { display_.set_observer(nullptr); }
  CrtcRecorder(const CrtcRecorder&) = delete;
  CrtcRecorder& operator=(const CrtcRecorder&) = delete;

  void display_changed(Change c) override {
    if (c == Change::Crtc) writes.push_back({display_.crtc9(), display_.cycles()});
    else ++other_changes;
  }

  std::vector<CrtcWrite> writes;
  int other_changes = 0;

 private:
  Display& display_;
};

}  // namespace ag::effects_test
