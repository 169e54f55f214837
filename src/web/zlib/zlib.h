#pragma once
// The part of zlib the show uses, for the browser build, which has no zlib
// library: CRC-32 for the trace. Defined in web/checksums.cpp, with zlib's
// own results.
#include <stddef.h>

typedef unsigned char Bytef;
typedef unsigned long uLong;
typedef unsigned int uInt;
typedef size_t z_size_t;
#define Z_NULL 0

#ifdef __cplusplus
extern "C" {
#endif
uLong crc32(uLong crc, const Bytef* buf, uInt len);
uLong crc32_z(uLong crc, const Bytef* buf, z_size_t len);
#ifdef __cplusplus
}
#endif
