// Position learning: positions where the engine's score fell shortly after the book go into the ring
// file position.bin (a header of count and last slot, then 16-byte records) and the text file
// position.lrn, and come back into the transposition table before later searches.
//
// A record is always written before the header that counts it, so a crash between the two leaves a
// header that still describes only complete records; a header that claims more than the file holds
// (a cut file, a foreign file) is clamped to the records really there.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "book/learn.h"
#include "game/game.h"
#include "output/output.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/trans.h"

namespace book {

// Carries bad surprises over from one run of the program to the next. OpenLearningFiles opens the
// shared streams and installs the seeding hook. StoreLearnedPosition then packs score, move and
// draft into one table word, which goes to the binary file through AppendLearnedPosition and in
// readable form through WriteLearnedPositionEntry. SeedHashFromLearnedPositions puts the packed
// words straight back into the table. Storing and seeding both test the LEARN_POSITION flag and
// their streams first, so they do nothing once CloseLearningFiles has run.
std::FILE* book_learn_file = nullptr;
std::FILE* position_bin_file = nullptr;
std::FILE* position_learn_file = nullptr;
int learning_trigger = -200;
// Smallest drop that counts. With 33, a fall from 20 to -13 is stored (20 is not below -13 + 33),
// a fall from 20 to -12 is not.
int learning_cutoff = 33;

namespace {

void PutLe32(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutLe64(unsigned char* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
std::uint32_t GetLe32(const unsigned char* in) {
  std::uint32_t value = 0;
  // Starts at the highest byte so that each shift makes room for the next lower one: the bytes 1,
  // 2, 0, 0 give 2 * 256 + 1 = 513 on a host of either byte order.
  for (int i = 3; i >= 0; --i) value = value << 8 | in[i];
  return value;
}
std::uint64_t GetLe64(const unsigned char* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
  return value;
}

}  // namespace

std::string BookFolderFile(const char* name) { return std::string(game::book_path) + "/" + name; }

// Wipes a file that already has this name. The caller owns the returned stream; null means that
// the file or its header could not be written.
std::FILE* CreatePositionBin(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "wb+");
  if (!file) return nullptr;
  unsigned char header[LEARNED_HEADER_BYTES];
  PutLe32(header, 0);
  // -1 is the slot before the first, so the first append lands in slot 0. It is stored as
  // 0xFFFFFFFF and becomes -1 again through the signed cast in ReadLearnedHeader.
  PutLe32(header + 4, static_cast<std::uint32_t>(-1));
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fflush(file) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

namespace {

void DisablePositionLearning() {
  output::PrintFiltered(0x80, "unable to open position learning file [%s/position.bin].\n", game::book_path);
  output::PrintFiltered(0x80, "learning disabled.\n");
  learning_flags &= ~LEARN_POSITION;
}

char PieceLetter(int code) {
  static const char letters[] = " PNK BRQ";
  const int magnitude = code < 0 ? -code : code;
  // Codes run from 1 to 7 with a gap at 4, and the sign selects the case: 2 gives N, -2 gives n.
  if (magnitude < 1 || magnitude > 7 || magnitude == 4) return '?';
  const char letter = letters[magnitude];
  return code < 0 ? static_cast<char>(letter - 'A' + 'a') : letter;
}

// position.lrn: appended; a new file starts with its kind word.
std::FILE* OpenPositionLearnText(const std::string& name) {
  // Asked before fopen, because append mode creates a missing file and the kind word would then
  // never be written.
  const bool existed = platform::FileExists(name);
  std::FILE* file = std::fopen(name.c_str(), "ab");
  if (file && !existed) {
    std::fputs("position\n", file);
    std::fflush(file);
  }
  return file;
}

}  // namespace

void WriteLearnTags(std::FILE* file) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::fprintf(file, "[White \"%s\"]\n", game::pgn_white.c_str());
  std::fprintf(file, "[Black \"%s\"]\n", game::pgn_black.c_str());
  std::fprintf(file, "[Date \"%4d.%02d.%02d\"]\n", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void OpenLearningFiles() {
  const std::string book_lrn = BookFolderFile("book.lrn");
  book_learn_file = std::fopen(book_lrn.c_str(), "ab");
  if (!book_learn_file) {
    output::PrintFiltered(0x80, "unable to open book learning file [%s/book.lrn].\n", game::book_path);
    output::PrintFiltered(0x80, "learning disabled.\n");
    learning_flags &= ~(LEARN_BOOK | LEARN_RESULT);
  }
  if (learning_flags & LEARN_POSITION) {
    const std::string bin = BookFolderFile("position.bin");
    position_bin_file = std::fopen(bin.c_str(), "rb+");
    // A file too short for its header holds no record: it is made anew.
    if (position_bin_file && platform::FileSize(position_bin_file) < LEARNED_HEADER_BYTES) {
      std::fclose(position_bin_file);
      position_bin_file = nullptr;
    }
    if (!position_bin_file) position_bin_file = CreatePositionBin(bin);
    if (!position_bin_file) {
      DisablePositionLearning();
    } else {
      position_learn_file = OpenPositionLearnText(BookFolderFile("position.lrn"));
      if (!position_learn_file) DisablePositionLearning();
    }
  }
  // Installed even when position learning is off, since the function checks flag, stream and table
  // itself on each call.
  eval::seed_learned_positions_hook = &SeedHashFromLearnedPositions;
}

void CloseLearningFiles() {
  for (std::FILE** stream : {&book_learn_file, &position_bin_file, &position_learn_file}) {
    if (*stream) std::fclose(*stream);
    *stream = nullptr;
  }
}

// On failure the result is 0 with count 0 and last_index -1. A successful read leaves the stream
// behind the header, so callers seek before they touch records.
int ReadLearnedHeader(std::FILE* file, int& count, int& last_index) {
  count = 0;
  last_index = -1;
  if (!file) return 0;
  const std::int64_t size = platform::FileSize(file);
  unsigned char header[LEARNED_HEADER_BYTES];
  if (size < LEARNED_HEADER_BYTES || !platform::SeekFile(file, 0) || std::fread(header, 1, sizeof header, file) != sizeof header)
    return 0;
  // Integer division drops an incomplete record at the end of the file.
  std::int64_t records = (size - LEARNED_HEADER_BYTES) / LEARNED_RECORD_BYTES;
  if (records > LEARNED_POSITION_SLOTS) records = LEARNED_POSITION_SLOTS;
  const std::int64_t stored_count = static_cast<std::int32_t>(GetLe32(header));
  const std::int64_t stored_last = static_cast<std::int32_t>(GetLe32(header + 4));
  // If the header claims 10 records with newest slot 9 but the file holds 7, count becomes 7 and,
  // as 9 is out of range, last_index becomes 6.
  count = static_cast<int>(stored_count < 0 ? 0 : stored_count > records ? records : stored_count);
  // The newest record must be one the file holds; otherwise the ring goes on after the counted ones.
  last_index = stored_last >= -1 && stored_last < records ? static_cast<int>(stored_last) : count - 1;
  return 1;
}

int AppendLearnedPosition(std::FILE* file, const LearnedPosition& record) {
  int count = 0, last = -1;
  if (!ReadLearnedHeader(file, count, last)) return 0;
  // The slot after the newest, wrapping to 0 at the end. Once the ring is full, count stays at its
  // maximum and each append overwrites the oldest record.
  const int index = last + 1 >= LEARNED_POSITION_SLOTS ? 0 : last + 1;
  if (count < LEARNED_POSITION_SLOTS) ++count;
  unsigned char bytes[LEARNED_RECORD_BYTES];
  PutLe64(bytes, record.data);
  PutLe64(bytes + 8, record.key);
  // The seek matters even at the right offset: C does not allow a write straight after a read on
  // an update stream, and ReadLearnedHeader has just read. The flush sends the record out before
  // the header is touched.
  if (!platform::SeekFile(file, LEARNED_HEADER_BYTES + LEARNED_RECORD_BYTES * index) ||
      std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes || std::fflush(file) != 0)
    return 0;
  unsigned char header[LEARNED_HEADER_BYTES];
  PutLe32(header, static_cast<std::uint32_t>(count));
  PutLe32(header + 4, static_cast<std::uint32_t>(index));
  if (!platform::SeekFile(file, 0) || std::fwrite(header, 1, sizeof header, file) != sizeof header ||
      std::fflush(file) != 0)
    return 0;
  return 1;
}

// Uses the table's own packing with the score marked exact, so seeding can store the word into an
// entry unchanged.
std::uint64_t LearnedPositionData(int score, Move move, int draft) {
  return search::MakeTransData(0, search::BOUND_EXACT, 0, move, draft, score);
}

std::string LearnedSetboardText(SearchBlock* block, int wtm) {
  std::string text = "setboard ";
  const board::BoardState& p = block->position;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = p.board[rank * 8 + file];
      if (code == 0) {
        ++empty;
        continue;
      }
      if (empty) text += static_cast<char>('0' + empty);
      empty = 0;
      text += PieceLetter(code);
    }
    text += '/';
  }
  text += wtm ? " w " : " b ";
  const board::PlyState& state = block->ply_state[0];
  const std::string castling = board::CastlingLetters(state);
  text += castling.empty() ? "-" : castling;
  // 0 can mean "none" because square 0 is a1, which is never an en passant target. Square 20 gives
  // file 4 and rank 2, written e3.
  if (state.ep_square) {
    text += ' ';
    text += static_cast<char>('a' + state.ep_square % 8);
    text += static_cast<char>('1' + state.ep_square / 8);
  }
  return text;
}

void WriteLearnedPositionEntry(std::FILE* file, SearchBlock* block, int wtm, int score, Move move, int draft) {
  if (!file) return;
  WriteLearnTags(file);
  std::fprintf(file, "%s\n{%d %d %d}\n", LearnedSetboardText(block, wtm).c_str(), score, static_cast<int>(move), draft);
  std::fflush(file);
}

void StoreLearnedPosition(int previous_score, SearchBlock* block, int score) {
  if (!(learning_flags & LEARN_POSITION) || !position_learn_file || !position_bin_file) return;
  if (previous_score < learning_trigger || previous_score < score + learning_cutoff) return;
  if (search::moves_since_book > 10) return;
  output::PrintFiltered(0x80, "learning position, wtm=%d  value=%d\n", board::wtm, score);
  const search::PvLine& line = block->pv[0];
  const Move move = line.moves[1];
  // Draft counts 60 units per iteration: iteration 12 is stored as 720.
  const int draft = 60 * line.path_iteration;
  const LearnedPosition record{LearnedPositionData(score, move, draft), search::TransKey(block, board::wtm)};
  AppendLearnedPosition(position_bin_file, record);
  WriteLearnedPositionEntry(position_learn_file, block, board::wtm, score, move, draft);
}

void SeedHashFromLearnedPositions() {
  if (!(learning_flags & LEARN_POSITION) || !position_bin_file || !search::trans_table) return;
  if (search::search_target_cs < 100 || search::moves_since_book >= 10) return;
  int count = 0, last = -1;
  if (!ReadLearnedHeader(position_bin_file, count, last) || count == 0) return;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * LEARNED_RECORD_BYTES);
  if (!platform::SeekFile(position_bin_file, LEARNED_HEADER_BYTES)) return;
  const std::size_t records = std::fread(bytes.data(), 1, bytes.size(), position_bin_file) / LEARNED_RECORD_BYTES;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint64_t data = GetLe64(&bytes[i * LEARNED_RECORD_BYTES]);
    const std::uint64_t key = GetLe64(&bytes[i * LEARNED_RECORD_BYTES + 8]);
    // The low 32 bits of the key, masked, pick the bucket, and its first entry is overwritten. If
    // two records share a bucket the higher slot wins, which is not necessarily the newer one
    // after the ring has wrapped.
    search::TransEntry& entry = search::trans_table[static_cast<std::uint32_t>(key) & search::trans_table_mask].entry[0];
    entry.data.store(data, std::memory_order_relaxed);
    // XORing check with data gives the key back only while both words belong together, so an entry
    // half overwritten by another thread does not match. That is why relaxed ordering is enough.
    entry.check.store(key ^ data, std::memory_order_relaxed);
  }
}

}  // namespace book
