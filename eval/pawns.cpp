// Pawn structure: everything the evaluation knows about the pawns alone, computed once per pawn
// structure and kept in the shared pawn hash table.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "eval/detail.h"
#include "eval/eval.h"
#include "search/search.h"

namespace eval {

using namespace detail;

// Null means there is no table: probes then miss and stores do nothing.
PawnHashSlot* pawn_hash_table = nullptr;
std::uint64_t pawn_hash_entries = 0;
int pawn_hash_log2 = 0;
// One less than the entry count, which is a power of two: 8 entries give mask 7.
std::uint64_t pawn_hash_mask = 0;

namespace {

// The region the table was placed in when it came from the large-block allocator (talvek-mp); null
// when the table is on the ordinary heap.
void* pawn_hash_region = nullptr;

// Frees through the allocator that made the table; the slots may start inside the region, so that
// pointer and not the table's goes back. Both pointers end up null, which makes a second call
// harmless.
void ReleasePawnHashTable() {
  if (pawn_hash_region) {
    // Trivially destructible slots: giving the pages back ends their lifetime.
    search::ReleaseLargeBlock(pawn_hash_region);
    pawn_hash_region = nullptr;
  } else {
    delete[] pawn_hash_table;
  }
  pawn_hash_table = nullptr;
}

}  // namespace

// Returns 1 on success and 0 when memory runs out. The old table is freed first, so a failure
// leaves no table and zeroed sizes, not the previous one. It must not run while a search is
// probing, as the pointer is a plain variable.
int AllocatePawnHashTable(int log2, int count) {
  ReleasePawnHashTable();
  pawn_hash_entries = 0;
  pawn_hash_mask = 0;
  pawn_hash_log2 = 0;
  // A negative size switches the table off and counts as success.
  if (log2 < 0) return 1;
  // The cap keeps the shift below within 64 bits.
  if (log2 > 40) log2 = 40;
  const std::uint64_t entries = 1ULL << log2;
  PawnHashSlot* table = nullptr;
  if constexpr (search::CPUS > 1) {
    // Spread over the nodes page by page when asked to; 15 spare bytes let the start be aligned.
    void* region = search::AllocateInterleaved(entries * sizeof(PawnHashSlot) + 15, count);
    if (!region) return 0;
    // Rounds up to a multiple of 16: 0x1008 becomes 0x1010. Up to 15 bytes are skipped, which the
    // spare bytes cover.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(region) + 15) & ~std::uintptr_t{15};
    table = reinterpret_cast<PawnHashSlot*>(start);
    // The region is already zeroed, but atomics only exist once constructed; constructing them
    // zero-initialises each word, which changes nothing in memory and keeps the placement.
    for (std::uint64_t i = 0; i < entries; i++) ::new (static_cast<void*>(table + i)) PawnHashSlot;
    // Keeps the unaligned start, because that is the pointer the allocator must get back.
    pawn_hash_region = region;
  } else {
    // The nothrow form turns a failed allocation into null, so the caller gets 0 and no exception.
    table = new (std::nothrow) PawnHashSlot[entries];
    if (!table) return 0;
  }
  // The globals are set only once the memory is in hand, and the clear below depends on
  // pawn_hash_entries being set.
  pawn_hash_table = table;
  pawn_hash_entries = entries;
  pawn_hash_log2 = log2;
  pawn_hash_mask = entries - 1;
  ClearPawnHashTable();
  return 1;
}

// With no table the entry count is 0, so the loop never touches the null pointer.
void ClearPawnHashTable() {
  for (std::uint64_t i = 0; i < pawn_hash_entries; i++) {
    pawn_hash_table[i].check.store(0, std::memory_order_relaxed);
    pawn_hash_table[i].data1.store(0, std::memory_order_relaxed);
    pawn_hash_table[i].data2.store(0, std::memory_order_relaxed);
  }
}

// Packs the facts, but not the key, into two words so that a slot can be read and written with
// three atomic operations. UnpackPawnEntry must mirror every shift here.
void PackPawnEntry(const PawnEntry& e, std::uint64_t& data1, std::uint64_t& data2) {
  // Going through 16 unsigned bits stops sign extension: a score of -1 becomes 0xffff instead of
  // filling the whole word and wiping out the other fields.
  data1 = static_cast<std::uint64_t>(static_cast<std::uint16_t>(e.score)) |
          static_cast<std::uint64_t>(e.black_pawn_files) << 16 |
          static_cast<std::uint64_t>(e.black_kside_defects) << 24 |
          static_cast<std::uint64_t>(e.black_qside_defects) << 32 |
          static_cast<std::uint64_t>(e.black_passer_files) << 40 |
          static_cast<std::uint64_t>(e.black_candidate_files) << 48 |
          static_cast<std::uint64_t>(e.white_pawn_files) << 56;
  // Seven bytes are used; the top eight bits stay zero.
  data2 = static_cast<std::uint64_t>(e.white_kside_defects) |
          static_cast<std::uint64_t>(e.white_qside_defects) << 8 |
          static_cast<std::uint64_t>(e.white_passer_files) << 16 |
          static_cast<std::uint64_t>(e.white_candidate_files) << 24 |
          static_cast<std::uint64_t>(e.protected_passers) << 32 |
          static_cast<std::uint64_t>(e.outside_passers) << 40 |
          static_cast<std::uint64_t>(e.open_files) << 48;
}

void UnpackPawnEntry(std::uint64_t key, std::uint64_t data1, std::uint64_t data2, PawnEntry& e) {
  e.key = key;
  // Reverses the packing and restores the sign, so 0xffff reads back as -1. The byte casts below
  // drop the higher fields.
  e.score = static_cast<std::int16_t>(static_cast<std::uint16_t>(data1 & 0xffff));
  e.black_pawn_files = static_cast<std::uint8_t>(data1 >> 16);
  e.black_kside_defects = static_cast<std::uint8_t>(data1 >> 24);
  e.black_qside_defects = static_cast<std::uint8_t>(data1 >> 32);
  e.black_passer_files = static_cast<std::uint8_t>(data1 >> 40);
  e.black_candidate_files = static_cast<std::uint8_t>(data1 >> 48);
  e.white_pawn_files = static_cast<std::uint8_t>(data1 >> 56);
  e.white_kside_defects = static_cast<std::uint8_t>(data2);
  e.white_qside_defects = static_cast<std::uint8_t>(data2 >> 8);
  e.white_passer_files = static_cast<std::uint8_t>(data2 >> 16);
  e.white_candidate_files = static_cast<std::uint8_t>(data2 >> 24);
  e.protected_passers = static_cast<std::uint8_t>(data2 >> 32);
  e.outside_passers = static_cast<std::uint8_t>(data2 >> 40);
  e.open_files = static_cast<std::uint8_t>(data2 >> 48);
}

// Returns 1 and fills the entry on a hit. On a miss it returns 0 and leaves the entry as it was.
int ProbePawnHash(std::uint64_t key, PawnEntry& out) {
  // A zeroed slot would "match" the empty structure's key 0 with wrong facts: never trust key 0.
  if (!pawn_hash_table || key == 0) return 0;
  const PawnHashSlot& slot = PawnHashSlotOf(key);
  const std::uint64_t check = slot.check.load(std::memory_order_relaxed);
  const std::uint64_t data1 = slot.data1.load(std::memory_order_relaxed);
  const std::uint64_t data2 = slot.data2.load(std::memory_order_relaxed);
  // The check word is the key combined by exclusive or with both data words, so one test rejects
  // another structure's slot as well as a slot whose words come from two different stores. That is
  // why relaxed loads without a lock are enough.
  if ((check ^ data1 ^ data2) != key) return 0;
  UnpackPawnEntry(key, data1, data2, out);
  return 1;
}

// Replaces whatever the slot held. Key 0 is skipped because the probe would refuse it anyway.
void StorePawnHash(const PawnEntry& entry) {
  if (!pawn_hash_table || entry.key == 0) return;
  std::uint64_t data1, data2;
  PackPawnEntry(entry, data1, data2);
  PawnHashSlot& slot = PawnHashSlotOf(entry.key);
  // Other threads may read between these three stores; the mix then fails the test in the probe.
  slot.check.store(entry.key ^ data1 ^ data2, std::memory_order_relaxed);
  slot.data1.store(data1, std::memory_order_relaxed);
  slot.data2.store(data2, std::memory_order_relaxed);
}

namespace {

// Holds the value in a byte: -3 becomes 0 and 300 becomes 255, where a plain cast would wrap 300
// to 44.
inline std::uint8_t SaturatedByte(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Filled by ScoreSidePawns and weighed afterwards in ScorePawnStructure. An isolated pawn is never
// counted as mobile, and isolated_half_open is the part of isolated with no enemy pawn ahead.
struct SideCounts {
  int isolated = 0;
  int isolated_half_open = 0;
  int mobile = 0;
};

// The advance set of side S: squares its pawns stand on or can advance to safely.
template <int S>
Bitboard AdvanceSet(const BoardState& p, Bitboard all_pawns) {
  using SD = Side<S>;
  const Bitboard own = SD::Pawns(p), enemy = SD::EnemyPawns(p);
  Bitboard advance = 0;
  for (Bitboard pawns = own; pawns; pawns = WithoutFirst(pawns)) {
    int t = FirstSquare(pawns);
    // A pawn on its seventh rank adds nothing to the set.
    if (SD::RelativeRank(t) >= 6) continue;
    for (;;) {
      // The pawn's own square goes in first, before any test on the way forward.
      advance |= Bit(t);
      const int next = t + SD::up;
      if (all_pawns & Bit(next)) break;
      // The step is refused when more enemy pawns hit the next square than own pawns defend it;
      // equal numbers let it pass.
      if (PopCount(enemy & SD::PawnAttacks(next)) > PopCount(own & SD::DefenderSquares(next))) break;
      t = next;
      // The walk ends on reaching the seventh rank without adding it, so the sixth is the highest
      // rank in the set.
      if (SD::RelativeRank(t) > 5) break;
    }
  }
  return advance;
}

// Whether a pawn of side S on an adjacent file below square p can come up to support it.
template <int S>
bool CanBeSupportedFrom(const BoardState& p, Bitboard all_pawns, int square, int file) {
  using SD = Side<S>;
  // The file must be on the board; the caller tests for the edges.
  const Bitboard own = SD::Pawns(p), enemy = SD::EnemyPawns(p);
  const int rank = SD::RelativeRank(square);
  Bitboard candidates = 0;
  for (Bitboard b = own & FileMask(file); b; b = WithoutFirst(b)) {
    const int q = FirstSquare(b);
    if (SD::RelativeRank(q) < rank) candidates |= Bit(q);
  }
  if (!candidates) return false;
  // The nearest helper is tried and no other, as pawns behind it could not pass it.
  const int q = SD::MostAdvanced(candidates);
  for (int t = q;; t += SD::up) {
    // The helper's own square is exempt from the blockade test but not from the attack test below.
    if (t != q && (all_pawns & Bit(t))) return false;
    if (enemy & SD::PawnAttacks(t)) return false;  // unreachable or attacked on the way
    // One rank below the target is where the helper defends it. To support e5, a pawn on d2 must
    // find d2, d3 and d4 free of attack and d3 and d4 empty.
    if (SD::RelativeRank(t) >= rank - 1) break;
  }
  return true;
}

// The pawn terms of side S that are scored pawn by pawn, as a score good for S; fills the side's
// fact bytes of the entry.
template <int S>
int ScoreSidePawns(const BoardState& p, Bitboard all_pawns, Bitboard advance, PawnEntry& e, SideCounts& counts) {
  using SD = Side<S>;
  // Also clears files from open_files, so the entry must start with all eight bits set and both
  // sides must be scored before that field is complete.
  const Bitboard own = SD::Pawns(p), enemy = SD::EnemyPawns(p);
  const int* square_table = S ? pawn_square_white : pawn_square_black;
  std::uint8_t& passer_files = S ? e.white_passer_files : e.black_passer_files;
  std::uint8_t& candidate_files = S ? e.white_candidate_files : e.black_candidate_files;
  int score = 0;
  for (Bitboard pawns = own; pawns; pawns = WithoutFirst(pawns)) {
    const int sq = FirstSquare(pawns);
    const int file = FileOf(sq);
    const int rank = SD::RelativeRank(sq);
    const int ahead = sq + SD::up;
    score += square_table[sq];
    e.open_files &= static_cast<std::uint8_t>(~FileBit(file));

    // Isolated pawns are only counted here; their penalty comes later from the totals. The
    // mobility, weakness, doubled and duo terms belong to pawns with a neighbour.
    if (!(own & board::adjacent_files[sq])) {
      counts.isolated++;
      if (!(enemy & SD::Ahead(sq))) counts.isolated_half_open++;
    } else {
      // Mobility: can the pawn advance over its next squares without being stopped?
      bool mobile = true;
      const int limit = 3;
      for (int step = 0, t = sq; step < limit && SD::RelativeRank(t) < 7; step++, t += SD::up) {
        // Defenders come from the advance set, so a neighbour that could safely get there counts
        // as well as one already in place.
        const int defenders = PopCount(advance & SD::DefenderSquares(t));
        const int attackers = PopCount(enemy & SD::PawnAttacks(t));
        // Two attackers against no defender stop the pawn. One against none merely ends the walk
        // below, and the pawn still counts as mobile.
        if (attackers - defenders > 1) {
          mobile = false;
          break;
        }
        if (attackers > 0) break;
        if (all_pawns & Bit(t + SD::up)) {
          mobile = false;
          break;
        }
      }
      if (mobile) counts.mobile++;

      // Weak: no enemy pawn ahead, not defended enough, and no neighbour can come up.
      if (!(enemy & SD::Ahead(sq))) {
        // A pawn with more defenders than attackers is not weak and needs no further test.
        const int d1 = PopCount(own & SD::DefenderSquares(sq));
        const int a1 = PopCount(enemy & SD::PawnAttacks(sq));
        if (d1 <= a1) {
          const int d2 = PopCount(own & SD::DefenderSquares(ahead));
          const int a2 = PopCount(enemy & SD::PawnAttacks(ahead));
          // If the next square is not attacked, or is better defended than attacked, the pawn can
          // move on and is not weak.
          if (!(a2 == 0 || a2 < d2)) {
            // Two attackers and no defender give k = 3 and the two-blocker penalty. One attacker
            // gives 2 without a defender and 1 with one, both charged at the one-blocker rate.
            const int k = a2 - d2 + 1;
            const bool supported = (file > 0 && CanBeSupportedFrom<S>(p, all_pawns, sq, file - 1)) ||
                                   (file < 7 && CanBeSupportedFrom<S>(p, all_pawns, sq, file + 1));
            if (!supported) score -= k == 3 ? weak_pawn_two_blockers : weak_pawn_one_blocker;
          }
        }
      }

      // The charge is made at each such pawn, so two on one file pay entry 2 twice.
      const int on_file = PopCount(own & FileMask(file));
      if (on_file > 1) score -= doubled_pawn_penalty[on_file > 8 ? 8 : on_file];

      if (own & board::pawn_duo_mask[sq]) score += pawn_duo_bonus;
    }

    if (!(enemy & SD::PasserZone(sq))) {
      const int v = passed_pawn_bonus[rank];
      score += v;
      // With an own pawn behind it the passer keeps about half its bonus: 25 - 12 = 13.
      if (own & SD::Behind(sq)) score -= v >> 1;
      // Bit 1 marks a protected passer of White and bit 2 one of Black; the ending terms read them
      // that way.
      if (own & SD::Support(sq)) e.protected_passers |= S ? 1 : 2;
      passer_files |= static_cast<std::uint8_t>(FileBit(file));
    } else {
      // Candidate passer: nothing in front on its file, a neighbour to help, free to advance.
      if (!(enemy & FileMask(file)) && (own & board::adjacent_files[sq]) && !(enemy & SD::PawnAttacks(sq)) &&
          rank < 6) {
        // These starting values make the final test fail when the pawn is blocked at once and the
        // loop never runs.
        int attackers = 1, defenders = 0, t = sq;
        while (!(all_pawns & Bit(t + SD::up))) {
          defenders = PopCount(advance & SD::DefenderSquares(t));
          attackers = PopCount(enemy & SD::PawnAttacks(t));
          // The first attacked square decides: its own defenders must match the attackers.
          if (attackers > 0) break;
          t += SD::up;
          if (SD::RelativeRank(t) > 5) break;
        }
        // Besides holding its ground, the pawn must find no enemy pawn in the passer zone one step
        // further on.
        if (attackers <= defenders && !(enemy & SD::PasserZone(t + SD::up)))
          candidate_files |= static_cast<std::uint8_t>(FileBit(file));
      }
      // Majority on the wing: two of ours against at most two of theirs with open files beside.
      if (!(candidate_files & FileBit(file))) {
        // Looks toward the centre, so the third file stays on the board: file 3 reaches 6 and file
        // 4 reaches 1.
        const int dir = file < 4 ? 1 : -1;
        const int g1 = file + dir, g2 = file + 2 * dir, g3 = file + 3 * dir;
        // For an a pawn this needs own pawns on b and c, no enemy pawns on a, c or d, and at most
        // two on b.
        if ((own & FileMask(g1)) && (own & FileMask(g2)) && !(enemy & FileMask(file)) && !(enemy & FileMask(g2)) &&
            !(enemy & FileMask(g3)) && PopCount(enemy & FileMask(g1)) < 3)
          candidate_files |= static_cast<std::uint8_t>(FileBit(file));
      }
      // Hidden passer: a blocked pawn far up whose neighbour behind can break through.
      if ((rank == 5 || rank == 6) && (enemy & Bit(ahead)) && !(enemy & SD::PasserZone(ahead))) {
        // Take White pawns on a6 and b5 against a pawn on a7: with no enemy pawn ahead on the b
        // and c files, b5-b6 forces a way through.
        const int back = sq - SD::up;
        // The tests for files 6 and 7 here, and 1 and 0 below, keep the neighbouring squares from
        // wrapping round the board edge.
        const bool h_side = file < 7 && (own & Bit(back + 1)) && !(enemy & SD::Ahead(back + 1)) &&
                            (file == 6 || !(enemy & SD::Ahead(back + 2)));
        const bool a_side = file > 0 && (own & Bit(back - 1)) && !(enemy & SD::Ahead(back - 1)) &&
                            (file == 1 || !(enemy & SD::Ahead(back - 2)));
        // Paid once, even if a breakthrough exists on both sides.
        if (h_side || a_side) score += hidden_passer_bonus[rank];
      }
    }
  }
  return score;
}

// King-shield defects of one wing (files listed nearest the edge first).
void ScoreWingShield(const BoardState& p, const int files[3], const int shield_rank_white[2],
                     const Bitboard white_pair_a, const Bitboard white_pair_b, const Bitboard black_pair_a,
                     const Bitboard black_pair_b, const int bonus_file, std::uint8_t& white_defects,
                     std::uint8_t& black_defects) {
  const Bitboard wp = p.w_pawn, bp = p.b_pawn;
  int open = 0, white_half = 0, black_half = 0, white_shield = 0, black_shield = 0;
  for (int i = 0; i < 3; i++) {
    const int file = files[i];
    const Bitboard file_set = FileMask(file);
    // A file without pawns is a defect for both kings, and it counts even when it is the third
    // file.
    if (!((wp | bp) & file_set)) {
      open++;
      continue;
    }
    bool white_counts = true, black_counts = true;
    // The file nearest the centre counts only if the other two already show a fault, so the order
    // of files matters. With g2 and h2 in place and Black's pawns on those files too, a missing f
    // pawn costs White nothing.
    if (i == 2) {
      white_counts = white_half + white_shield + black_half + open != 0;
      black_counts = white_half + black_shield + black_half + open != 0;
    }
    if (white_counts) {
      if (!(wp & file_set)) {
        white_half++;
      } else if (!(wp & Bit(shield_rank_white[0] * 8 + file))) {
        // One step up costs 1 and anything further 2, with one more on the bonus file. A White
        // pawn on g3 costs 2 and one on g4 costs 3.
        white_shield += (wp & Bit(shield_rank_white[1] * 8 + file)) ? 1 : 2;
        if (file == bonus_file) white_shield++;
      }
    }
    if (black_counts) {
      if (!(bp & file_set)) {
        black_half++;
      } else if (!(bp & Bit((7 - shield_rank_white[0]) * 8 + file))) {
        // Black's shield ranks are White's mirrored: 7 - 1 = 6 and 7 - 2 = 5.
        black_shield += (bp & Bit((7 - shield_rank_white[1]) * 8 + file)) ? 1 : 2;
        if (file == bonus_file) black_shield++;
      }
    }
  }
  // Two pawns side by side on the third rank still cover each other, so one defect is taken back.
  // Both must be present, hence the comparison with the whole mask.
  if (white_shield >= 1 && ((wp & white_pair_a) == white_pair_a || (wp & white_pair_b) == white_pair_b))
    white_shield--;
  if (black_shield >= 1 && ((bp & black_pair_a) == black_pair_a || (bp & black_pair_b) == black_pair_b))
    black_shield--;
  auto half = [](int n) { return half_open_file_defects[Clamp(n, 0, 3)]; };
  auto opened = [](int n) { return open_file_defects[Clamp(n, 0, 3)]; };
  // A file half open for the other side counts at half weight, since it still exposes this king a
  // little. Adding the shield can pass a byte, which is why the sum is saturated.
  white_defects = SaturatedByte(half(white_half) + (half(black_half) >> 1) + opened(open) + white_shield);
  black_defects = SaturatedByte(half(black_half) + (half(white_half) >> 1) + opened(open) + black_shield);
}

}  // namespace

// Leaves its result in block->pawn_entry_cache as well as returning the score. King safety,
// development and the passer terms read that entry, so this call has to come before theirs.
int ScorePawnStructure(SearchBlock* block) {
  const BoardState& p = block->position;
  PawnEntry& e = block->pawn_entry_cache;
  const std::uint64_t key = p.pawn_hash_key;
  // A stored score includes terms that depend on wtm_at_root, asymmetry_enabled and
  // opponent_is_computer. Entries made under other values would be returned unchanged, so changing
  // those settings calls for ClearPawnHashTable.
  if (ProbePawnHash(key, e)) return e.score;

  // After a miss the entry still holds the previous structure, and the code below only sets bits,
  // so it has to start empty.
  e = PawnEntry{};
  e.key = key;
  // All files start open, and every pawn scored below clears its own.
  e.open_files = 0xff;
  const Bitboard all_pawns = p.w_pawn | p.b_pawn;
  int s = 0;

  if (asymmetry_enabled) {
    if (wtm_at_root == board::WHITE && p.white_pawns == 8) s -= eight_pawns_penalty;
    if (wtm_at_root == board::BLACK && p.black_pawns == 8) s += eight_pawns_penalty;
  }

  for (Bitboard b = p.w_pawn; b; b = WithoutFirst(b)) e.white_pawn_files |= static_cast<std::uint8_t>(FileBit(FileOf(FirstSquare(b))));
  for (Bitboard b = p.b_pawn; b; b = WithoutFirst(b)) e.black_pawn_files |= static_cast<std::uint8_t>(FileBit(FileOf(FirstSquare(b))));
  // Both sets must exist before the per-pawn scoring, which counts defenders from them.
  const Bitboard white_advance = AdvanceSet<board::WHITE>(p, all_pawns);
  const Bitboard black_advance = AdvanceSet<board::BLACK>(p, all_pawns);

  SideCounts white_counts, black_counts;
  s += ScoreSidePawns<board::WHITE>(p, all_pawns, white_advance, e, white_counts);
  s -= ScoreSidePawns<board::BLACK>(p, all_pawns, black_advance, e, black_counts);

  // The penalties for Black's isolated pawns raise the score and those for White's lower it. A
  // half-open isolated pawn is charged in both tables.
  s += isolated_open_file_penalty[Clamp(black_counts.isolated_half_open, 0, 8)] -
       isolated_open_file_penalty[Clamp(white_counts.isolated_half_open, 0, 8)] -
       isolated_pawn_penalty[Clamp(white_counts.isolated, 0, 8)] +
       isolated_pawn_penalty[Clamp(black_counts.isolated, 0, 8)];

  // Blocked play matters only while both sides have at least five pawns. With one mobile pawn the
  // factor is 3 - 1 = 2, and the division comes last to lose less in rounding.
  if (p.white_pawns > 4 && p.black_pawns > 4) {
    if (white_counts.mobile < 3 && white_counts.isolated < 2)
      s -= (3 - white_counts.mobile) * blocked_pawn_scale * center_pawn_blocked / 100;
    if (black_counts.mobile < 3 && black_counts.isolated < 2)
      s += (3 - black_counts.mobile) * blocked_pawn_scale * center_pawn_blocked / 100;
  }

  if (asymmetry_enabled && !opponent_is_computer) {
    int rams = 0;
    for (Bitboard b = p.w_pawn; b; b = WithoutFirst(b)) {
      const int sq = FirstSquare(b);
      // A ram is two pawns facing each other head on, so counting from White's side finds each
      // pair once.
      if (sq < 56 && (p.b_pawn & Bit(sq + 8))) rams++;
    }
    rams = Clamp(rams, 0, 8);
    if (wtm_at_root == board::WHITE && p.white_pawns > 5) s -= pawn_ram_scaled[rams];
    if (wtm_at_root == board::BLACK && p.black_pawns > 5) s += pawn_ram_scaled[rams];
  }

  // The order runs from the edge inward, as the third-file rule in ScoreWingShield requires.
  static constexpr int kside_files[3] = {7, 6, 5};
  static constexpr int qside_files[3] = {0, 1, 2};
  static constexpr int shield_ranks[2] = {1, 2};  // ranks 2 and 3 for White
  ScoreWingShield(p, kside_files, shield_ranks, Bit(board::F3) | Bit(board::G3), Bit(board::G3) | Bit(board::H3),
                  Bit(board::F6) | Bit(board::G6), Bit(board::G6) | Bit(board::H6), 6, e.white_kside_defects,
                  e.black_kside_defects);
  ScoreWingShield(p, qside_files, shield_ranks, Bit(board::A3) | Bit(board::B3), Bit(board::B3) | Bit(board::C3),
                  Bit(board::A6) | Bit(board::B6), Bit(board::B6) | Bit(board::C6), 1, e.white_qside_defects,
                  e.black_qside_defects);

  // Outside passers: only with pawns on both wings.
  int w = 0, b = 0;
  // The masks split the files into e to h (0xf0) and a to d (0x0f); a side needs pawns in both
  // halves to qualify.
  if ((e.white_pawn_files & 0xf0) && (e.white_pawn_files & 0x0f))
    w = board::passer_two_files_outside[e.white_passer_files][e.black_pawn_files] |
        board::passer_not_inside[e.white_candidate_files][e.black_pawn_files];
  if ((e.black_pawn_files & 0xf0) && (e.black_pawn_files & 0x0f))
    b = board::passer_two_files_outside[e.black_passer_files][e.white_pawn_files] |
        board::passer_not_inside[e.black_candidate_files][e.white_pawn_files];
  // Recorded only when one side alone has an outside passer. A table value of 2 or more sets the
  // strong bit, 2 for White or 8 for Black; a value of 1 sets the weak bit, 1 or 4.
  if (w == 0 && b > 0)
    e.outside_passers = b >= 2 ? 8 : p.black_pawns > 1 ? 4 : 0;
  else if (b == 0 && w > 0)
    e.outside_passers = w >= 2 ? 2 : p.white_pawns > 1 ? 1 : 0;

  // The wider type keeps the product from overflowing: a scale of 50 turns 150 into 75. The limits
  // below match the 16 bits PackPawnEntry keeps.
  const long long scaled = static_cast<long long>(pawn_scale) * s / 100;
  e.score = static_cast<std::int16_t>(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled);
  // Stored last, because a later hit returns the entry as it stands with nothing recomputed.
  StorePawnHash(e);
  return e.score;
}

}  // namespace eval
