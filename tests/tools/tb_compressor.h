// Test-only writer of compressed table files: cuts a table into blocks of 8192 bytes, compresses each
// block with literals and copies from 24 fixed distances under one canonical prefix code per file,
// and stores a block raw when compression would not make it smaller (or when told to). Written
// independently of the reader, so that a round trip checks both. Never linked into the programs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "tablebase/files.h"

namespace tbtool {

// Builds a complete compressed table file in memory. CompressTable drives the rest: it cuts the
// table into blocks, turns each into tokens, derives one prefix code from the token counts of all
// blocks not already marked raw, then emits each block's bits and keeps the raw bytes where that
// is no gain. The header follows, with two bit streams, one for sizes and distances and one for
// the code lengths, both written with the bit writer declared here. The header checksum goes in
// last because it covers every header byte before it. Bits are packed from the top of each byte
// down.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    // Highest bit first, so Put(5, 3) on an empty writer leaves the byte 0xA0. Zero bits write
    // nothing.
    for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1u);
  }
  void PutBit(std::uint32_t bit) {
    // A fresh byte starts as zero, so the unused low bits of the last byte are zero padding.
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
    ++count_;
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::uint64_t BitCount() const { return count_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t count_ = 0;
};

// The lookup table is built once, on the first call. An empty range gives 0.
inline std::uint32_t ToolChecksum(const std::uint8_t* data, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) : ((v >> 1) ^ 0xEDB88320u);
      t[i] = v;
    }
    return t;
  }();
  std::uint32_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c = (c >> 8) ^ table[(c ^ data[i]) & 0xFF];
  return c;
}

// Overwrites four bytes in place; the vector must already reach at + 4.
inline void PutBig32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<std::uint8_t>(x >> 24);
  v[at + 1] = static_cast<std::uint8_t>(x >> 16);
  v[at + 2] = static_cast<std::uint8_t>(x >> 8);
  v[at + 3] = static_cast<std::uint8_t>(x);
}

inline std::uint32_t GetBig32(const std::vector<std::uint8_t>& v, std::size_t at) {
  // The bytes are widened to unsigned first, since a byte promoted to int could be shifted into
  // the sign bit.
  return (std::uint32_t{v[at]} << 24) | (std::uint32_t{v[at + 1]} << 16) |
         (std::uint32_t{v[at + 2]} << 8) | v[at + 3];
}

// Rewrites the header checksum after a test changed header bytes.
inline void FixHeaderChecksum(std::vector<std::uint8_t>& file) {
  // The header length is read from the file itself, so the field at 64 must be set before this
  // runs. The checksum fills the last four header bytes and does not cover itself.
  std::uint32_t h = GetBig32(file, 64);
  PutBig32(file, h - 4, ToolChecksum(file.data(), h - 4));
}

