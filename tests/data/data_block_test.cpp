/*
 * Checks that a DataBlock is a space of 65536 bytes in which fields, tables and text sit at fixed
 * offsets, low byte first. Offsets and values are written out as numbers, so a field that moves in
 * the layout fails here. The stored block is read both as raw bytes and through the named
 * accessors; a default block is written through accessors and read back as bytes. The last tests
 * cover the zero tail after the stored image and accesses that run over the end.
 */
#include "data/data_block.h"

#include <gtest/gtest.h>

namespace ag {
namespace {

struct FieldCase {
  const char* name;
  u16 offset;
  int width;  // bytes
  u32 stored;
};

// Every scalar field: offset, width and stored value at program start.
const FieldCase kFields[] = {
    {"saved_radius", 720, 2, 0},    {"hot_rows_off", 722, 1, 0},       {"flip_left", 34062, 2, 195},
    {"flip_row", 34064, 2, 0},      {"flip_width", 34066, 2, 125},     {"band_offset", 34068, 2, 0},
    {"fill_mode", 47378, 1, 0},     {"x1", 47379, 2, 0},               {"y1", 47381, 2, 0},
    {"x2", 47383, 2, 0},            {"y2", 47385, 2, 0},               {"x3", 47387, 2, 0},
    {"y3", 47389, 2, 0},            {"reveal_row", 47391, 2, 0},       {"draw_colour", 47405, 2, 0},
    {"work_count", 47407, 2, 0},    {"angle_b", 48707, 2, 0},          {"saved_angle", 50645, 2, 0},
    {"angle_a", 50647, 2, 0},       {"angle_c", 50649, 2, 0},          {"offset_y", 54371, 2, 1000},
    {"offset_x", 54373, 2, 1900},   {"offset_z", 54375, 2, 4000},      {"triangle_count", 54377, 2, 392},
    {"tick_counter", 58081, 2, 0},  {"heat_start", 58091, 2, 16000},   {"rng_state", 58119, 2, 17185},
    {"frame_counter", 58121, 2, 2},
};

TEST(DataBlock, FieldsSitAtTheirOffsetsWithStoredValuesLowByteFirst) {
  const DataBlock b = DataBlock::stored();
  for (const auto& f : kFields) {
    u32 v = b[f.offset];
    // A field of width 2 takes its high byte from the next offset: 33 and 67 for rng_state give 33
    // + 67 x 256 = 17185.
    if (f.width == 2) v |= static_cast<u32>(b[static_cast<u16>(f.offset + 1)]) << 8;
    EXPECT_EQ(v, f.stored) << f.name;
  }
  // The named accessors read the same bytes.
  EXPECT_EQ(b.x1(), 0);
  EXPECT_EQ(b.rng_state(), 17185);
  EXPECT_EQ(b.heat_start(), 16000);
  EXPECT_EQ(b.triangle_count(), 392);
  EXPECT_EQ(b.flip_left(), 195);
  EXPECT_EQ(b.offset_x(), 1900);
}

TEST(DataBlock, AccessorOffsetsMatchTheLayout) {
  DataBlock b;
  // As a 16-bit value -2 is 0xFFFE, so FE comes first and FF second.
  b.x1() = -2;  // odd offset
  EXPECT_EQ(b[47379], 0xFE);
  EXPECT_EQ(b[47380], 0xFF);
  EXPECT_EQ(b[47378], 0);  // fill_mode just before it is untouched
  b.fill_mode() = 1;
  EXPECT_EQ(b[47378], 1);
  EXPECT_EQ(b.x1(), -2);
  // -320 is stored as 65536 - 320 = 65216, which is 254 x 256 + 192.
  b.band_offset() = -320;
  EXPECT_EQ(b[34068], 192);
  EXPECT_EQ(b[34069], 254);
  b.frame_counter() = 0xBEEF;
  EXPECT_EQ(b[58121], 0xEF);
  EXPECT_EQ(b[58122], 0xBE);
}

TEST(DataBlock, StoredBytesOfTellingFields) {
  const DataBlock b = DataBlock::stored();
  EXPECT_EQ(b[58119], 33);
  EXPECT_EQ(b[58120], 67);
  EXPECT_EQ(b[58091], 128);
  EXPECT_EQ(b[58092], 62);
  EXPECT_EQ(b[398], 192);  // last row offset 63680
  EXPECT_EQ(b[399], 248);
  for (int y = 0; y < 200; ++y) {
    // Both tables, at 0 and at 48709, hold the start of each of the 200 rows of 320 pixels, two
    // bytes an entry.
    EXPECT_EQ(b.u16_at(static_cast<u16>(2 * y)), y * 320);
    EXPECT_EQ(b.u16_at(static_cast<u16>(48709 + 2 * y)), y * 320);
  }
  // Spare words after tick_counter.
  EXPECT_EQ(b.u16_at(58083), 320);
  EXPECT_EQ(b.u16_at(58085), 0);
  EXPECT_EQ(b.u16_at(58087), 256);
  EXPECT_EQ(b.u16_at(58089), 0);
  // message_text: 34 bytes ending in '$', then a zero byte.
  EXPECT_EQ(b[756], '$');
  EXPECT_EQ(b[757], 0);
  for (int i = 723; i < 756; ++i) EXPECT_NE(b[static_cast<u16>(i)], 0) << i;
}

TEST(DataBlock, EverythingPastTheStoredImageIsZero) {
  const DataBlock b = DataBlock::stored();
  EXPECT_EQ(kStoredImageBytes, 58123u);
  // The counter is wider than an offset on purpose: a u16 would wrap to 0 and never reach 65536.
  for (u32 o = 58123; o < 65536; ++o) ASSERT_EQ(b[static_cast<u16>(o)], 0) << o;
}

TEST(DataBlock, WideAccessWrapsPast65535) {
  DataBlock b;
  b.u16_at(65535) = 0x1234;
  EXPECT_EQ(b[65535], 0x34);
  EXPECT_EQ(b[0], 0x12);
  // The bytes go to 65534, 65535, 0 and 1, overwriting what the 16-bit write left there.
  b.u32_at(65534) = 0xAABBCCDD;
  EXPECT_EQ(b[65534], 0xDD);
  EXPECT_EQ(b[65535], 0xCC);
  EXPECT_EQ(b[0], 0xBB);
  EXPECT_EQ(b[1], 0xAA);
  EXPECT_EQ(b.u32_at(65534), 0xAABBCCDDu);
}

}  // namespace
}  // namespace ag
