// Game-record commands: the PGN save of the game and its tags, the tag settings, the wild set-up,
// the two board mirrors, and the requests that reach the book and the position learning.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "console/pgn.h"
#include "search/search.h"

namespace console {

void (*store_learned_position)(int previous_score, SearchBlock* block, int score) = nullptr;
int* book_statistics_flag = nullptr;

namespace {

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%4d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

void AddTag(std::string& out, const char* name, const std::string& value) {
  out += '[';
  out += name;
  out += " \"";
  out += EscapePgnTagValue(value);
  out += "\"]\n";
}

// The nine tag lines of a saved game; the date is today's.
std::string TagLines() {
  std::string out;
  AddTag(out, "Event", pgn_event);
  AddTag(out, "Site", pgn_site);
  AddTag(out, "Date", TodayText());
  AddTag(out, "Round", pgn_round);
  AddTag(out, "White", pgn_white);
  AddTag(out, "WhiteElo", pgn_white_elo);
  AddTag(out, "Black", pgn_black);
  AddTag(out, "BlackElo", pgn_black_elo);
  AddTag(out, "Result", pgn_result);
  return out;
}

// The stored start position as a complete FEN record. The stored text leaves out what the engine
// does not keep (an empty castling field, the en-passant field, the two counters); PGN readers
// need all six fields.
std::string FullFen(const std::string& stored) {
  std::vector<std::string> words;
  SplitCommandLine(" ;", words, stored);
  auto field = [&](std::size_t i) { return i < words.size() && !words[i].empty() ? words[i] : std::string("-"); };
  return field(0) + " " + (words.size() > 1 ? words[1] : std::string("w")) + " " + field(2) + " " + field(3) + " 0 1";
}

std::string GameText() {
  std::string out = TagLines();
  const int last = 2 * eval::move_number - board::wtm - 2;
  const bool black_started = (eval::move_number > 1 || !board::wtm) && ReadHistoryRecord(0) == "pass";
  if (!board::initial_position_text.empty()) {
    AddTag(out, "FEN", FullFen(board::initial_position_text));
    out += "[SetUp \"1\"]\n";
  } else if (black_started) {
    out += "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n[SetUp \"1\"]\n";
  }
  out += "\n";
  std::string line = black_started ? "1... " : "";
  for (int i = black_started ? 1 : 0; i <= last; ++i) {
    const std::string move = ReadHistoryRecord(i);
    // Without its record the rest of the game cannot be written as moves.
    if (move.empty()) break;
    if (i % 2 == 0) line += std::to_string(i / 2 + 1) + ". ";
    line += move + " ";
    if (line.size() >= 60) {
      out += line + "\n";
      line.clear();
    }
  }
  out += line;
  out += pgn_result + "\n";
  return out;
}

}  // namespace

namespace commands {

int SaveGame(SearchBlock*) {
  // The file name keeps its slashes.
  command_word_count = SplitCommandLine(" \t=", command_words, input_line);
  std::FILE* out = stdout;
  if (command_word_count > 1) {
    out = std::fopen(Word(1).c_str(), "w");
    if (!out) {
      std::printf("unable to open %s for write.\n", Word(1).c_str());
      return 1;
    }
  }
  const std::string text = GameText();
  std::fputs(text.c_str(), out);
  if (out != stdout && !CloseWrittenFile(out, Word(1))) return 1;
  std::printf("PGN save complete.\n");
  std::fflush(stdout);
  return 1;
}

int Tags(SearchBlock*) {
  std::fputs(TagLines().c_str(), stdout);
  std::fflush(stdout);
  return 1;
}

int Pgn(SearchBlock*) {
  if (command_word_count < 3) {
    std::printf("usage:  pgn <tag> <value>\n");
    return 1;
  }
  const std::string& tag = Word(1);
  std::string words;
  for (int i = 2; i < command_word_count; ++i) words += Word(i) + " ";
  if (tag == "Event") StorePgnTag(pgn_event, words, PGN_TAG_SIZE);
  else if (tag == "Site") StorePgnTag(pgn_site, words, PGN_TAG_SIZE);
  else if (tag == "White") StorePgnTag(pgn_white, words, PGN_NAME_SIZE);
  else if (tag == "Black") StorePgnTag(pgn_black, words, PGN_NAME_SIZE);
  else if (tag == "Round") StorePgnTag(pgn_round, Word(2), PGN_TAG_SIZE);
  else if (tag == "WhiteElo") StorePgnTag(pgn_white_elo, Word(2), PGN_TAG_SIZE);
  else if (tag == "BlackElo") StorePgnTag(pgn_black_elo, Word(2), PGN_TAG_SIZE);
  return 1;
}

int Wild(SearchBlock* block) {
  if (command_word_count < 2) {
    std::printf("usage:  wild <value>\n");
    return 1;
  }
  long long variant = 0;
  if (ParseWholeNumber(Word(1), 7, 7, &variant) != NUMBER_OK) {
    std::printf("sorry, only wild7 implemented at present\n");
    return 1;
  }
  return RunCommandText(block, "setboard 4k3/5ppp/8/8/8/8/PPP5/3K4 w");
}

namespace {

// Rebuilds the game position from a mirrored board. A mirror that leaves the side not to move in
// check is no position the search can work on: the previous one is put back.
void InstallMirroredBoard(SearchBlock* block, const std::int8_t (&board)[64], const board::PlyState& state) {
  const board::BoardState previous_position = block->position;
  const board::PlyState previous_state = block->ply_state[0];
  for (int square = 0; square < 64; ++square) block->position.board[square] = board[square];
  block->ply_state[0] = state;
  board::DeriveBitboardsFromBoard(block->ply_state[0]);
  const board::BoardState& p = block->position;
  const int side = board::wtm ? board::WHITE : board::BLACK;
  if (board::IsSquareAttacked(block, side == board::WHITE ? p.black_king : p.white_king, side)) {
    PrintFiltered(0xfff, "ERROR side not on move is in check!\n");
    block->position = previous_position;
    block->ply_state[0] = previous_state;
  }
}

// Castling rights whose king and rook no longer stand at home would let the move generator castle
// a king that is not there.
void DropCastlingThatDoesNotFit(const std::int8_t (&board)[64], board::PlyState& state) {
  if (board[board::E1] != board::KING) state.castle_white = 0;
  if (board[board::A1] != board::ROOK) state.castle_white &= ~2;
  if (board[board::H1] != board::ROOK) state.castle_white &= ~1;
  if (board[board::E8] != -board::KING) state.castle_black = 0;
  if (board[board::A8] != -board::ROOK) state.castle_black &= ~2;
  if (board[board::H8] != -board::ROOK) state.castle_black &= ~1;
}

}  // namespace

int Flip(SearchBlock* block) {
  if (Busy()) return 2;
  std::int8_t mirrored[64];
  for (int square = 0; square < 64; ++square)
    mirrored[board::MakeSquare(board::FileOf(square), 7 - board::RankOf(square))] =
        static_cast<std::int8_t>(-block->position.board[square]);
  board::PlyState state = block->ply_state[0];
  std::swap(state.castle_white, state.castle_black);
  // With the colours exchanged and the same side to move, the double step that made the square
  // was the side to move's own: nothing can be taken en passant.
  state.ep_square = 0;
  InstallMirroredBoard(block, mirrored, state);
  return 1;
}

int Flop(SearchBlock* block) {
  if (Busy()) return 2;
  std::int8_t mirrored[64];
  for (int square = 0; square < 64; ++square)
    mirrored[board::MakeSquare(7 - board::FileOf(square), board::RankOf(square))] = block->position.board[square];
  board::PlyState state = block->ply_state[0];
  if (state.ep_square)
    state.ep_square =
        static_cast<std::uint8_t>(board::MakeSquare(7 - board::FileOf(state.ep_square), board::RankOf(state.ep_square)));
  DropCastlingThatDoesNotFit(mirrored, state);
  InstallMirroredBoard(block, mirrored, state);
  return 1;
}

int Show(SearchBlock*) {
  if (command_word_count < 2) {
    std::printf("usage:  show book\n");
    return 1;
  }
  if (!CommandWordMatches("book", Word(1).c_str())) return 1;
  if (!book_statistics_flag) {
    std::printf("ERROR.  the opening book is not available in this version\n");
    std::fflush(stdout);
    return 1;
  }
  *book_statistics_flag = !*book_statistics_flag;
  PrintFiltered(0x80, *book_statistics_flag ? "show book statistics\n" : "don't show book statistics\n");
  return 1;
}

int Store(SearchBlock* block) {
  if (Busy()) return 2;
  if (command_word_count < 2) {
    std::printf("usage:  store <value>\n");
    return 1;
  }
  // The range applies to the whole centipawns kept, so 320.005 is the accepted 32000.
  double pawns = 0;
  const NumberStatus status = ParseDecimalNumber(Word(1), -1e9, 1e9, &pawns);
  if (status == NUMBER_NOT_A_NUMBER) {
    PrintFiltered(0xfff, "ERROR.  store: \"%s\" is not a number; nothing changed.\n", Word(1).c_str());
    return 1;
  }
  const double centipawns = std::trunc(pawns * 100.0);
  if (status != NUMBER_OK || !(centipawns >= -32000.0 && centipawns <= 32000.0)) {
    PrintFiltered(0xfff, "ERROR.  -32 <= score <= 32 is an acceptable value\n");
    return 1;
  }
  if (!store_learned_position) {
    std::printf("ERROR.  position learning is not available in this version\n");
    std::fflush(stdout);
    return 1;
  }
  const int value = static_cast<int>(centipawns);
  learning_flags |= 2;
  const int saved_moves_since_book = search::moves_since_book;
  const Move saved_move = block->pv[0].moves[1];
  const std::uint8_t saved_iteration = block->pv[0].path_iteration;
  search::moves_since_book = 0;
  block->pv[0].moves[1] = 0;
  block->pv[0].path_iteration = 55;  // the stored draft: 55 plies
  store_learned_position(value + 100 > 0 ? value + 100 : 0, block, value);
  search::moves_since_book = saved_moves_since_book;
  block->pv[0].moves[1] = saved_move;
  block->pv[0].path_iteration = saved_iteration;
  return 1;
}

}  // namespace commands
}  // namespace console
