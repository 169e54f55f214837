#pragma once
// Decoder for the stored run-length encoded pictures.
#include <span>

#include "display/page.h"

namespace ag {

// Decodes the 320 x 200 pixel data of a stored picture (header skipped) into
// offsets 0..63999 of `page`. Bounded: never reads past `source` nor writes
// past pixel 63999.
void decode_picture(std::span<const u8> source, Page& page);

}  // namespace ag
