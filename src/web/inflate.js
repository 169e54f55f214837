// The page's WebAssembly is inlined gzip-compressed. Browsers with
// DecompressionStream inflate it themselves; for those without it (Firefox
// before 113, Safari before 16.4) the loader uses this small inflate, so that
// the page stays one file that asks for nothing. It trades speed for size:
// codes are decoded bit by bit, which for the page's few hundred kilobytes
// takes tens of milliseconds once.
//   Module.agGunzip(Uint8Array of one gzip member) -> Uint8Array
// It throws on anything that is not a whole, intact member.
Module['agGunzip'] = function (data) {
  const fail = (why) => {
    throw new Error('the inlined program is damaged (' + why + ')');
  };
  const n = data.length;
  if (n < 18 || data[0] !== 0x1f || data[1] !== 0x8b || data[2] !== 8) fail('no gzip header');
  const flags = data[3];
  let pos = 10;
  if (flags & 4) pos += 2 + (data[pos] | (data[pos + 1] << 8));  // extra field
  if (flags & 8) while (pos < n && data[pos++]);                   // name
  if (flags & 16) while (pos < n && data[pos++]);                  // comment
  if (flags & 2) pos += 2;                                         // header CRC
  const word = (at) => (data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (data[at + 3] << 24)) >>> 0;
  const size = word(n - 4);
  const end = n - 8;
  const out = new Uint8Array(size);
  let o = 0;

  // Bits are taken from the low end of each byte; fewer than 8 stay buffered
  // between calls, so a stored block starts at the next byte.
  let buffer = 0, held = 0;
  const bits = (k) => {
    while (held < k) {
      if (pos >= end) fail('cut short');
      buffer |= data[pos++] << held;
      held += 8;
    }
    const v = buffer & ((1 << k) - 1);
    buffer >>>= k;
    held -= k;
    return v;
  };

  // A canonical Huffman code from its code lengths: how many codes of each
  // length, and the symbols in code order.
  const code = (lengths) => {
    const count = new Uint16Array(16), symbol = new Uint16Array(lengths.length), next = new Uint16Array(16);
    for (let s = 0; s < lengths.length; ++s) ++count[lengths[s]];
    count[0] = 0;
    for (let len = 1; len < 16; ++len) next[len] = next[len - 1] + count[len - 1];
    for (let s = 0; s < lengths.length; ++s) if (lengths[s]) symbol[next[lengths[s]]++] = s;
    return { count, symbol };
  };
  const decode = (h) => {
    let c = 0, first = 0, index = 0;
    for (let len = 1; len < 16; ++len) {
      c |= bits(1);
      const count = h.count[len];
      if (c - first < count) return h.symbol[index + c - first];
      index += count;
      first = (first + count) << 1;
      c <<= 1;
    }
    return fail('bad code');
  };

  const LENGTH = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
  const LENGTH_BITS = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
  const DISTANCE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
                    3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const DISTANCE_BITS = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
  const ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
  let fixed = null;

  let last;
  do {
    last = bits(1);
    const type = bits(2);
    if (type === 0) {
      buffer = held = 0;
      if (pos + 4 > end) fail('cut short');
      const len = data[pos] | (data[pos + 1] << 8);
      if ((len ^ (data[pos + 2] | (data[pos + 3] << 8))) !== 0xffff) fail('bad stored block');
      pos += 4;
      if (pos + len > end || o + len > size) fail('bad stored block');
      out.set(data.subarray(pos, pos + len), o);
      pos += len;
      o += len;
      continue;
    }
    let literals, distances;
    if (type === 1) {
      if (!fixed) {
        const lengths = new Uint8Array(288 + 30);
        lengths.fill(8, 0, 144).fill(9, 144, 256).fill(7, 256, 280).fill(8, 280, 288).fill(5, 288);
        fixed = [code(lengths.subarray(0, 288)), code(lengths.subarray(288))];
      }
      [literals, distances] = fixed;
    } else if (type === 2) {
      const nlit = bits(5) + 257, ndist = bits(5) + 1, nlen = bits(4) + 4;
      const order = new Uint8Array(19);
      for (let i = 0; i < nlen; ++i) order[ORDER[i]] = bits(3);
      const lengthCode = code(order);
      const lengths = new Uint8Array(nlit + ndist);
      for (let i = 0; i < lengths.length;) {
        const s = decode(lengthCode);
        if (s < 16) {
          lengths[i++] = s;
          continue;
        }
        let value = 0, repeat;
        if (s === 16) {
          if (i === 0) fail('bad lengths');
          value = lengths[i - 1];
          repeat = 3 + bits(2);
        } else {
          repeat = s === 17 ? 3 + bits(3) : 11 + bits(7);
        }
        if (i + repeat > lengths.length) fail('bad lengths');
        lengths.fill(value, i, i + repeat);
        i += repeat;
      }
      literals = code(lengths.subarray(0, nlit));
      distances = code(lengths.subarray(nlit));
    } else {
      fail('bad block type');
    }
    for (;;) {
      const s = decode(literals);
      if (s < 256) {
        if (o >= size) fail('too long');
        out[o++] = s;
      } else if (s === 256) {
        break;
      } else {
        if (s > 285) fail('bad length');
        const len = LENGTH[s - 257] + bits(LENGTH_BITS[s - 257]);
        const d = decode(distances);
        if (d > 29) fail('bad distance');
        const back = DISTANCE[d] + bits(DISTANCE_BITS[d]);
        if (back > o || o + len > size) fail('bad distance');
        for (let k = 0; k < len; ++k, ++o) out[o] = out[o - back];
      }
    }
  } while (!last);
  if (o !== size) fail('wrong length');

  // The member's CRC-32, as DecompressionStream checks it.
  let crc = -1;
  for (let i = 0; i < size; ++i) {
    crc ^= out[i];
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  if ((~crc >>> 0) !== word(n - 8)) fail('bad checksum');
  return out;
};
