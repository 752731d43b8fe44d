// The console's side of a search: the principal variation display, the chess-server and xboard
// reports, the variation text for the annotator, and the console's implementation of the search's
// host (input polling, reports, progress lines).
#pragma once

#include <cstdint>

#include "game/game.h"
#include "search/records.h"
#include "search/search.h"

namespace console {

// Report level in the low four bits (0 none .. 6); bit 0x10 sends "whisper" lines instead of "kibitz".
extern int kibitz_level;
// A chess-server channel that takes the reports instead, and its title.
extern int channel;
extern char channel_title[32];
// The xboard "post" setting: every report of type 2 to 6 is followed by a thinking line.
extern int post_mode;
// The text of the last variation, or "n/a" or a book text, is the game record's.
using game::kibitz_body_text;

// Protocol modes.
extern int xboard_mode;
extern int ics_mode;

// Set by the program once its input is read through the console's line buffer: from then on the
// search's periodic checks act on waiting lines. Tests that search through the console's host leave
// it 0, so that a search never takes their standard input.
extern int search_reads_input;

// kind 5: end of an iteration (mask 0x004); any other kind: a changed line (mask 0x002). time in
// hundredths; value from the side wtm at the root.
void ShowPrincipalVariation(search::SearchBlock* block, int kind, int time_cs, int value, search::PvLine* pv, int wtm);
// Chess-server and thinking lines; flag is the processor use for type 2 and the re-search mark for
// type 6.
void EmitSearchReport(int type, int wtm, int depth, int value, std::uint64_t nodes, int flag, int egtb_hits,
                      int time_cs, const char* text);
// The move text of a line, without extension; the block is left unchanged. A static buffer.
const char* FormatVariationText(search::SearchBlock* block, int wtm, search::PvLine* pv);

extern const search::SearchHost console_search_host;

}  // namespace console
