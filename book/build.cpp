// Book building: every move of every game becomes a 10-byte sort record; full buffers are sorted and
// written as chunk files; a k-way merge groups equal keys, filters them and writes the bucketed book.
//
// The book being replaced is never touched until the new one is complete: the output is written to a
// temporary file beside it and renamed over it at the end. The chunk files live in a private folder
// of their own that is removed on every path, so nothing of the same name elsewhere is clobbered; what
// a killed build left is removed by the next one.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <queue>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "output/output.h"
#include "platform/platform.h"
#include "search/search.h"

namespace book {

namespace {

void EncodeSortRecord(const SortRecord& record, unsigned char* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(record.key >> (8 * i));
  out[8] = record.status;
  out[9] = record.weight;
}

SortRecord DecodeSortRecord(const unsigned char* in) {
  SortRecord record;
  record.key = 0;
  for (int i = 7; i >= 0; --i) record.key = (record.key << 8) | in[i];
  record.status = in[8];
  record.weight = in[9];
  return record;
}

bool CompareBookKeys(const SortRecord& a, const SortRecord& b) { return a.key < b.key; }

std::filesystem::path TemporaryFolder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  return base;
}

// The names of a build's temporary book file and chunk folder carry the builder's process number,
// so that a later build can tell what a killed one left from what a running one still uses.
std::string BuilderTag() { return std::to_string(platform::CurrentProcessId()) + "-"; }

bool IsMkstempSuffix(const std::string& text) {
  if (text.size() != 6) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// True when name is prefix + "<process number>-XXXXXX" of a process that no longer runs.
bool IsLeftoverName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 10 || !IsMkstempSuffix(rest.substr(dash + 1))) return false;
  long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  return pid != platform::CurrentProcessId() && !platform::ProcessIsRunning(pid);
}

// A plain file or folder, never a symbolic link (which is not followed either).
bool PlainEntry(const std::filesystem::path& path, bool directory) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error) return false;
  return directory ? status.type() == std::filesystem::file_type::directory
                   : status.type() == std::filesystem::file_type::regular;
}

