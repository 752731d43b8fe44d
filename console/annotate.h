// Game annotation: the games of a PGN file searched move by move and written back with the engine's
// comments and better lines, in the engine's own notation (.ant, readable as PGN), as HTML or as
// LaTeX for the chess12 macros. Internal to the console driver.
#pragma once

#include <cstdio>
#include <string>

#include "search/records.h"

namespace console {

enum class AnnotationFormat { kText, kHtml, kLatex };

// The evaluation symbol of a score (side to move's view, wtm the side to move): a NAG, an HTML text
// or a LaTeX macro. A static buffer.
const char* EvalSymbolText(int score, int wtm, int html, int latex);

// Text made safe for the output format: HTML entities for '&', '<', '>' and '"'; LaTeX escapes for
// its special characters ('#', '$', '%', '&', '_', '{', '}', '~', '^', '\'). Text output is unchanged.
std::string EscapeHtml(const std::string& text);
std::string EscapeLatex(const std::string& text);

void WriteTexPreamble(std::FILE* stream);
void WriteTexDiagram(search::SearchBlock* block, int wtm, std::FILE* stream);
void WriteTexTrailer(std::FILE* stream);
void WriteHtmlPreamble(const std::string& output_name, std::FILE* stream);
void WriteHtmlDiagram(search::SearchBlock* block, int wtm, std::FILE* stream);
void WriteHtmlTrailer(std::FILE* stream);

// The images that HTML diagrams refer to ("bitmaps/" + square colour + piece + ".gif"), written
// into folder/bitmaps beside the HTML file. Existing files are left alone, so a set of one's own
// is kept. Returns the number of images written.
int WriteBoardImages(const std::string& folder);
// The name of a square's image without folder and extension: "b" (dark) or "w" (light), then "sq"
// for an empty square or the piece's colour and letter ("bwk": a White king on a dark square).
std::string BoardImageName(int dark, int piece);
// One square image as GIF bytes: dark square or light, piece code as on the board (+ White,
// - Black, 0 empty).
std::string BoardImageGif(int dark, int piece);

}  // namespace console
