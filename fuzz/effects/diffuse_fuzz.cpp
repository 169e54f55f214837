// diffuse with any start, count and hot-row flag on any page: the fast path
// must give exactly the serial in-place result of the plain cell-by-cell
// walk with every offset wrapped, change only work_count in the block (to
// 0), and agree with itself on a copy.
#include "effects/effects.h"
#include "fuzz_support.h"

using namespace ag;

namespace {

// The filter as the plain definition reads: one cell at a time, in rising
// offset order, in place, every offset modulo 65536.
void reference(DataBlock& db, Page& page) {
  const bool hot = db.hot_rows_off() != 1;
  u16 p = db.heat_start();
  auto hot_row = [&page](u16 start) {
    for (int i = 0; i < 320; ++i) page[static_cast<u16>(start + i)] = 200;
  };
  if (hot) {
    hot_row(p);
    p = static_cast<u16>(p + 320);
  }
  unsigned cells = db.work_count() == 0 ? 65536u : db.work_count();
  for (; cells > 0; --cells, p = static_cast<u16>(p + 1)) {
    const unsigned sum = page[static_cast<u16>(p - 1)] + page[static_cast<u16>(p + 1)] +
                         page[static_cast<u16>(p - 320)] + page[static_cast<u16>(p + 320)];
    page[p] = static_cast<u8>(sum / 4);
  }
  db.work_count() = 0;
  if (hot) hot_row(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  auto db = fuzz::make_block(in);
  auto page = fuzz::make_page(in);
  db->heat_start() = in.u16v();
  db->work_count() = in.u16v();
  // 0 and 1 are the show's values; anything else must behave like 0.
  const u8 h = in.u8v();
  db->hot_rows_off() = h < 128 ? static_cast<u8>(h & 1) : h;

  const auto db_before = fuzz::clone(*db);
  auto db2 = fuzz::clone(*db);
  auto page2 = fuzz::clone(*page);
  auto model_db = fuzz::clone(*db);
  auto model_page = fuzz::clone(*page);

  diffuse(*db, *page);
  diffuse(*db2, *page2);
  reference(*model_db, *model_page);

  FUZZ_CHECK(fuzz::same(*page, *page2));
  FUZZ_CHECK(fuzz::same(*db, *db2));
  FUZZ_CHECK(fuzz::same(*page, *model_page));
  FUZZ_CHECK(fuzz::same(*db, *model_db));
  FUZZ_CHECK(db->work_count() == 0);
  fuzz::check_changes_within(db_before->bytes(), db->bytes(), {{at::work_count, 2}}, "diffuse");
  return 0;
}
