// The annotator: "annotate", "annotateh" and "annotatet" read the games of a PGN file, search the
// chosen side's moves and write each game back with the better lines found, in the engine's own
// notation, as HTML or as LaTeX.
#include "console/annotate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "console/pgn.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"

namespace console {

namespace {

using search::PvLine;

struct Annotation {
  AnnotationFormat format = AnnotationFormat::kText;
  std::FILE* out = nullptr;  // opened once the first game's side is known
  std::string output_name;
  const char* line_break = "";
  std::string colour;  // the colour word as typed
  int first = 1, last = 999;
  int margin = 0;      // centipawns
  int time_cs = 0;
  int nmoves = 1;
  int kept_depth_limit = 0;
  int annotate_white = 0, annotate_black = 0;
};

struct SearchedLine {
  int score;
  PvLine line;
};

bool IsLatex(const Annotation& a) { return a.format == AnnotationFormat::kLatex; }
bool IsHtml(const Annotation& a) { return a.format == AnnotationFormat::kHtml; }

// Outside text (names, tags, moves) as the output format needs it written.
std::string Escaped(const Annotation& a, const std::string& text) {
  if (IsHtml(a)) return EscapeHtml(text);
  if (IsLatex(a)) return EscapeLatex(text);
  return text;
}

// The depth:score remark that opens a searched line, "{9:+0.98}" or "{suggested 9:+0.98}" (a comment
// in the text notation). In the typeset page the lines stand in chess notation, where ':', '-' and
// the piece letters are macros (':' prints as "..."), so the remark is set as plain text there.
std::string DepthScoreRemark(const Annotation& a, const char* label, int depth, const char* score) {
  char remark[96];
  std::snprintf(remark, sizeof remark, "{%s%d:%s}", label, depth, score);
  if (!IsLatex(a)) return remark;
  std::string plain = "\\nochess ";
  plain += EscapeLatex(remark);
  plain += "\\endnochess{}";
  return plain;
}

// A tag value between the quotes of a tag line: PGN's own escapes in the text notation, which is
// read back as PGN.
std::string TagText(const Annotation& a, const std::string& value) {
  if (IsHtml(a)) return EscapeHtml(value);
  return EscapePgnTagValue(value);
}

bool AnnotatesBoth(const std::string& colour) { return colour == "wb" || colour == "bw"; }
bool IsPlayerName(const std::string& colour) { return colour.size() > 2; }

// The sentence that says whose moves are annotated, without braces or line end.
std::string ColourSentence(const Annotation& a) {
  if (IsPlayerName(a.colour)) return "annotating for player " + Escaped(a, a.colour);
  if (AnnotatesBoth(a.colour)) return "annotating both black and white moves.";
  if (a.colour.find('b') != std::string::npos) return "annotating only black moves.";
  return "annotating only white moves.";
}

// The game's start position as FEN, for the set-up tags of a game that does not begin from the
// standard position: without them no reader of the output could replay its moves.
std::string StartPositionFen(SearchBlock* block, int wtm) {
  std::string fen = BoardPlacementText(block->position.board);
  const board::PlyState& state = block->ply_state[0];
  fen += wtm ? " w " : " b ";
  const std::string castling = board::CastlingLetters(state);
  fen += castling.empty() ? "-" : castling;
  fen.push_back(' ');
  if (state.ep_square) {
    fen.push_back(static_cast<char>('a' + board::FileOf(state.ep_square)));
    fen.push_back(static_cast<char>('1' + board::RankOf(state.ep_square)));
  } else {
    fen.push_back('-');
  }
  return fen + " " + std::to_string(state.fifty_count) + " 1";
}

void WriteHeader(const Annotation& a, SearchBlock* block) {
  std::FILE* out = a.out;
  const char* br = a.line_break;
  if (IsLatex(a)) {
    std::fprintf(out, "\\textbf{\\sc %s %s -- %s %s}%s\n", Escaped(a, pgn_white).c_str(), Escaped(a, pgn_white_elo).c_str(),
                 Escaped(a, pgn_black).c_str(), Escaped(a, pgn_black_elo).c_str(), br);
    std::fprintf(out, "{\\em %s, %s}%s\n", Escaped(a, pgn_site).c_str(), Escaped(a, pgn_date).c_str(), br);
    std::fprintf(out, "{\\small %s, Round: %s}%s\n", Escaped(a, pgn_event).c_str(), Escaped(a, pgn_round).c_str(), br);
    std::fprintf(out, "\\begin{mainline}{%s}{Talvek v%s}\n", Escaped(a, pgn_result).c_str(), version_text);
    return;
  }
  const struct {
    const char* name;
    const std::string& value;
  } tags[] = {{"Event", pgn_event},         {"Site", pgn_site},   {"Date", pgn_date},
              {"Round", pgn_round},         {"White", pgn_white}, {"WhiteElo", pgn_white_elo},
              {"Black", pgn_black},         {"BlackElo", pgn_black_elo}, {"Result", pgn_result}};
  for (const auto& tag : tags) std::fprintf(out, "[%s \"%s\"]%s\n", tag.name, TagText(a, tag.value).c_str(), br);
  if (!board::initial_position_text.empty()) {
    std::fprintf(out, "[SetUp \"1\"]%s\n", br);
    std::fprintf(out, "[FEN \"%s\"]%s\n", StartPositionFen(block, board::wtm).c_str(), br);
  }
  std::fprintf(out, "[Annotator \"Talvek v%s\"]%s\n", version_text, br);
  std::fprintf(out, "{%s}%s\n", ColourSentence(a).c_str(), br);
  std::fprintf(out, "{using a scoring margin of %s pawns.}%s\n", FormatScoreText(a.margin, 1), br);
  std::fprintf(out, "{search time limit is %s}%s\n%s\n", FormatTime(static_cast<std::uint32_t>(a.time_cs)), br, br);
}

void WriteGameEnd(const Annotation& a, SearchBlock* block) {
  std::FILE* out = a.out;
  const char* br = a.line_break;
  std::fprintf(out, "\n       %s %s\n", Escaped(a, pgn_result).c_str(), br);
  if (IsHtml(a)) std::fprintf(out, "%s\n", br);
  if (!IsLatex(a)) return;
  WriteTexDiagram(block, board::wtm, out);
  std::fprintf(out, "\\end{mainline}\n");
  std::fprintf(out, "\\begin{flushright}{\\small ");
  std::fprintf(out, "%s%s\n", ColourSentence(a).c_str(), br);
  std::fprintf(out, "using a scoring margin of %s pawns.%s\n", FormatScoreText(a.margin, 1), br);
  std::fprintf(out, "search time limit is %s%s\n", FormatTime(static_cast<std::uint32_t>(a.time_cs)), br);
  std::fprintf(out, " } \\end{flushright}");
}

// One searched line as a variation: its depth, score, moves and evaluation symbol.
void WriteVariation(const Annotation& a, SearchBlock* block, int wtm, const SearchedLine& searched) {
  PvLine line = searched.line;
  const std::string moves = Escaped(a, FormatVariationText(block, wtm, &line));
  const char* score = FormatScoreText(searched.score, wtm);
  const char* symbol = EvalSymbolText(searched.score, wtm, IsHtml(a), IsLatex(a));
  if (IsLatex(a)) {
    std::fprintf(a.out, "   \\begin{variation}%s", DepthScoreRemark(a, "", line.path_iteration, score).c_str());
    std::fprintf(a.out, " %s", moves.c_str());
    std::fprintf(a.out, " %s\n   \\end{variation}\n", symbol);
  } else {
    std::fprintf(a.out, "                (%s", DepthScoreRemark(a, "", line.path_iteration, score).c_str());
    std::fprintf(a.out, " %s", moves.c_str());
    std::fprintf(a.out, " %s)%s\n", symbol, a.line_break);
  }
}

// Searches the root list of the game position as it stands (keep_root_list 1) or the one move that
// search_only_move names (keep_root_list 0), from empty tables.
int SearchRoot(int wtm, int keep_root_list) {
  SearchBlock* block = search::block_table[0];
  block->ply_state[1] = block->ply_state[0];
  search::WipeHashTables();
  RefreshDisplayPosition();
  return search::DeepenSearch(wtm, 4, keep_root_list);
}

void RemoveRootMove(board::Move move) {
  int kept = 0;
  for (int i = 0; i < search::root_move_count; ++i)
    if (search::root_move_list[i].move != move) search::root_move_list[kept++] = search::root_move_list[i];
  search::root_move_count = kept;
}

// The state of the move being written: whether a comment has ended White's move line.
struct MoveLine {
  int white_line_ended = 0;
  int first_iteration = 0;  // iteration reached by the first search of this move (0: none made)
};

// The depth of the later searches of a move: that of the first one, or the user's limit when no
// first search gave one.
int FirstSearchDepth(const Annotation& a, const MoveLine& state) {
  return state.first_iteration > 0 ? state.first_iteration : a.kept_depth_limit;
}

void EndWhiteLine(const Annotation& a, int wtm, MoveLine& state) {
  if (!wtm || state.white_line_ended) return;
  std::fprintf(a.out, "%s\n", a.line_break);
  state.white_line_ended = 1;
}

// Searches the best moves of the position and, when the move played falls short of the best by
// more than the margin, writes the played line and the better ones.
void AnalyseMove(const Annotation& a, SearchBlock* block, board::Move played_move, int wtm, MoveLine& state) {
  if (a.nmoves == 0) return;
  search::is_thinking = 1;
  block->ply_state[1] = block->ply_state[0];
  search::PrepareRootMoves(wtm);
  search::fixed_search_time_cs = a.time_cs;
  search::depth_limit = a.kept_depth_limit;
  std::vector<SearchedLine> lines;
  SearchedLine played{};
  bool played_found = false;
  int first_score = 0;
  const int searches = a.nmoves < 0 ? -a.nmoves : a.nmoves;
  for (int i = 0; i < searches && search::root_move_count > 0; ++i) {
    PrintFiltered(0xfff, "\n              Searching all legal moves.");
    PrintFiltered(0xfff, "----------------------------------\n");
    if (i > 0) {
      search::fixed_search_time_cs = 3 * a.time_cs;
      search::depth_limit = FirstSearchDepth(a, state);
    }
    const int score = SearchRoot(wtm, 1);
    const SearchedLine searched{score, block->pv[0]};
    if (i == 0) {
      first_score = score;
      state.first_iteration = searched.line.path_iteration;
    }
    lines.push_back(searched);
    if (searched.line.pathl < 1) break;
    const board::Move best = searched.line.moves[1];
    if (best == played_move) {
      played = searched;
      played_found = true;
    }
    RemoveRootMove(best);
    if (a.nmoves > 0 && played_found && played.score + a.margin > score) break;
  }
  if (!played_found && !lines.empty()) {
    PrintFiltered(0xfff, "\n              Searching only the move played in game.");
    PrintFiltered(0xfff, "--------------------\n");
    search::root_move_list[0] = search::RootListEntry{0, played_move, 0};
    search::root_move_count = 1;
    search::search_only_move = static_cast<int>(played_move);
    search::fixed_search_time_cs = state.first_iteration == a.kept_depth_limit ? a.time_cs : 3 * a.time_cs;
    search::depth_limit = FirstSearchDepth(a, state);
    played.score = SearchRoot(wtm, 1);
    played.line = block->pv[0];
    played_found = true;
  }
  search::depth_limit = a.kept_depth_limit;
  search::fixed_search_time_cs = a.time_cs;
  search::search_only_move = 0;
  search::is_thinking = 0;

  if (!played_found || played.line.path_iteration <= 1 || played.line.pathl < 1 ||
      played.score + a.margin >= first_score)
    return;
  EndWhiteLine(a, wtm, state);
  if (IsHtml(a)) WriteHtmlDiagram(block, wtm, a.out);
  if (IsLatex(a)) WriteTexDiagram(block, wtm, a.out);
  WriteVariation(a, block, wtm, played);
  for (const SearchedLine& searched : lines)
    if (searched.line.pathl >= 1 && searched.line.moves[1] != played_move) WriteVariation(a, block, wtm, searched);
  if (IsHtml(a)) std::fprintf(a.out, "<br>\n");
}

// A move that an annotator of the input suggested: searched alone and written as a variation.
void AnalyseSuggestion(const Annotation& a, SearchBlock* block, const std::string& suggestion, int wtm, MoveLine& state) {
  std::string text = suggestion;
  block->ply_state[1] = block->ply_state[0];
  const board::Move move = board::ParseMoveText(block, text, 0, wtm, 1, 0);
  if (!move) return;
  PrintFiltered(0xfff, "\n              Searching only the move suggested.");
  PrintFiltered(0xfff, "--------------------\n");
  search::is_thinking = 1;
  search::search_only_move = static_cast<int>(move);
  search::fixed_search_time_cs = 3 * a.time_cs;
  search::depth_limit = FirstSearchDepth(a, state);
  const int score = SearchRoot(wtm, 0);
  const PvLine line = block->pv[0];
  search::depth_limit = a.kept_depth_limit;
  search::fixed_search_time_cs = a.time_cs;
  search::search_only_move = 0;
  search::is_thinking = 0;
  if (line.path_iteration <= 1 || line.pathl < 1) return;
  EndWhiteLine(a, wtm, state);
  std::fprintf(a.out, "                (%s",
               DepthScoreRemark(a, "suggested ", line.path_iteration, FormatScoreText(score, wtm)).c_str());
  int side = wtm;
  const int last = line.pathl < search::MAXPLY ? line.pathl : search::MAXPLY - 1;
  for (int ply = 1; ply <= last; ++ply) {
    std::fprintf(a.out, " %s", Escaped(a, board::FormatMoveSan(block, line.moves[ply], ply, side)).c_str());
    board::ApplyMove(line.moves[ply], block, ply, side);
    side ^= 1;
  }
  for (int ply = last; ply >= 1; --ply) {
    side ^= 1;
    board::RetractMove(line.moves[ply], block, ply, side);
  }
  std::fprintf(a.out, " %s)%s\n", EvalSymbolText(score, wtm, IsHtml(a), IsLatex(a)), a.line_break);
}

// The side to move at the start of a game. A game set up by its own FEN tag may have had the tag
// read before this set-up (as the game's first line, read at the end of the game before it); the
// set-up then keeps the tag's board but would put White to move, so the side is taken from the
// stored text of that position.
int StartSideToMove() {
  if (!PgnFenTagInForce()) return 1;
  std::vector<std::string> words;
  SplitCommandLine(" \t;", words, board::initial_position_text);
  return !(words.size() > 1 && words[1] == "b");
}

bool IsResultToken(const std::string& token) {
  return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

bool IsDecimal(const std::string& word, double low, double high) {
  double value = 0;
  return ParseDecimalNumber(word, low, high, &value) == NUMBER_OK;
}

bool IsWholeNumber(const std::string& word, long long low, long long high) {
  long long value = 0;
  return ParseWholeNumber(word, low, high, &value) == NUMBER_OK;
}

// The move range: "first", "first-last", or a word with 'b' in it (which annotates no move).
bool IsMoveRange(const std::string& word) {
  if (word.find('b') != std::string::npos) return true;
  const size_t dash = word.find('-', 1);
  if (dash == std::string::npos) return IsWholeNumber(word, 0, 99999);
  return IsWholeNumber(word.substr(0, dash), 0, 99999) && IsWholeNumber(word.substr(dash + 1), -1, 99999);
}

// Every word is checked before the output file is opened: a mistyped word must not cost the user
// the annotation a previous run wrote there.
bool WordsAreSound(const std::vector<std::string>& words) {
  const std::string& colour = words[2];
  if (colour != "w" && colour != "b" && !AnnotatesBoth(colour) && !IsPlayerName(colour)) {
    PrintFiltered(0xfff, "invalid color specification, retry\n");
    return false;
  }
  struct Check {
    size_t index;
    const char* name;
    bool sound;
  };
  const Check checks[] = {
      {3, "moves", IsMoveRange(words[3])},
      {4, "margin", IsDecimal(words[4], -1000, 1000)},
      {5, "time", IsDecimal(words[5], 0.01, 1e6)},
      {6, "nmoves", words.size() <= 6 || IsWholeNumber(words[6], -256, 256)},
  };
  for (const Check& check : checks) {
    if (check.sound) continue;
    PrintFiltered(0xfff, "annotate: bad %s word \"%s\"\n", check.name, words[check.index].c_str());
    return false;
  }
  return true;
}

// Reads the words of the command line into the annotation settings. False (after the usage text
// or a message) when words are missing or one of them is unusable.
bool ParseCommandWords(Annotation& a) {
  std::vector<std::string> words;
  SplitCommandLine(" \t;", words, input_line);
  if (words.size() < 6) {
    std::printf("usage: annotate <file> <color> <moves> <margin> <time> [nmoves]\n");
    std::fflush(stdout);
    return false;
  }
  if (words[0] == "annotateh") a.format = AnnotationFormat::kHtml;
  else if (words[0] == "annotatet") a.format = AnnotationFormat::kLatex;
  a.line_break = IsHtml(a) ? "<br>" : IsLatex(a) ? "\\\\" : "";
  a.colour = words[2];
  const std::string& moves = words[3];
  if (moves.find('b') != std::string::npos) a.last = -1;
  int first = 0, last = 0;
  if (std::sscanf(moves.c_str(), "%d-%d", &first, &last) == 2) {
    a.first = first;
    a.last = last;
  } else if (std::sscanf(moves.c_str(), "%d", &first) == 1) {
    a.first = first;
    a.last = 999;
  }
  const double pawns = std::atof(words[4].c_str());
  a.margin = static_cast<int>(pawns * (eval::pawn_value != 0 ? eval::pawn_value : 100));
  a.time_cs = static_cast<int>(std::atof(words[5].c_str()) * 100);
  a.nmoves = words.size() > 6 ? std::atoi(words[6].c_str()) : 1;
  return WordsAreSound(words);
}

// Which side's moves this game annotates; false (after the message) when the colour word names no
// side of the game.
bool ChooseSides(Annotation& a) {
  a.annotate_white = a.annotate_black = 0;
  if (a.colour == "w") a.annotate_white = 1;
  else if (a.colour == "b") a.annotate_black = 1;
  else if (AnnotatesBoth(a.colour)) a.annotate_white = a.annotate_black = 1;
  else if (!IsPlayerName(a.colour)) {
    PrintFiltered(0xfff, "invalid color specification, retry\n");
    return false;
  } else if (pgn_white.find(a.colour) != std::string::npos) {
    a.annotate_white = 1;
  } else if (pgn_black.find(a.colour) != std::string::npos) {
    a.annotate_black = 1;
  } else {
    PrintFiltered(0xfff, "Player name doesn't match any PGN name tag, retry\n");
    return false;
  }
  return true;
}

enum class GameEnd { kNextGame, kStopCommand };

// Opens the output file (once) and writes the format's preamble. False after the message when it
// cannot be opened.
bool OpenOutput(Annotation& a) {
  if (a.out) return true;
  a.out = std::fopen(a.output_name.c_str(), "w");
  if (!a.out) {
    PrintFiltered(0xfff, "unable to open %s for output\n", a.output_name.c_str());
    return false;
  }
  if (IsHtml(a)) {
    WriteHtmlPreamble(a.output_name, a.out);
    WriteBoardImages(std::filesystem::path(a.output_name).parent_path().string());
  }
  if (IsLatex(a)) WriteTexPreamble(a.out);
  return true;
}

// One game from its first main-line token (in input_line) to its end. *result is the reader's
// result of the token that follows the game.
GameEnd AnnotateGame(Annotation& a, SearchBlock* block, std::FILE* in, int* result) {
  // The first game's tags decide whether a player name is usable before the output is opened.
  const bool sides_chosen = ChooseSides(a);
  if (!sides_chosen && !a.out) return GameEnd::kStopCommand;
  if (!OpenOutput(a)) return GameEnd::kStopCommand;
  WriteHeader(a, block);
  if (!sides_chosen) return GameEnd::kStopCommand;
  MoveLine state;
  for (;;) {
    const std::string token = input_line;
    const board::Move move = ParseMoveToken(block, token, 0, board::wtm);
    if (!move || move == static_cast<board::Move>(-1)) {
      if (IsResultToken(token)) {
        *result = NextPgnToken(in, 0);
      } else {
        // The rest of the game cannot be followed without this move: it is skipped up to the next
        // game's tags instead of being read as games of its own.
        PrintFiltered(0xfff, "Illegal move: %s (line %d), rest of the game skipped\n", token.c_str(),
                      NextPgnToken(in, -2));
        do *result = NextPgnToken(in, 0);
        while (*result == 0);
      }
      break;
    }
    const int wtm = board::wtm;
    const int number = eval::move_number;
    const std::string san = board::FormatMoveSan(block, move, 0, wtm);
    WriteHistoryRecord(2 * number - wtm - 1, san.c_str());
    PrintFiltered(0xfff, wtm ? "White(%d): %s\n" : "Black(%d): %s\n", number, san.c_str());
    const std::string text = Escaped(a, san);
    if (wtm) {
      state = MoveLine{};
      std::fprintf(a.out, "%3d.%8s", number, text.c_str());
    } else if (state.white_line_ended) {
      std::fprintf(a.out, "%3d.%s%8s\n", number, "     ...", text.c_str());
    } else {
      std::fprintf(a.out, "%8s\n", text.c_str());
    }
    if (!wtm) state = MoveLine{};
    if (number >= a.first && number <= a.last && (wtm ? a.annotate_white : a.annotate_black))
      AnalyseMove(a, block, move, wtm, state);
    *result = NextPgnToken(in, 1);
    while (*result == 2) {
      AnalyseSuggestion(a, block, input_line, wtm, state);
      *result = NextPgnToken(in, 1);
    }
    if (wtm && state.white_line_ended && !IsLatex(a)) std::fprintf(a.out, "%s\n", a.line_break);
    board::PlayGameMove(block, move, wtm);
    board::wtm ^= 1;
    if (board::wtm) eval::move_number++;
    if (*result != 0) break;
  }
  WriteGameEnd(a, block);
  return GameEnd::kNextGame;
}

}  // namespace

namespace commands {

int WriteAnnotatedGames(SearchBlock* block) {
  if (Busy()) return 2;
  block = search::block_table[0];
  Annotation a;
  if (!ParseCommandWords(a)) return 1;
  std::vector<std::string> words;
  SplitCommandLine(" \t;", words, input_line);
  const std::string input_name = words[1];
  a.output_name = input_name + (IsHtml(a) ? ".html" : IsLatex(a) ? ".tex" : ".ant");
  std::FILE* in = std::fopen(input_name.c_str(), "rb");
  if (!in) {
    PrintFiltered(0xfff, "unable to open %s for input\n", input_name.c_str());
    return 1;
  }
  // No output is made for what holds no games.
  if (RefusedInputFile(in, input_name, "PGN file")) return 1;

  a.kept_depth_limit = search::depth_limit;
  const int kept_swindle = search::swindle_enabled;
  const int kept_asymmetry = eval::king_safety_asymmetry;
  search::annotate_mode = 1;
  search::swindle_enabled = 0;
  search::ponder_enabled = 0;
  NextPgnToken(nullptr, 0);
  // The games start from their own positions, never from one stored by an earlier set-up.
  board::initial_position_text.clear();

  int result = NextPgnToken(in, 0);
  bool stopped = false;
  for (;;) {
    search::ponder_move = 0;
    search::previous_search_pv.pathl = 0;
    search::previous_search_pv.path_iteration = 0;
    block->pv[0].pathl = 0;
    block->pv[0].path_iteration = 0;
    board::wtm = StartSideToMove();
    eval::move_number = 1;
    SetUpGameStart(block);
    while (result == 1) result = NextPgnToken(in, 0);
    if (result < 0) break;
    if (AnnotateGame(a, block, in, &result) == GameEnd::kStopCommand) {
      stopped = true;
      break;
    }
    if (result < 0) break;
    // Each game is on the disk once annotated. A write that failed (a full disk) would fail for
    // every game after it too, and their searches would be lost.
    if (std::fflush(a.out) != 0) break;
  }

  if (!a.out && !stopped) PrintToConsole("ERROR.  %s holds no game; nothing annotated\n", input_name.c_str());
  if (a.out) {
    if (IsHtml(a)) WriteHtmlTrailer(a.out);
    if (IsLatex(a)) WriteTexTrailer(a.out);
    CloseWrittenFile(a.out, a.output_name);
  }
  std::fclose(in);
  board::initial_position_text.clear();
  search::fixed_search_time_cs = 0;
  search::annotate_mode = 0;
  search::depth_limit = a.kept_depth_limit;
  search::swindle_enabled = kept_swindle;
  eval::king_safety_asymmetry = kept_asymmetry;
  return 1;
}

}  // namespace commands
}  // namespace console
