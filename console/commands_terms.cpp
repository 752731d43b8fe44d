// The evaluation-term commands and personality files: "evaluation" lists, saves and changes the
// named terms, "personality" saves the extensions, reductions and terms as a file of ordinary command lines and
// loads such a file back, and "score" breaks the evaluation of the game position into its parts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"

namespace console {

int quiet_loading = 0;

void PrintTermTable(const int* values, int count) {
  if (count == 0) return;
  const int size = count < 0 ? -count : count;
  int width = size % 10 == 0 ? 10 : size % 8 == 0 ? 8 : 16;
  if (count > 0 && count % 16 == 0 && width == 8) width = 16;
  if (count > 0) {
    std::printf("    ");
    for (int i = 0; i < count; ++i) {
      std::printf("%3d ", values[i]);
      if ((i + 1) % width == 0) {
        std::printf("\n");
        if (i + 1 < count) std::printf("    ");
      }
    }
    if (count % width != 0) std::printf("\n");
    return;
  }
  for (int rank = 7; rank >= 0; --rank) {
    std::printf("    ");
    for (int file = 0; file < 8; ++file) std::printf("%3d ", values[rank * 8 + file]);
    std::printf(" | %d\n", rank + 1);
  }
  std::printf("    ---------------------------------\n");
  std::printf("      a   b   c   d   e   f   g   h\n");
}

namespace commands {

namespace {

// A personality file may load another one; a file that (directly or not) loads itself stops here.
constexpr int kPersonalityNestingLimit = 8;
int personality_depth = 0;

// Values of a slot in entry order: a board from rank 8 down, anything else as stored.
std::vector<int> EntryOrderValues(int slot) {
  const int count = eval::EvalTermCount(slot);
  const int* stored = eval::eval_term_value[slot];
  std::vector<int> values(static_cast<std::size_t>(count));
  if (eval::eval_term_size[slot] == eval::EVAL_TERM_BOARD) {
    for (int i = 0; i < 64; ++i) values[static_cast<std::size_t>(i)] = stored[(7 - i / 8) * 8 + i % 8];
  } else {
    for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = stored[i];
  }
  return values;
}

// The "evaluation" lines of every slot that has values: the whole term table as commands.
void WriteTermLines(std::FILE* file) {
  for (int slot = 0; slot < eval::EVAL_TERM_SLOTS; ++slot) {
    if (!eval::eval_term_name[slot] || eval::EvalTermCount(slot) == 0) continue;
    const std::vector<int> values = EntryOrderValues(slot);
    if (eval::eval_term_size[slot] == 0) {
      std::fprintf(file, "evaluation %3d %7d\n", slot, values[0]);
      continue;
    }
    std::fprintf(file, "evaluation %3d ", slot);
    for (int value : values) std::fprintf(file, "%d ", value);
    std::fprintf(file, "\n");
  }
}

// Opens name to save into; when that fails prints the error text with the name as typed and gives
// null. Otherwise announces the full name.
std::FILE* OpenSaveFile(const std::string& name, const std::string& typed, const char* error_format,
                        const char* announce_format) {
  std::FILE* file = std::fopen(name.c_str(), "w");
  std::printf(file ? announce_format : error_format, file ? name.c_str() : typed.c_str());
  std::fflush(stdout);
  return file;
}

int ListTerms() {
  for (int slot = 0; slot < eval::EVAL_TERM_SLOTS; ++slot) {
    const char* name = eval::eval_term_name[slot];
    if (!name) continue;
    const int* values = eval::eval_term_value[slot];
    if (!values)
      std::printf("------------%s\n", name);
    else if (eval::eval_term_size[slot] == 0)
      std::printf("%3d  %s %7d\n", slot, name, values[0]);
    else {
      std::printf("%3d  %s\n", slot, name);
      PrintTermTable(values, eval::eval_term_size[slot]);
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  return 1;
}

int SaveTerms(const std::string& typed) {
  const std::string name = typed + ".tpf";
  std::FILE* file = OpenSaveFile(name, typed, "ERROR.  Unable to open %s for writing\n", "saving to file \"%s\"\n");
  if (!file) return 1;
  WriteTermLines(file);
  std::fprintf(file, "exit");
  CloseWrittenFile(file, name);
  return 1;
}

// "evaluation <slot> <values...>" with the words of the current line.
int ChangeTerm() {
  long long number = -1;
  const int slot = ParseWholeNumber(Word(1), 0, eval::EVAL_TERM_SLOTS - 1, &number) == NUMBER_OK ? static_cast<int>(number) : -1;
  if (command_word_count < 2 || slot < 0 || eval::EvalTermCount(slot) == 0 || !eval::eval_term_name[slot]) {
    if (command_word_count < 2)
      std::printf("usage:  evaluation list|save <file>|<slot> <values...>\n");
    else
      std::printf("ERROR.  evaluation term %s does not exist\n", Word(1).c_str());
    std::fflush(stdout);
    return 1;
  }
  const char* name = eval::eval_term_name[slot];
  const int size = eval::eval_term_size[slot];
  const int given = command_word_count - 2;
  if (size == 0) {
    // A slot without its value would be set to 0 by mistake: one value, no more and no less.
    if (given != 1) {
      std::printf("this eval term requires exactly 1 value.\n");
      std::fflush(stdout);
      return 1;
    }
    const int old_value = eval::eval_term_value[slot][0];
    int low = 0, high = 0, value = 0;
    eval::EvalTermRange(slot, &low, &high);
    if (!IntWord(2, low, high, &value)) return 1;
    if (!quiet_loading) PrintFiltered(0x80, "%s old:%d  new:%d\n", name, old_value, value);
    eval::SetEvalTerm(slot, &value, 1);
    return 1;
  }
  const int wanted = eval::EvalTermCount(slot);
  if (given != wanted) {
    std::printf("this eval term (%s [%d]) requires exactly %d values.\n", name, slot, wanted);
    std::fflush(stdout);
    return 1;
  }
  std::vector<int> values(static_cast<std::size_t>(wanted));
  int low = 0, high = 0;
  eval::EvalTermRange(slot, &low, &high);
  for (int i = 0; i < wanted; ++i)
    if (!IntWord(i + 2, low, high, &values[static_cast<std::size_t>(i)])) return 1;
  if (!quiet_loading) {
    std::printf("%2d  %s\n", slot, name);
    std::printf("old:\n");
    PrintTermTable(eval::eval_term_value[slot], size);
  }
  eval::SetEvalTerm(slot, values.data(), wanted);
  if (!quiet_loading) {
    std::printf("new:\n");
    PrintTermTable(eval::eval_term_value[slot], size);
  }
  std::fflush(stdout);
  return 1;
}

int SavePersonality(const std::string& typed) {
  std::string name = typed.find('/') != std::string::npos ? typed : std::string(pers_path) + "/" + typed;
  if (name.find(".tpf") == std::string::npos) name += ".tpf";
  std::FILE* file = OpenSaveFile(name, typed, "ERROR.  Unable to open personality file %s for writing\n",
                                 "saving personality to file \"%s\"\n");
  if (!file) return 1;
  std::fprintf(file, "# Talvek v%s personality file\n", version_text);
  std::fprintf(file, "extension/onerep      %4.2f\n", search::onerep_extension / 60.0);
  std::fprintf(file, "extension/check       %4.2f\n", search::check_extension / 60.0);
  std::fprintf(file, "extension/recapture   %4.2f\n", search::recapture_extension / 60.0);
  std::fprintf(file, "extension/pushpp      %4.2f\n", search::pushpp_extension / 60.0);
  std::fprintf(file, "extension/mate        %4.2f\n", search::mate_extension / 60.0);
  std::fprintf(file, "selective             %d %d\n", search::null_reduction_min / 60 - 1,
               search::null_reduction_max / 60 - 1);
  // Only the search extensions, the null-move reductions and the terms: a personality is loaded
  // at start-up and must not override the memory, learning or thread settings of the command
  // line and the start-up file.
  WriteTermLines(file);
  CloseWrittenFile(file, name);
  return 1;
}

// Runs one line of a personality file. The interpreter refuses lines longer than it can hold; a
// term line may be longer than that when its values are wide, and is taken as the term command it
// is, so that every term a file can hold is read back.
void RunPersonalityLine(SearchBlock* block, const std::string& line) {
  input_line = line;
  if (line.size() >= static_cast<std::size_t>(INPUT_LINE_SIZE)) {
    command_word_count = SplitCommandLine(" \t;=/", command_words, input_line);
    const char* command = command_word_count ? SelectedCommandWord(command_words[0].c_str()) : nullptr;
    if (command && std::strcmp(command, "evaluation") == 0) {
      ChangeTerm();
      return;
    }
  }
  ExecuteCommand(block);
}

// True when the line is the "exit" command, which ends the personality file being read (and not
// the command file that loaded it).
bool IsExitLine(const std::string& line) {
  std::vector<std::string> words;
  if (SplitCommandLine(" \t;=/", words, line) == 0) return false;
  const char* command = SelectedCommandWord(words[0].c_str());
  return command && std::strcmp(command, "exit") == 0;
}

int LoadPersonality(SearchBlock* block, const std::string& typed) {
  if (Busy()) return 2;
  const std::string name = typed.find('/') != std::string::npos ? typed : std::string(pers_path) + "/" + typed;
  PrintFiltered(0x80, "Loading personality file %s\n", name.c_str());
  if (personality_depth >= kPersonalityNestingLimit) {
    std::printf("ERROR.  personality files nested more than %d deep, %s not loaded\n", kPersonalityNestingLimit,
                name.c_str());
    std::fflush(stdout);
    return 1;
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file || RefusedInputFile(file, name, "personality file")) return 1;
  ++personality_depth;
  const int outer_quiet = quiet_loading;
  quiet_loading = 1;
  std::string line;
  int c = 0;
  while (c != EOF) {
    line.clear();
    while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(c == '\r' ? ' ' : static_cast<char>(c));
    if (c == EOF && line.empty()) break;
    if (IsExitLine(line)) break;
    RunPersonalityLine(block, line);
  }
  quiet_loading = outer_quiet;
  --personality_depth;
  std::fclose(file);
  return 1;
}

}  // namespace

int Evaluation(SearchBlock*) {
  if (command_word_count == 2 && Word(1) == "list") return ListTerms();
  if (command_word_count == 3 && Word(1) == "save") return SaveTerms(Word(2));
  // The search reads the terms while it runs.
  if (Busy()) return 2;
  return ChangeTerm();
}

int Personality(SearchBlock* block) {
  command_word_count = SplitCommandLine(" \t;=", command_words, input_line);
  if (command_word_count < 3) {
    std::printf("usage:  personality load|save <filename>\n");
    std::fflush(stdout);
    return 1;
  }
  const std::string action = Word(1);
  const std::string typed = Word(2);
  if (action == "save") return SavePersonality(typed);
  if (action == "load") return LoadPersonality(block, typed);
  return 1;
}

int Score(SearchBlock* block) {
  if (Busy()) return 2;
  block->ply_state[1] = block->ply_state[0];
  eval::wtm_at_root = board::wtm ^ 1;
  eval::PrepareEvaluation(block, eval::wtm_at_root);
  int total = eval::EvaluatePosition(block, 1, board::wtm, -99999, 99999);
  if (!board::wtm) total = -total;
  const board::BoardState& position = block->position;
  const int material = eval::AdjustMaterialForTrades(position);
  int development = 0;
  if (block->ply_state[1].castle_black) development += eval::ScoreDevelopmentBlack(block, 1);
  if (block->ply_state[1].castle_white) development += eval::ScoreDevelopmentWhite(block, 1);
  int pawns = 0, passed = 0, race = 0, king_safety = 0;
  const bool pawns_on_board = (position.w_pawn | position.b_pawn) != 0;
  if (pawns_on_board) {
    pawns = eval::ScorePawnStructure(block);
    passed = eval::ScorePassedPawns(block);
    race = eval::ScorePawnRaces(block, board::wtm);
  }
  // Without pawns the evaluation ends before king safety and leaves the block's endgame word (and
  // its king facts) from an earlier position: there is no king-safety part then.
  if (pawns_on_board && block->endgame_kings == 0) king_safety = eval::ScoreKingSafety(block, 1);
  const int pieces = total - material - development - pawns - passed - race - king_safety;
  PrintFiltered(0x80, "note: scores are for the white side\n");
  PrintFiltered(0x80, "material evaluation.................%s\n", FormatScoreFixed(1, material));
  PrintFiltered(0x80, "development.........................%s\n", FormatScoreFixed(1, development));
  PrintFiltered(0x80, "pawn evaluation.....................%s\n", FormatScoreFixed(1, pawns));
  PrintFiltered(0x80, "passed pawn evaluation..............%s\n", FormatScoreFixed(1, passed));
  PrintFiltered(0x80, "passed pawn race evaluation.........%s\n", FormatScoreFixed(1, race));
  PrintFiltered(0x80, "king safety evaluation..............%s\n", FormatScoreFixed(1, king_safety));
  PrintFiltered(0x80, "interactive piece evaluation........%s\n", FormatScoreFixed(1, pieces));
  PrintFiltered(0x80, "total evaluation....................%s\n", FormatScoreFixed(1, total));
  return 1;
}

}  // namespace commands
}  // namespace console
