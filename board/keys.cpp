// Position keys. The generator, its start words and the order in which the key tables are filled are
// part of the book and learning file formats: changing any of them makes existing files unreadable.
#include "board/board.h"

namespace board {

// GenerateHashKeys fills only the rows of the six piece codes; the remaining rows stay zero.
std::uint64_t piece_keys[2][8][64];
// Entry 0 belongs to the short castling right, entry 1 to the long one.
std::uint64_t white_castle_keys[2], black_castle_keys[2];
std::uint64_t ep_keys[65];
std::uint64_t book_side_keys[2];

namespace {

constexpr std::uint32_t random_seed_words[55] = {
    0x5414D5F4, 0xB3935330, 0xD0773E27, 0xAC62A182, 0x5DB20C92, 0xC1E618AC, 0xD003926A, 0x171FA3B3,
    0x9AD12101, 0x762172C1, 0xBC5D9DC3, 0x07B72A70, 0x6E5AC890, 0xF7BE54D1, 0x0D6332FA, 0x56BA8FBE,
    0xEBA585EC, 0x571421C5, 0x96B3C079, 0x12EB9B92, 0xC07C0978, 0x0700C5BD, 0x31A43513, 0x74EBA4AA,
    0x4EC55DB5, 0x2C91C2E9, 0x208771F6, 0x304EE204, 0x1E004673, 0xF3AC22F9, 0xA8561FEB, 0xDED13435,
    0xD03E7513, 0xDAE66BC2, 0x01C20BE1, 0x46638997, 0xFB26CE62, 0x01F87FC3, 0xC0016099, 0x44429270,
    0xB04F4481, 0xF31B8AD7, 0x86DD7A46, 0x03E72091, 0x96A22589, 0x74DCB7D4, 0x12D0FC03, 0x474A16E8,
    0x2FF5717C, 0x54BDED92, 0x783A9487, 0xE767978C, 0x3052D5CD, 0x16ECA191, 0x8EAF6D15};

std::uint32_t random_state[55];
int random_index_a;
int random_index_b;
bool random_unseeded = true;

}  // namespace

std::uint32_t Draw32BitRandom() {
  if (random_unseeded) {
    for (int i = 0; i < 55; ++i) random_state[i] = random_seed_words[i];
    random_unseeded = false;
    random_index_a = 23;
    random_index_b = 54;
  }
  // The slot at b was last written 55 draws ago and the slot at a 24 draws ago, once the ring has
  // gone round; each output is their sum modulo 2^32. The first draw adds words 54 and 23.
  random_state[random_index_b] += random_state[random_index_a];
  std::uint32_t result = random_state[random_index_b];
  if (--random_index_a < 0) random_index_a = 54;
  if (--random_index_b < 0) random_index_b = 54;
  return result;
}

std::uint64_t Draw64BitRandom() {
  // Two statements fix the order, low half first. Within one expression the order of the two calls
  // would be unspecified.
  std::uint64_t low = Draw32BitRandom();
  std::uint64_t high = Draw32BitRandom();
  return (high << 32) | low;
}

// The keys depend on how many numbers were drawn before, so this must run once and ahead of any
// other draw.
void GenerateHashKeys() {
  static constexpr int kinds[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
  for (int sq = 0; sq < 64; ++sq)
    for (int kind : kinds) {
      piece_keys[WHITE][kind][sq] = Draw64BitRandom();
      piece_keys[BLACK][kind][sq] = Draw64BitRandom();
    }
  for (int i = 0; i < 2; ++i) {
    white_castle_keys[i] = Draw64BitRandom();
    black_castle_keys[i] = Draw64BitRandom();
  }
  // Zero stands for no en-passant square, so toggling with its key changes nothing.
  ep_keys[0] = 0;
  for (int sq = 1; sq <= 64; ++sq) ep_keys[sq] = Draw64BitRandom();
  book_side_keys[0] = Draw64BitRandom();
  book_side_keys[1] = Draw64BitRandom();
}

}  // namespace board
