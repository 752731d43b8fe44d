// Test helpers for the console driver: a clean game and console state per test, commands run as
// the interpreter runs them, and captured standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"

namespace testsupport {

// Puts the console, the game and the search flags back to the state of a fresh start, with a
// temporary history file and no log. Each console test's fixture derives from this one.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  search::SearchBlock* block_ = nullptr;
};

// Runs text through the interpreter and returns its result.
int RunLine(const std::string& text);
// Runs text and returns what it printed on standard output; the result goes to *result.
std::string RunCaptured(const std::string& text, int* result = nullptr);
// Plays moves (blank-separated, in any accepted notation) as the game loop records them. Fails the
// test on an illegal move.
void PlayMoves(const std::string& moves);
// Number of times text occurs in haystack.
int CountOf(const std::string& haystack, const std::string& text);
// The game-tag fields that the PGN reader fills, back at the values of a fresh game record.
void ResetPgnTagFields();
// The full name of a file of the PGN fixture collection (tests/fixtures/pgn).
std::string PgnFixturePath(const std::string& name);

// The text of the help file that ships with the programs (console/talvek.hlp).
std::string ShippedHelpFile();
// The words of the list for which "help <word>" finds no page of that word in the help file that
// ships with the programs; CommandWordsWithoutHelpPage takes the command words of this build's
// interpreter.
std::vector<std::string> WordsWithoutHelpPage(const std::vector<std::string>& words);
std::vector<std::string> CommandWordsWithoutHelpPage();
// The command names that the shipped help file's index (the text of "help") lists: the names before
// the dots of its lines and every word of its plain lists of names, in the order given.
std::vector<std::string> HelpIndexNames();
// The command words of this build's interpreter that the shipped help file's index leaves out.
std::vector<std::string> CommandWordsLeftOutOfHelpIndex();

}  // namespace testsupport