// Huffman code lengths (0 for unused symbols), none longer than limit. A lone symbol gets length 1.
inline std::vector<std::uint8_t> CodeLengths(const std::vector<std::uint64_t>& freq, int limit) {
  const int n = static_cast<int>(freq.size());
  std::vector<std::uint8_t> lengths(n, 0);
  std::vector<std::uint64_t> f = freq;
  // Each round builds a full Huffman tree; if it is too deep, the counts are flattened and the
  // next round tries again. The limit must leave enough codes for the used symbols, as 31 does for
  // 1024.
  for (;;) {
    std::vector<int> used;
    for (int s = 0; s < n; ++s)
      if (f[s] != 0) used.push_back(s);
    if (used.empty()) return lengths;
    if (used.size() == 1) {
      lengths[used[0]] = 1;
      return lengths;
    }
    // Nodes 0..n-1 leaves; internal nodes appended.
    std::vector<int> parent(n, -1);
    using Item = std::pair<std::uint64_t, int>;
    // Smallest weight first; equal weights are ordered by node number, so the same counts give the
    // same lengths on every run.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (int s : used) q.push({f[s], s});
    while (q.size() > 1) {
      Item a = q.top();
      q.pop();
      Item b = q.top();
      q.pop();
      int id = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[a.second] = id;
      parent[b.second] = id;
      q.push({a.first + b.first, id});
    }
    int longest = 0;
    for (int s : used) {
      int depth = 0;
      // A leaf's code length is the number of steps up to the root, whose parent is -1.
      for (int p = parent[s]; p != -1; p = parent[p]) ++depth;
      lengths[s] = static_cast<std::uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return lengths;
    // Halving narrows the gaps between counts, which makes the tree shallower. The + 1 keeps a
    // used symbol from dropping to 0 and losing its code.
    for (int s : used) f[s] = f[s] / 2 + 1;
    std::fill(lengths.begin(), lengths.end(), 0);
  }
}

// Canonical codes (the DEFLATE convention) for given lengths.
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::uint32_t count[33] = {};
  for (auto l : lengths)
    if (l) ++count[l];
  std::uint32_t next[33] = {};
  std::uint32_t c = 0;
  for (int len = 1; len <= 31; ++len) {
    // The first code of each length follows the last one of the length before, with a bit
    // appended. Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111.
    c = (c + count[len - 1]) << 1;
    next[len] = c;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint32_t> codes;
  bool single = false;
  void Emit(BitWriter& w, int symbol) const {
    if (single) return;  // a one-symbol code is decoded without reading bits
    w.Put(codes[symbol], lengths[symbol]);
  }
};

// A lone symbol still has length 1 in the list of lengths, while the single flag makes Emit write
// no bits for it.
inline Code MakeCode(const std::vector<std::uint64_t>& freq, int limit) {
  Code c;
  c.lengths = CodeLengths(freq, limit);
  c.codes = CanonicalCodes(c.lengths);
  c.single = std::count_if(c.lengths.begin(), c.lengths.end(), [](auto l) { return l != 0; }) == 1;
  return c;
}

inline Code CodeFromLengths(const std::vector<std::uint8_t>& lengths) {
  Code c;
  c.lengths = lengths;
  c.codes = CanonicalCodes(lengths);
  c.single = std::count_if(lengths.begin(), lengths.end(), [](auto l) { return l != 0; }) == 1;
  return c;
}

struct Token {
  int symbol;             // 0-255 literal, 256-1023 copy
  std::uint32_t extra;    // extra length bits of a copy
  int extra_bits;
};

inline Token CopyToken(int distance_slot, std::uint32_t length) {
  // Each distance slot owns 32 symbols; lengths 1 to 15 take the first 15 of them and need no
  // extra bits.
  if (length <= 15) return {256 + (distance_slot << 5) + static_cast<int>(length - 1), 0, 0};
  std::uint32_t m = length - 14;
  // Longer copies are grouped by powers of two. Length 20 gives m = 6 and e = 2, so the symbol is
  // 16 past the slot's first and the extra value is 2, in 2 bits.
  int e = 31 - __builtin_clz(m);
  return {256 + (distance_slot << 5) + 14 + e, m - (1u << e), e};
}

struct CompressOptions {
  // The index of a distance is the slot coded in the copy symbols, so the order matters. Each
  // value is written to the header in block_bits bits and must fit; Tokenize skips a 0.
  std::array<std::uint32_t, 24> distances = {1,  2,  3,  4,  5,   6,   7,   8,   12,  16,   24,   32,
                                             48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048};
  std::function<bool(std::uint32_t)> force_raw;  // blocks stored raw whatever their content
  bool literals_only = false;                    // no copies
  // Replaces bit stream 2 (the code lengths); then every block must be raw.
  const BitWriter* stream2_override = nullptr;
  int block_bits = 13;  // G: blocks of 2^G bytes
};

inline std::vector<Token> Tokenize(const std::uint8_t* data, std::uint32_t size, const CompressOptions& o) {
  std::vector<Token> out;
  std::uint32_t pos = 0;
  while (pos < size) {
    std::uint32_t best_len = 0;
    int best_slot = 0;
    if (!o.literals_only) {
      for (int slot = 0; slot < 24; ++slot) {
        std::uint32_t d = o.distances[slot];
        // A copy may not reach back before the start of the block, so each block can be decoded
        // without the others.
        if (d == 0 || d > pos) continue;
        std::uint32_t len = 0;
        while (pos + len < size && data[pos + len] == data[pos + len - d]) ++len;
        // On equal lengths the lowest slot wins. A match may run past its own distance: six equal
        // bytes become one literal and a copy of length 5 at distance 1.
        if (len > best_len) {
          best_len = len;
          best_slot = slot;
        }
      }
    }
    if (best_len >= 2) {
      out.push_back(CopyToken(best_slot, best_len));
      pos += best_len;
    } else {
      out.push_back({data[pos], 0, 0});
      ++pos;
    }
  }
  return out;
}

// The list of 128 lengths of codes A and B (after the first bit of bit stream 2): a 0 bit, the width,
// then each entry, a 0 entry followed by the count of further 0 entries (at most 15).
inline void PutSmallList(BitWriter& w, const std::vector<std::uint8_t>& small, int width) {
  w.PutBit(0);
  w.Put(static_cast<std::uint32_t>(width), 5);
  for (std::size_t i = 0; i < small.size();) {
    w.Put(small[i], width);
    if (small[i] == 0) {
      // The lengths 0, 0, 0, 5 are written as 0, the count 2, then 5. A run of more than 16 zeros
      // is split into several entries.
      std::size_t r = 0;
      while (r < 15 && i + 1 + r < small.size() && small[i + 1 + r] == 0) ++r;
      w.Put(static_cast<std::uint32_t>(r), 4);
      i += 1 + r;
    } else {
      ++i;
    }
  }
}

// Bit stream 2 for the block code's 1024 lengths.
inline BitWriter EncodeCodeLengths(const std::vector<std::uint8_t>& lengths) {
  BitWriter w;
  bool all_zero = std::all_of(lengths.begin(), lengths.end(), [](auto l) { return l == 0; });
  if (all_zero) {
    w.PutBit(1);
    return w;
  }
  w.PutBit(0);
  struct LenToken {
    int a;
    int b;  // -1 none
    std::uint32_t x;
    int k;
  };
  std::vector<LenToken> tokens;
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t r = 1;
    while (i + r < lengths.size() && lengths[i + r] == lengths[i]) ++r;
    if (r >= 3) {
      // A run of r equal lengths is coded as f = r - 2. For r = 40, f is 38, m is 7 and k is 2, so
      // b is 34 with the extra value 3 in 2 bits. The cap of 1054 keeps k at 9 or less.
      std::uint32_t f = static_cast<std::uint32_t>(std::min<std::size_t>(r - 2, 1054));
      LenToken t{32 + lengths[i], 0, 0, 0};
      if (f < 32) {
        t.b = static_cast<int>(f);
      } else {
        std::uint32_t m = f - 31;
        int k = 31 - __builtin_clz(m);
        t.b = 32 + k;
        t.k = k;
        t.x = m - (1u << k);
      }
      tokens.push_back(t);
      i += f + 2;
    } else {
      tokens.push_back({lengths[i], -1, 0, 0});
      ++i;
    }
  }
  std::vector<std::uint64_t> fa(64, 0), fb(64, 0);
  for (auto& t : tokens) {
    ++fa[t.a];
    if (t.b >= 0) ++fb[t.b];
  }
  // The limit of 31 lets each length fit the 5-bit entries of the small list. Without runs, code b
  // has no symbols and is never emitted.
  Code a = MakeCode(fa, 31), b = MakeCode(fb, 31);
  std::vector<std::uint8_t> small(a.lengths);
  small.insert(small.end(), b.lengths.begin(), b.lengths.end());
  PutSmallList(w, small, 5);
  for (auto& t : tokens) {
    a.Emit(w, t.a);
    if (t.b >= 0) {
      b.Emit(w, t.b);
      if (t.b >= 32) w.Put(t.x, t.k);
    }
  }
  return w;
}