// Removes what builds that were killed left behind: temporary book files beside final_name and
// chunk folders in the temporary folder. Only names of our own pattern, of builders that are gone;
// a chunk folder only when it holds nothing but chunk files; symbolic links are never followed or
// removed.
void RemoveLeftovers(const std::string& final_name) {
  const std::filesystem::path book_path(final_name);
  const std::filesystem::path book_folder = book_path.has_parent_path() ? book_path.parent_path() : ".";
  const std::string book_prefix = book_path.filename().string() + ".tmp-";
  std::error_code error;
  for (std::filesystem::directory_iterator it(book_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code removal;
    if (IsLeftoverName(name, book_prefix) && PlainEntry(it->path(), false)) std::filesystem::remove(it->path(), removal);
  }
  error.clear();
  for (std::filesystem::directory_iterator it(TemporaryFolder(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::string folder = it->path().string();
    if (!IsLeftoverName(name, "talvek-sort-") || !PlainEntry(it->path(), true)) continue;
    std::vector<std::string> chunks;
    bool only_chunks = true;
    std::error_code inner;
    for (std::filesystem::directory_iterator c(folder, inner), c_end; !inner && c != c_end; c.increment(inner)) {
      const std::string chunk = c->path().filename().string();
      const bool numbered = chunk.size() > 5 && chunk.compare(0, 5, "sort.") == 0 &&
                            std::all_of(chunk.begin() + 5, chunk.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
      if (!numbered || !PlainEntry(c->path(), false)) only_chunks = false;
      chunks.push_back(c->path().string());
    }
    if (inner || !only_chunks) continue;
    for (const std::string& chunk : chunks) std::filesystem::remove(chunk, inner);
    std::filesystem::remove(folder, inner);
  }
}

// The private folder of one build's chunk files; removed with everything in it when it goes.
struct ChunkFolder {
  std::string path;
  int count = 0;
  bool Create() {
    std::string pattern = (TemporaryFolder() / ("talvek-sort-" + BuilderTag() + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    path = name.data();
    return true;
  }
  std::string ChunkName(int n) const { return path + "/sort." + std::to_string(n); }
  ~ChunkFolder() {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

// The output while it is being written: a temporary file beside the final name, removed unless it
// was renamed into place.
struct TemporaryOutput {
  std::string temporary;
  std::FILE* file = nullptr;
  bool kept = false;
  bool Create(const std::string& final_name) {
    std::string pattern = final_name + ".tmp-" + BuilderTag() + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return false;
    // The book gets the permissions of any file the program creates, not the temporary's private ones.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    file = fdopen(descriptor, "wb+");
    if (!file) {
      close(descriptor);
      unlink(name.data());
      return false;
    }
    temporary = name.data();
    return true;
  }
  ~TemporaryOutput() {
    if (kept) return;
    if (file) std::fclose(file);
    if (!temporary.empty()) unlink(temporary.c_str());
  }
};

void ReportWriteFailure() { output::PrintFiltered(0xfff, "ERROR!  write failed, disk probably full.\n"); }

// Sorts the records and writes them as chunk n. false when the chunk could not be written whole.
bool FlushSortChunk(SortRecord* records, int count, int n, const ChunkFolder& folder) {
  std::sort(records, records + count, CompareBookKeys);
  std::FILE* chunk = std::fopen(folder.ChunkName(n).c_str(), "wb+");
  if (!chunk) {
    std::printf("ERROR.  unable to open sort output file\n");
    std::fflush(stdout);
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min(count, 65536)) * SORT_RECORD_BYTES);
  bool written = true;
  for (int start = 0; start < count && written; start += 65536) {
    const int n_now = std::min(65536, count - start);
    for (int i = 0; i < n_now; ++i) EncodeSortRecord(records[start + i], &bytes[static_cast<std::size_t>(i) * SORT_RECORD_BYTES]);
    written = std::fwrite(bytes.data(), SORT_RECORD_BYTES, n_now, chunk) == static_cast<std::size_t>(n_now);
  }
  if (std::fclose(chunk) != 0) written = false;
  if (!written) ReportWriteFailure();
  return written;
}

// The k-way merge of the chunk files. Next() hands out the records in key order (equal keys: the
// lowest chunk first) and says plainly when every chunk is used up; no key value stands for the end.
class ChunkMerge {
 public:
  bool Open(const ChunkFolder& folder, int count) {
    chunks_.resize(count);
    for (int n = 0; n < count; ++n) {
      Chunk& chunk = chunks_[n];
      chunk.file = std::fopen(folder.ChunkName(n + 1).c_str(), "rb");
      if (!chunk.file) {
        output::PrintFiltered(0xfff, "unable to open sort.%d file, may be too many files open.\n", n + 1);
        return false;
      }
      chunk.bytes.resize(static_cast<std::size_t>(MERGE_BUFFER_RECORDS) * SORT_RECORD_BYTES);
      if (Refill(chunk)) heap_.push({chunk.Head().key, n});
      if (chunk.failed) return false;
    }
    return true;
  }
  ~ChunkMerge() {
    for (Chunk& chunk : chunks_)
      if (chunk.file) std::fclose(chunk.file);
  }
  // false at the end of every chunk (or a read error, then failed() is true).
  bool Next(SortRecord& out) {
    if (heap_.empty()) return false;
    const int n = heap_.top().second;
    heap_.pop();
    Chunk& chunk = chunks_[n];
    out = chunk.Head();
    ++chunk.position;
    if (chunk.position < chunk.filled || Refill(chunk)) heap_.push({chunk.Head().key, n});
    if (chunk.failed) failed_ = true;
    return true;
  }
  bool failed() const { return failed_; }

 private:
  struct Chunk {
    std::FILE* file = nullptr;
    std::vector<unsigned char> bytes;
    int filled = 0, position = 0;
    bool failed = false;
    SortRecord Head() const { return DecodeSortRecord(&bytes[static_cast<std::size_t>(position) * SORT_RECORD_BYTES]); }
  };
  // Reads the chunk's next records; false when none is left.
  static bool Refill(Chunk& chunk) {
    const std::size_t got = std::fread(chunk.bytes.data(), SORT_RECORD_BYTES, MERGE_BUFFER_RECORDS, chunk.file);
    if (got == 0 && std::ferror(chunk.file)) chunk.failed = true;
    chunk.filled = static_cast<int>(got);
    chunk.position = 0;
    return got > 0;
  }
  struct Later {
    bool operator()(const std::pair<std::uint64_t, int>& a, const std::pair<std::uint64_t, int>& b) const {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    }
  };
  std::vector<Chunk> chunks_;
  std::priority_queue<std::pair<std::uint64_t, int>, std::vector<std::pair<std::uint64_t, int>>, Later> heap_;
  bool failed_ = false;
};

bool OnlyNumberCharacters(const std::string& token) {
  return !token.empty() && token.find_first_not_of("0123456789/-.*") == std::string::npos;
}

void PutWord(unsigned char* out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

// The book writer: buckets in ascending order, each an int32 count and its records, the offset table
// kept in memory and written at the end with the version word.
class BookWriter {
 public:
  explicit BookWriter(std::FILE* file) : file_(file), table_(BUCKET_COUNT, -1) {}
  bool Begin() { return fseeko(file_, BUCKET_TABLE_BYTES, SEEK_SET) == 0; }
  // A record of the merge arrived for bucket b: the bucket exists from now on, even when every group
  // of it is discarded.
  bool Touch(int bucket) {
    if (bucket == current_) return true;
    if (!FinishBucket()) return false;
    current_ = bucket;
    table_[bucket] = static_cast<std::int32_t>(offset_);
    return true;
  }
  void Add(const BookRecord& record) { records_.push_back(record); }
  bool FinishBucket() {
    if (current_ < 0) return true;
    const std::size_t n = records_.size();
    if (static_cast<int>(n) > longest_) longest_ = static_cast<int>(n);
    // The table's int32 offsets limit the file to 2 GB.
    if (offset_ + 4 + static_cast<long long>(n) * BOOK_RECORD_BYTES > 0x7FFFFFF0LL) return false;
    bytes_.resize(4 + n * BOOK_RECORD_BYTES);
    PutWord(bytes_.data(), static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) EncodeBookRecord(records_[i], &bytes_[4 + i * BOOK_RECORD_BYTES]);
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) return false;
    offset_ += static_cast<long long>(bytes_.size());
    records_.clear();
    current_ = -1;
    return true;
  }
  bool Finish() {
    if (!FinishBucket()) return false;
    unsigned char version[4];
    PutWord(version, static_cast<std::uint32_t>(BookVersionWord()));
    if (std::fwrite(version, 1, 4, file_) != 4) return false;
    std::vector<unsigned char> table(BUCKET_TABLE_BYTES);
    for (int b = 0; b < BUCKET_COUNT; ++b) PutWord(&table[4 * b], static_cast<std::uint32_t>(table_[b]));
    if (fseeko(file_, 0, SEEK_SET) != 0) return false;
    if (std::fwrite(table.data(), 1, table.size(), file_) != table.size()) return false;
    return std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  }
  int longest() const { return longest_; }

 private:
  std::FILE* file_;
  std::vector<std::int32_t> table_;
  std::vector<BookRecord> records_;
  std::vector<unsigned char> bytes_;
  long long offset_ = BUCKET_TABLE_BYTES;
  int current_ = -1;
  int longest_ = 0;
};

}  // namespace

int ScanMoveMarks(const char* text) {
  int marks = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '?') {
      if (p[1] == '?') {
        marks |= MARK_BLUNDER;
        ++p;
      } else {
        marks |= MARK_BAD;
      }
    } else if (*p == '!') {
      if (p[1] == '!') {
        marks |= MARK_BRILLIANT;
        ++p;
      } else {
        marks |= MARK_GOOD;
      }
    } else if (*p == '=') {
      marks |= MARK_EVEN;
    }
  }
  return marks;
}

int BuildBook(SearchBlock* block, PgnTokenSource& source, const BookBuildOptions& options, BookBuildStats* stats_out) {
  BookBuildStats stats;
  const bool verbose = options.verbose != 0;
  std::string name = options.output_name;
  if (name.find(".bin") == std::string::npos) name += ".bin";
  const bool start_book_mode = name.find("book.bin") == std::string::npos;
  const std::string final_name = options.output_folder.empty() ? name : options.output_folder + "/" + name;
  const int capacity = options.chunk_records > 0 ? options.chunk_records : SORT_BUFFER_RECORDS;

  RemoveLeftovers(final_name);
  TemporaryOutput output;
  if (!output.Create(final_name)) {
    output::PrintFiltered(0xfff, "ERROR.  unable to create book file %s\n", final_name.c_str());
    return 0;
  }
  ChunkFolder folder;
  if (!folder.Create()) {
    output::PrintFiltered(0xfff, "ERROR.  unable to create a folder for the sort files\n");
    return 0;
  }
  SortRecord* buffer = static_cast<SortRecord*>(std::malloc(sizeof(SortRecord) * static_cast<std::size_t>(capacity)));
  if (!buffer) {
    output::PrintFiltered(0xfff, "Unable to malloc() sort buffer, aborting\n");
    return 0;
  }
  struct BufferRelease {
    SortRecord*& buffer;
    ~BufferRelease() { std::free(buffer); }
  } release{buffer};

  if (verbose) {
    std::printf("parsing pgn move file (100k moves/dot)\n");
    std::fflush(stdout);
  }
  const std::int64_t cpu_start = search::ReadCentisecondClock(0);
  const std::int64_t wall_start = search::ReadCentisecondClock(1);

  int filled = 0;
  bool chunk_since_mark = false;
  bool failed = false;
  long long discarded_max_ply = 0;
  int result = 3;
  bool in_tags = false, in_game = false, awaiting_first_game = true, skipping_after_error = false;
  int side = board::WHITE, game_plies = 0, move_number = 1;
  int mode = 0;
  std::string token;
  int play_count = 0;

  for (;;) {
    const int kind = source.next(source.context, mode, token, &play_count);
    mode = 0;
    if (kind < 0) break;
    if (kind == 1) {
      if (token.find("Site") != std::string::npos) {
        ++stats.games;
        result = 3;
      } else if (token.find("esult") != std::string::npos) {
        if (token.find("1-0") != std::string::npos) result = 2;
        else if (token.find("0-1") != std::string::npos) result = 1;
        else if (token.find("1/2-1/2") != std::string::npos) result = 0;
        else if (token.find('*') != std::string::npos) result = 3;
      }
      in_tags = true;
      in_game = false;
      skipping_after_error = false;
      continue;
    }
    if (in_tags) {
      // The first main-line token after the tags starts a game.
      in_tags = false;
      in_game = true;
      awaiting_first_game = false;
      board::SetUpStartPosition(block->ply_state[2]);
      side = board::wtm;
      game_plies = 0;
      move_number = 1;
    }
    if (!in_game) continue;

    int marks = 0;
    const std::size_t mark_at = token.find_first_of("?!");
    if (mark_at != std::string::npos) {
      marks = ScanMoveMarks(token.c_str() + mark_at);
      token.resize(mark_at);
    }
    if (token.find_first_of("$*") != std::string::npos) continue;
    if (game_plies >= options.max_ply) {
      if (!OnlyNumberCharacters(token)) ++discarded_max_ply;
      continue;
    }
    const Move move = source.parse_move(source.context, block, token, 2, side);
    if (!move) {
      if (OnlyNumberCharacters(token)) continue;
      ++stats.errors;
      std::printf("ERROR!  move %d: %s is illegal (line %d)\n", move_number, token.c_str(),
                  source.line_number(source.context));
      output::PrintBoardDiagram(stdout, block->position);
      std::fflush(stdout);
      mode = -1;
      in_game = false;  // the rest of the game is skipped up to the next tag line
      skipping_after_error = true;
      continue;
    }
    ++game_plies;
    if (game_plies > stats.deepest_line) stats.deepest_line = game_plies;
    ++stats.parsed_moves;
    const std::uint64_t parent = block->position.hash_key;
    board::ApplyMove(move, block, 2, side);
    SortRecord& record = buffer[filled++];
    record.key = BookKey(parent, block->position.hash_key, board::book_side_keys[side ? 1 : 0]);
    int result_bit = 0;
    if (result == 0) result_bit = DRAWN;
    else if (result == 2) result_bit = WHITE_WON;
    else if (result == 1) result_bit = BLACK_WON;
    record.status = static_cast<std::uint8_t>(marks | result_bit);
    record.weight = static_cast<std::uint8_t>((side == board::WHITE ? 128 : 0) + play_count);
    // The position after the move is the game's from now on.
    board::PlyState& after = block->ply_state[3];
    if (after.castle_white < 0) after.castle_white = 0;
    if (after.castle_black < 0) after.castle_black = 0;
    block->ply_state[2] = after;
    if (filled == capacity) {
      if (!FlushSortChunk(buffer, filled, ++folder.count, folder)) {
        failed = true;
        break;
      }
      filled = 0;
      chunk_since_mark = true;
    }
    if (verbose && stats.parsed_moves % 100000 == 0) {
      std::printf("%s", chunk_since_mark ? "S" : ".");
      chunk_since_mark = false;
      if (stats.parsed_moves % 6000000 == 0) std::printf(" (%lldk)\n", stats.parsed_moves / 1000);
      std::fflush(stdout);
    }
    if (side == board::BLACK) ++move_number;
    side ^= 1;
  }
  if (!failed && (awaiting_first_game || skipping_after_error) && verbose) std::printf("end-of-file reached\n");
  if (!failed && filled > 0) {
    if (!FlushSortChunk(buffer, filled, ++folder.count, folder)) failed = true;
  }
  std::free(buffer);
  buffer = nullptr;
  if (verbose) {
    std::printf("S  <done>\n");
    std::fflush(stdout);
  }
  stats.chunks = folder.count;
  if (failed) {
    output::PrintFiltered(0xfff, "ERROR.  book not built, %s kept as it was\n", final_name.c_str());
    if (stats_out) *stats_out = stats;
    return 0;
  }
  // The parse and filter counts, then (for a book that is kept) what it holds.
  auto print_counts = [&] {
    output::PrintFiltered(0xfff, "\n\nparsed %lld moves (%d games).\n", stats.parsed_moves, stats.games);
    output::PrintFiltered(0xfff, "found %d errors during parsing.\n", stats.errors);
    output::PrintFiltered(0xfff, "discarded %lld moves (maxply=%d).\n", discarded_max_ply, options.max_ply);
    output::PrintFiltered(0xfff, "discarded %lld moves (minplayed=%d).\n", stats.discarded_min_play, options.min_play);
    output::PrintFiltered(0xfff, "discarded %lld moves (win/lose=%.1f%%).\n", stats.discarded_win_lose, options.win_lose * 100);
  };
  // A book is refused, and the old one kept, the same way whatever left it without a move to hold.
  auto refuse = [&](const char* reason) {
    if (platform::FileExists(final_name))
      output::PrintFiltered(0xfff, "ERROR.  %s, book not built, %s kept as it was\n", reason, final_name.c_str());
    else
      output::PrintFiltered(0xfff, "ERROR.  %s, book not built\n", reason);
    if (stats_out) *stats_out = stats;
    return 0;
  };
  // Games there were, but every one was refused at its first move: the file is no set of games from
  // the start (or from their own set-ups), and the book there is stays. A game refused later keeps
  // the moves read before it, as any move of a collection does.
  if (stats.parsed_moves == 0 && stats.errors > 0) {
    if (verbose) print_counts();
    return refuse("no move of any game could be read");
  }
  if (stats.parsed_moves == 0) {
    output::PrintFiltered(0xfff, "ERROR - empty input PGN file\n");
    if (stats_out) *stats_out = stats;
    return 0;
  }

  // The merge.
  if (verbose) {
    std::printf("merging sorted files (%d) (100k/dot)\n", folder.count);
    std::fflush(stdout);
  }
  ChunkMerge merge;
  BookWriter writer(output.file);
  bool ok = merge.Open(folder, folder.count) && writer.Begin();
  SortRecord next;
  bool have = ok && merge.Next(next);
  long long merged = have ? 1 : 0;
  while (ok && have) {
    const std::uint64_t key = next.key;
    int status = 0, weights = 0;
    std::uint64_t count = 0, wins = 0, losses = 0;
    if (!writer.Touch(BucketOfKey(key))) {
      ok = false;
      break;
    }
    do {
      status |= next.status;
      weights |= next.weight & 0x7F;
      ++count;
      const bool white_moved = (next.weight & 0x80) != 0;
      if (next.status & (white_moved ? WHITE_WON : BLACK_WON)) ++wins;
      if (next.status & (white_moved ? BLACK_WON : WHITE_WON)) ++losses;
      have = merge.Next(next);
      if (have) {
        ++merged;
        if (verbose && merged % 100000 == 0) {
          std::printf(".");
          if (merged % 6000000 == 0) std::printf(" (%lldk)\n", merged / 1000);
          std::fflush(stdout);
        }
      }
    } while (have && next.key == key);
    if (count < static_cast<std::uint64_t>(std::max(options.min_play, 0))) {
      ++stats.discarded_min_play;
    } else if (static_cast<double>(losses) * options.win_lose > static_cast<double>(wins)) {
      ++stats.discarded_win_lose;
    } else {
      BookRecord record{};
      record.key = key;
      SetRecordStatus(record, status);
      SetRecordPlayCount(record, start_book_mode ? static_cast<std::uint64_t>(weights) : count);
      record.learn = 0.0f;
      record.cap_score = NO_CAP_SCORE;
      writer.Add(record);
      ++stats.records_written;
    }
  }
  if (ok && merge.failed()) ok = false;
  if (ok) ok = writer.Finish();
  stats.longest_cluster = writer.longest();
  if (!ok) {
    ReportWriteFailure();
    output::PrintFiltered(0xfff, "ERROR.  book not built, %s kept as it was\n", final_name.c_str());
    if (stats_out) *stats_out = stats;
    return 0;
  }
  // Filters that leave nothing would replace a working book with an empty one.
  if (stats.records_written == 0) {
    if (verbose) print_counts();
    return refuse("no move passed the filters");
  }
  if (std::rename(output.temporary.c_str(), final_name.c_str()) != 0) {
    output::PrintFiltered(0xfff, "ERROR.  unable to replace %s, book not built\n", final_name.c_str());
    if (stats_out) *stats_out = stats;
    return 0;
  }
  // The finished file stays open read-write as the book.
  output.kept = true;
  CloseBookStream(book_file);
  book_file = output.file;

  if (verbose) {
    print_counts();
    output::PrintFiltered(0xfff, "book contains %lld unique positions.\n", stats.records_written);
    output::PrintFiltered(0xfff, "deepest book line was %d plies.\n", stats.deepest_line);
    output::PrintFiltered(0xfff, "longest cluster of moves was %d.\n", stats.longest_cluster);
    const std::int64_t cpu = search::ReadCentisecondClock(0) - cpu_start;
    const std::int64_t wall = search::ReadCentisecondClock(1) - wall_start;
    output::PrintFiltered(0xfff, "time used:  %s cpu  ", output::FormatTimeFixed(static_cast<std::uint32_t>(cpu)));
    output::PrintFiltered(0xfff, "  %s elapsed.\n", output::FormatTimeFixed(static_cast<std::uint32_t>(wall)));
  }
  if (stats_out) *stats_out = stats;
  return 1;
}

}  // namespace book