inline std::vector<std::uint8_t> CompressTable(const std::vector<std::uint8_t>& table,
                                               const CompressOptions& o = {}) {
  const std::uint32_t G = static_cast<std::uint32_t>(o.block_bits), BS = 1u << G;
  const std::uint32_t blocks = static_cast<std::uint32_t>((table.size() + BS - 1) / BS);
  // The last block holds 1 to BS bytes: 20000 bytes at G = 13 make three blocks, the last of 3616.
  const std::uint32_t last = static_cast<std::uint32_t>(table.size() - std::size_t(blocks - 1) * BS);
  std::vector<std::vector<Token>> tokens(blocks);
  std::vector<bool> raw(blocks, false);
  std::vector<std::uint64_t> freq(1024, 0);
  auto block_size = [&](std::uint32_t i) { return i == blocks - 1 ? last : BS; };
  for (std::uint32_t i = 0; i < blocks; ++i) {
    // Blocks known to be raw are left out of the counts, so they do not influence the shared code.
    raw[i] = o.stream2_override != nullptr || (o.force_raw && o.force_raw(i));
    if (raw[i]) continue;
    tokens[i] = Tokenize(table.data() + std::size_t(i) * BS, block_size(i), o);
    for (auto& t : tokens[i]) ++freq[t.symbol];
  }
  Code code = MakeCode(freq, 31);
  std::vector<std::vector<std::uint8_t>> stored(blocks);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::uint8_t* src = table.data() + std::size_t(i) * BS;
    if (!raw[i]) {
      BitWriter w;
      for (auto& t : tokens[i]) {
        code.Emit(w, t.symbol);
        if (t.extra_bits) w.Put(t.extra, t.extra_bits);
      }
      stored[i] = w.Bytes();
      // The size must not be 0 either, because a 0 in the size list stands for a full block.
      if (stored[i].empty()) stored[i].push_back(0);  // a block decoded without reading bits
      // Compressed bytes are kept only when strictly smaller, so a stored size equal to the block
      // size occurs only for raw blocks.
      if (stored[i].size() >= block_size(i)) raw[i] = true;
    }
    if (raw[i]) stored[i].assign(src, src + block_size(i));
  }
  BitWriter s1;
  // A size of BS does not fit in G bits and is written as 0; the same holds for a full last block
  // below.
  for (std::uint32_t i = 0; i < blocks; ++i) s1.Put(static_cast<std::uint32_t>(stored[i].size()) & (BS - 1), G);
  s1.Put(last & (BS - 1), G);
  for (auto d : o.distances) s1.Put(d, G);
  BitWriter s2 = o.stream2_override ? *o.stream2_override : EncodeCodeLengths(code.lengths);

  // 80 fixed bytes, two checksums per block, both bit streams and the header checksum.
  const std::size_t h = 80 + 8 * std::size_t(blocks) + s1.Bytes().size() + s2.Bytes().size() + 4;
  std::vector<std::uint8_t> file(h, 0);
  std::copy(tablebase::COMPRESSION_BANNER, tablebase::COMPRESSION_BANNER + 64, file.begin());
  PutBig32(file, 64, static_cast<std::uint32_t>(h));
  file[70] = static_cast<std::uint8_t>(G);
  file[71] = 24;
  PutBig32(file, 72, blocks);
  file[76] = 0x00;
  file[77] = 0x40;
  file[78] = 0x01;
  file[79] = 0xF5;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    // The first checksum covers the table bytes and the second the stored bytes; for a raw block
    // they are equal.
    PutBig32(file, 80 + 8 * i, ToolChecksum(table.data() + std::size_t(i) * BS, block_size(i)));
    PutBig32(file, 84 + 8 * i, ToolChecksum(stored[i].data(), stored[i].size()));
  }
  std::copy(s1.Bytes().begin(), s1.Bytes().end(), file.begin() + 80 + 8 * blocks);
  std::copy(s2.Bytes().begin(), s2.Bytes().end(), file.begin() + 80 + 8 * blocks + s1.Bytes().size());
  FixHeaderChecksum(file);
  // Blocks follow in order without gaps or offsets, so a block's place is the header length plus
  // the stored sizes before it.
  for (auto& s : stored) file.insert(file.end(), s.begin(), s.end());
  return file;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failed close also counts as failure because
  // buffered bytes may be lost there.
  return std::fclose(f) == 0 && ok;
}

}  // namespace tbtool
