// The range of every index function and the size of every stored table, checked against the layout
// tables of the classes: one line per pattern of men, with its enumerated men and free radices.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tablebase/index/index.h"
#include "tests/tablebase/tb_test_support.h"

namespace {

using namespace tablebase;

// One line of a layout table. enumerated: the side to move's groups by pattern letter ("A,B"), or
// "O:PP" for the other side's pawns, or "" for none. radices: the free digits' radices. example and
// example_range: a class of the pattern and its range, for the side given.
struct PatternRow {
  // Pattern of the side to move's men as Pattern() writes it, with "-" for a bare king.
  // FindPattern compares this text exactly, so the letters must stand in the order in which the
  // class name gives the men.
  const char* stm;
  const char* other;
  const char* example;
  // 0 when the men after the first 'k' of the example are to move, 1 when those after the second
  // are. Both sides of one class can appear in different rows, as kpk does.
  int side;
  // Groups are separated by commas and the first is the most significant. The order matters to
  // ReferenceIndex, which combines the group values in this order, but not to EnumeratedTotal,
  // which sorts the kinds.
  const char* enumerated;
  // Most significant first, in the same order as the digits of kFreeDigits. The normal range is
  // the enumerated total times all of these: for knkn 26282 * 61 = 1603202.
  std::vector<std::uint64_t> radices;
  std::uint64_t example_range;
  // The zero default lets the rows of kPawnless and kPawns leave this field out.
  std::uint64_t ep_region = 0;  // en-passant rows only
};

// With a bare king to move nothing is enumerated but the king pair, so the total is 462 and knk
// gives 462 * 62 = 28644. In other rows the enumerated men have used up squares, which is why the
// first free radix drops to 61, 60 or 59.
const std::vector<PatternRow> kPawnless = {
    {"-", "A", "knk", 1, "", {62}, 28644},
    {"A", "-", "knk", 0, "A", {}, 26282},
    {"A", "A", "knkn", 0, "A", {61}, 1603202},
    {"-", "AA", "knnk", 1, "", {1891}, 873642},
    {"-", "AB", "kbnk", 1, "", {62, 61}, 1747284},
    {"A", "AA", "knnkn", 1, "A", {1830}, 48096060},
    {"A", "AB", "kbnkn", 1, "A", {61, 60}, 96192120},
    {"AA", "-", "knnk", 0, "AA", {}, 735304},
    {"AA", "A", "knnkn", 0, "AA", {60}, 44118240},
    {"AB", "-", "kbnk", 0, "A,B", {}, 1550621},
    {"AB", "A", "kbnkn", 0, "A,B", {60}, 93037260},
    {"-", "AAA", "knnnk", 1, "", {37820}, 17472840},
    {"-", "AAB", "kbbnk", 1, "", {1830, 62}, 52418520},
    {"-", "ABB", "kbnnk", 1, "", {62, 1830}, 52418520},
    {"-", "ABC", "krbnk", 1, "", {62, 61, 60}, 104837040},
    {"A", "AAA", "knnnkn", 1, "A", {35990}, 945889180},
    {"A", "AAB", "kbbnkn", 1, "A", {1770, 61}, 2837667540},
    {"A", "ABB", "kbnnkn", 1, "A", {61, 1770}, 2837667540},
    {"A", "ABC", "krbnkn", 1, "A", {61, 60, 59}, 5675335080},
    {"AA", "AA", "knnknn", 0, "AA", {1770}, 1301488080},
    {"AA", "AB", "kbnknn", 1, "AA", {60, 59}, 2602976160},
    {"AAA", "-", "knnnk", 0, "AAA", {}, 13486227},
    {"AAA", "A", "knnnkn", 0, "AAA", {59}, 795687393},
    {"AAB", "-", "kbbnk", 0, "AA,B", {}, 44983620},
    {"AAB", "A", "kbbnkn", 0, "AA,B", {59}, 2654033580},
    {"AB", "AA", "kbnknn", 0, "A,B", {1770}, 2744599170},
    {"AB", "AB", "kbnkbn", 0, "A,B", {60, 59}, 5489198340},
    {"ABB", "-", "kbnnk", 0, "BB,A", {}, 43406296},
    {"ABB", "A", "kbnnkn", 0, "BB,A", {59}, 2560971464},
    {"ABC", "-", "krbnk", 0, "A,B,C", {}, 90787360},
    {"ABC", "A", "krbnkn", 0, "A,B,C", {59}, 5356454240},
};

// A bare king facing pawns enumerates those pawns ("O:"), and any pieces beside them become free
// digits: 84012 for kpk, then 84012 * 61 = 5124732 for knpk. A free pawn has 48 squares less one
// for each enumerated pawn, whatever pieces are on the board, so kpkp has 81664 * 47 = 3838208.
const std::vector<PatternRow> kPawns = {
    {"-", "P", "kpk", 1, "O:P", {}, 84012},
    {"A", "P", "knkp", 0, "A", {48}, 4931904},
    {"P", "-", "kpk", 0, "P", {}, 81664},
    {"P", "A", "knkp", 1, "P", {61}, 4981504},
    {"P", "P", "kpkp", 0, "P", {47}, 3838208},
    {"-", "AP", "knpk", 1, "O:P", {61}, 5124732},
    {"-", "PP", "kppk", 1, "O:PP", {}, 1912372},
    {"A", "AP", "knpkn", 1, "A", {60, 48}, 295914240},
    {"A", "PP", "kppkn", 1, "A", {1128}, 115899744},
    {"AA", "P", "knnkp", 0, "AA", {48}, 137991648},
    {"AB", "P", "kbnkp", 0, "A,B", {48}, 290989632},
    {"AP", "-", "knpk", 0, "A,P", {}, 4648581},
    {"AP", "A", "knpkn", 0, "A,P", {60}, 278914860},
    {"AP", "P", "knpkp", 0, "A,P", {47}, 218483307},
    {"P", "AA", "knnkp", 1, "P", {1830}, 149445120},
    {"P", "AB", "kbnkp", 1, "P", {61, 60}, 298890240},
    {"P", "AP", "knpkp", 1, "P", {60, 47}, 230292480},
    {"P", "PP", "kppkp", 1, "P", {1081}, 88278784},
    {"PP", "-", "kppk", 0, "PP", {}, 1806671},
    {"PP", "A", "kppkn", 0, "PP", {60}, 108400260},
    {"PP", "P", "kppkp", 0, "PP", {46}, 83106866},
    {"-", "AAP", "knnpk", 1, "O:P", {1830}, 153741960},
    {"-", "ABP", "kbnpk", 1, "O:P", {61, 60}, 307483920},
    {"-", "APP", "knppk", 1, "O:PP", {60}, 114742320},
    {"-", "PPP", "kpppk", 1, "O:PPP", {}, 28388716},
    {"A", "AAP", "knnpkn", 1, "A", {1770, 48}, 8729470080},
    {"A", "ABP", "kbnpkn", 1, "A", {60, 59, 48}, 17458940160},
    {"A", "APP", "knppkn", 1, "A", {59, 1128}, 6838084896},
    {"A", "PPP", "kpppkn", 1, "A", {17296}, 1777129408},
    {"AA", "AP", "knnknp", 0, "AA", {48, 59}, 8141507232},
    {"AA", "PP", "knnkpp", 0, "AA", {1128}, 3242803728},
    {"AAA", "P", "knnnkp", 0, "AAA", {48}, 2531022144},
    {"AAB", "P", "kbbnkp", 0, "AA,B", {48}, 8441899200},
    {"AAP", "-", "knnpk", 0, "AA,P", {}, 130135501},
    {"AAP", "A", "knnpkn", 0, "AA,P", {59}, 7677994559},
    {"AAP", "P", "knnpkp", 0, "AA,P", {47}, 6116368547},
    {"AB", "AP", "kbnknp", 0, "A,B", {48, 59}, 17168388288},
    {"AB", "PP", "kbnkpp", 0, "A,B", {1128}, 6838256352},
    {"ABB", "P", "kbnnkp", 0, "BB,A", {48}, 8146120512},
    {"ABC", "P", "krbnkp", 0, "A,B,C", {48}, 17036640000},
    {"ABP", "-", "kbnpk", 0, "A,B,P", {}, 274352986},
    {"ABP", "A", "kbnpkn", 0, "A,B,P", {59}, 16186826174},
    {"ABP", "P", "kbnpkp", 0, "A,B,P", {47}, 12894590342},
    {"AP", "AA", "knnknp", 1, "A,P", {1770}, 8227988370},
    {"AP", "AB", "kbnknp", 1, "A,P", {60, 59}, 16455976740},
    {"AP", "AP", "knpknp", 0, "A,P", {47, 59}, 12890515113},
    {"AP", "PP", "knpkpp", 0, "A,P", {1081}, 5025116061},
    {"APP", "-", "knppk", 0, "PP,A", {}, 102898651},
    {"APP", "A", "knppkn", 0, "PP,A", {59}, 6071020409},
    {"APP", "P", "knppkp", 0, "PP,A", {46}, 4733337946},
    {"P", "AAA", "knnnkp", 1, "P", {35990}, 2939087360},
    {"P", "AAB", "kbbnkp", 1, "P", {1830, 59}, 8817262080},
    {"P", "AAP", "knnpkp", 1, "P", {1770, 47}, 6793628160},
    {"P", "ABB", "kbnnkp", 1, "P", {61, 1770}, 8817262080},
    {"P", "ABC", "krbnkp", 1, "P", {61, 60, 59}, 17634524160},
    {"P", "ABP", "kbnpkp", 1, "P", {60, 59, 47}, 13587256320},
    {"P", "APP", "knppkp", 1, "P", {59, 1081}, 5208448256},
    {"P", "PPP", "kpppkp", 1, "P", {16215}, 1324181760},
    {"PP", "AA", "knnkpp", 1, "PP", {1770}, 3197807670},
    {"PP", "AB", "kbnkpp", 1, "PP", {60, 59}, 6395615340},
    {"PP", "AP", "knpkpp", 1, "PP", {46, 59}, 4903305094},
    {"PP", "PP", "kppkpp", 0, "PP", {1035}, 1869904485},
    {"PPP", "-", "kpppk", 0, "PPP", {}, 26061704},
    {"PPP", "A", "kpppkn", 0, "PPP", {59}, 1537640536},
    {"PPP", "P", "kpppkp", 0, "PPP", {45}, 1172776680},
};

// En-passant regions: enumerated = the side to move's pieces (E'), radices = the free digits after
// E'; example_range is the normal range, ep_region the size of the region.
const std::vector<PatternRow> kEnPassant = {
    {"P", "P", "kpkp", 0, "", {}, 3838208, 25284},
    {"AP", "P", "knpkp", 0, "A", {}, 218483307, 1438472},
    {"P", "AP", "knpkp", 1, "", {58}, 230292480, 1466472},
    {"P", "PP", "kppkp", 1, "", {44}, 88278784, 1112496},
    {"PP", "P", "kppkp", 0, "", {44}, 83106866, 1112496},
    {"AAP", "P", "knnpkp", 0, "AA", {}, 6116368547, 40247564},
    {"ABP", "P", "kbnpkp", 0, "A,B", {}, 12894590342, 84871976},
    {"AP", "AP", "knpknp", 0, "A", {57}, 12890515113, 81992904},
    {"AP", "PP", "knpkpp", 0, "A", {44}, 5025116061, 63292768},
    {"APP", "P", "knppkp", 0, "A", {44}, 4733337946, 63292768},
    {"P", "AAP", "knnpkp", 1, "", {1653}, 6793628160, 41794452},
    {"P", "ABP", "kbnpkp", 1, "", {58, 57}, 13587256320, 83588904},
    {"P", "APP", "knppkp", 1, "", {57, 44}, 5208448256, 63412272},
    {"P", "PPP", "kpppkp", 1, "", {946}, 1324181760, 23918664},
    {"PP", "AP", "knpkpp", 1, "", {57, 44}, 4903305094, 63412272},
    {"PP", "PP", "kppkpp", 0, "", {43, 44}, 1869904485, 47837328},
    {"PPP", "P", "kpppkp", 0, "", {946}, 1172776680, 23918664},
};

// The free digits of each pattern as the layout tables write them: "group [excl. groups] radix",
// most significant first; group names are the other side's pattern letters.
struct FreeDigitsText {
  bool pawns;
  const char* stm;
  const char* other;
  // Empty when the class has no free digit. ParseDigits depends on the exact punctuation: ';'
  // between digits, ',' between excluded groups, and the radix as the last word.
  const char* text;
};
// "excl." names only groups of the same side that were not yet removed; ReferenceIndex takes out
// the kings and the enumerated men by itself. The digit order is part of the layout and does not
// always follow the pattern: AP against AB places B before A, and a swap there would change the
// index although the range stays the same.
const FreeDigitsText kFreeDigits[] = {
    {false, "-", "A", "A 62"},
    {false, "A", "-", ""},
    {false, "A", "A", "A 61"},
    {false, "-", "AA", "AA C(62,2) = 1891"},
    {false, "-", "AB", "A 62; B excl. A 61"},
    {false, "A", "AA", "AA C(61,2) = 1830"},
    {false, "A", "AB", "A 61; B excl. A 60"},
    {false, "AA", "-", ""},
    {false, "AA", "A", "A 60"},
    {false, "AB", "-", ""},
    {false, "AB", "A", "A 60"},
    {false, "-", "AAA", "AAA C(62,3) = 37820"},
    {false, "-", "AAB", "AA excl. B C(61,2) = 1830; B 62"},
    {false, "-", "ABB", "A 62; BB excl. A C(61,2) = 1830"},
    {false, "-", "ABC", "A 62; B excl. A 61; C excl. A, B 60"},
    {false, "A", "AAA", "AAA C(61,3) = 35990"},
    {false, "A", "AAB", "AA excl. B C(60,2) = 1770; B 61"},
    {false, "A", "ABB", "A 61; BB excl. A C(60,2) = 1770"},
    {false, "A", "ABC", "A 61; B excl. A 60; C excl. A, B 59"},
    {false, "AA", "AA", "AA C(60,2) = 1770"},
    {false, "AA", "AB", "A 60; B excl. A 59"},
    {false, "AAA", "-", ""},
    {false, "AAA", "A", "A 59"},
    {false, "AAB", "-", ""},
    {false, "AAB", "A", "A 59"},
    {false, "AB", "AA", "AA C(60,2) = 1770"},
    {false, "AB", "AB", "A 60; B excl. A 59"},
    {false, "ABB", "-", ""},
    {false, "ABB", "A", "A 59"},
    {false, "ABC", "-", ""},
    {false, "ABC", "A", "A 59"},
    {true, "-", "P", ""},
    {true, "A", "P", "P 48"},
    {true, "P", "-", ""},
    {true, "P", "A", "A 61"},
    {true, "P", "P", "P 47"},
    {true, "-", "AP", "A 61"},
    {true, "-", "PP", ""},
    {true, "A", "AP", "A excl. P 60; P 48"},
    {true, "A", "PP", "PP C(48,2) = 1128"},
    {true, "AA", "P", "P 48"},
    {true, "AB", "P", "P 48"},
    {true, "AP", "-", ""},
    {true, "AP", "A", "A 60"},
    {true, "AP", "P", "P 47"},
    {true, "P", "AA", "AA C(61,2) = 1830"},
    {true, "P", "AB", "A 61; B excl. A 60"},
    {true, "P", "AP", "A excl. P 60; P 47"},
    {true, "P", "PP", "PP C(47,2) = 1081"},
    {true, "PP", "-", ""},
    {true, "PP", "A", "A 60"},
    {true, "PP", "P", "P 46"},
    {true, "-", "AAP", "AA C(61,2) = 1830"},
    {true, "-", "ABP", "A 61; B excl. A 60"},
    {true, "-", "APP", "A 60"},
    {true, "-", "PPP", ""},
    {true, "A", "AAP", "AA excl. P C(60,2) = 1770; P 48"},
    {true, "A", "ABP", "A excl. P 60; B excl. P, A 59; P 48"},
    {true, "A", "APP", "A excl. PP 59; PP C(48,2) = 1128"},
    {true, "A", "PPP", "PPP C(48,3) = 17296"},
    {true, "AA", "AP", "P 48; A excl. P 59"},
    {true, "AA", "PP", "PP C(48,2) = 1128"},
    {true, "AAA", "P", "P 48"},
    {true, "AAB", "P", "P 48"},
    {true, "AAP", "-", ""},
    {true, "AAP", "A", "A 59"},
    {true, "AAP", "P", "P 47"},
    {true, "AB", "AP", "P 48; A excl. P 59"},
    {true, "AB", "PP", "PP C(48,2) = 1128"},
    {true, "ABB", "P", "P 48"},
    {true, "ABC", "P", "P 48"},
    {true, "ABP", "-", ""},
    {true, "ABP", "A", "A 59"},
    {true, "ABP", "P", "P 47"},
    {true, "AP", "AA", "AA C(60,2) = 1770"},
    {true, "AP", "AB", "B 60; A excl. B 59"},
    {true, "AP", "AP", "P 47; A excl. P 59"},
    {true, "AP", "PP", "PP C(47,2) = 1081"},
    {true, "APP", "-", ""},
    {true, "APP", "A", "A 59"},
    {true, "APP", "P", "P 46"},
    {true, "P", "AAA", "AAA C(61,3) = 35990"},
    {true, "P", "AAB", "AA C(61,2) = 1830; B excl. AA 59"},
    {true, "P", "AAP", "AA excl. P C(60,2) = 1770; P 47"},
    {true, "P", "ABB", "A 61; BB excl. A C(60,2) = 1770"},
    {true, "P", "ABC", "A 61; B excl. A 60; C excl. A, B 59"},
    {true, "P", "ABP", "A excl. P 60; B excl. P, A 59; P 47"},
    {true, "P", "APP", "A excl. PP 59; PP C(47,2) = 1081"},
    {true, "P", "PPP", "PPP C(47,3) = 16215"},
    {true, "PP", "AA", "AA C(60,2) = 1770"},
    {true, "PP", "AB", "B 60; A excl. B 59"},
    {true, "PP", "AP", "P 46; A excl. P 59"},
    {true, "PP", "PP", "PP C(46,2) = 1035"},
    {true, "PPP", "-", ""},
    {true, "PPP", "A", "A 59"},
    {true, "PPP", "P", "P 45"},
};

// Trailing entries that the stored tables leave out: (class, side, count).
struct Trailing {
  const char* name;
  int side;
  // Counted back from the end of the whole range, after the en-passant region where there is one.
  // For kppkp with white to move the range 83106866 + 1112496 = 84219362 less 1 gives the stored
  // 84219361.
  std::uint64_t count;
};
// A class and side without an entry here stores its full range, because TrailingOf then returns 0.
const Trailing kTrailing[] = {
    {"kbbkbn", 1, 1770},
    {"kbbnk", 0, 2},
    {"kbbnkb", 0, 118},
    {"kbbnkn", 0, 118},
    {"kbbnkp", 0, 96},
    {"kbbnkq", 0, 118},
    {"kbbnkr", 0, 118},
    {"kbnk", 0, 1},
    {"kbnkb", 0, 60},
    {"kbnkbn", 0, 3540},
    {"kbnkbn", 1, 3540},
    {"kbnkbp", 0, 2832},
    {"kbnkn", 0, 60},
    {"kbnknn", 0, 1770},
    {"kbnknp", 0, 2832},
    {"kbnkp", 0, 48},
    {"kbnkpp", 0, 1128},
    {"kbnkq", 0, 60},
    {"kbnkr", 0, 60},
    {"kbnnk", 0, 2},
    {"kbnnkb", 0, 118},
    {"kbnnkn", 0, 118},
    {"kbnnkp", 0, 96},
    {"kbnnkq", 0, 118},
    {"kbnnkr", 0, 118},
    {"kbnpk", 0, 47},
    {"kbnpkb", 0, 2773},
    {"kbnpkn", 0, 2773},
    {"kbnpkp", 0, 14},
    {"kbnpkq", 0, 2773},
    {"kbnpkr", 0, 2773},
    {"kbppkp", 0, 1},
    {"knppkp", 0, 1},
    {"kppkp", 0, 1},
    {"kppkpp", 0, 1},
    {"kppkpp", 1, 1},
    {"kppkq", 1, 2256},
    {"kppkr", 1, 2256},
    {"kpppkp", 0, 1},
    {"kpppkq", 1, 34592},
    {"kpppkr", 1, 34592},
    {"kqbbk", 0, 1},
    {"kqbbkb", 0, 59},
    {"kqbbkn", 0, 59},
    {"kqbbkp", 0, 48},
    {"kqbbkq", 0, 59},
    {"kqbbkr", 0, 59},
    {"kqbkbn", 1, 3540},
    {"kqbkqp", 1, 54},
    {"kqbkrp", 1, 54},
    {"kqbnk", 0, 2},
    {"kqbnkb", 0, 118},
    {"kqbnkn", 0, 118},
    {"kqbnkp", 0, 96},
    {"kqbnkq", 0, 118},
    {"kqbnkr", 0, 118},
    {"kqk", 0, 6},
    {"kqkp", 0, 96},
    {"kqnkbn", 1, 3540},
    {"kqnkqp", 1, 54},
    {"kqnkrp", 1, 54},
    {"kqnnk", 0, 1},
    {"kqnnkb", 0, 59},
    {"kqnnkn", 0, 59},
    {"kqnnkp", 0, 48},
    {"kqnnkq", 0, 59},
    {"kqnnkr", 0, 59},
    {"kqpk", 0, 94},
    {"kqpkbn", 1, 2832},
    {"kqpkp", 0, 28},
    {"kqpkpp", 0, 1232},
    {"kqppk", 0, 2},
    {"kqppkp", 0, 1233},
    {"kqqk", 0, 333},
    {"kqqkbn", 1, 1770},
    {"kqqkp", 0, 5520},
    {"kqqkpp", 0, 129720},
    {"kqqkqp", 1, 54},
    {"kqqkqr", 1, 1770},
    {"kqqkrp", 1, 54},
    {"kqqpk", 0, 5405},
    {"kqqpkp", 0, 1610},
    {"kqqqk", 0, 9083},
    {"kqqqkp", 0, 155952},
    {"kqqrk", 0, 19986},
    {"kqqrkb", 0, 118},
    {"kqqrkn", 0, 118},
    {"kqqrkp", 0, 331392},
    {"kqqrkq", 0, 118},
    {"kqqrkr", 0, 118},
    {"kqrbk", 0, 61},
    {"kqrbkb", 0, 3599},
    {"kqrbkn", 0, 3599},
    {"kqrbkp", 0, 2928},
    {"kqrbkq", 0, 3599},
    {"kqrbkr", 0, 3599},
    {"kqrk", 0, 366},
    {"kqrkb", 0, 60},
    {"kqrkbb", 0, 1770},
    {"kqrkbn", 0, 3540},
    {"kqrkbn", 1, 3540},
    {"kqrkbp", 0, 2832},
    {"kqrkn", 0, 60},
    {"kqrknn", 0, 1770},
    {"kqrknp", 0, 2832},
    {"kqrkp", 0, 5904},
    {"kqrkpp", 0, 138744},
    {"kqrkq", 0, 60},
    {"kqrkqb", 0, 3540},
    {"kqrkqn", 0, 3540},
    {"kqrkqp", 0, 2832},
    {"kqrkqp", 1, 54},
    {"kqrkqr", 0, 3540},
    {"kqrkqr", 1, 3540},
    {"kqrkr", 0, 60},
    {"kqrkrb", 0, 3540},
    {"kqrkrn", 0, 3540},
    {"kqrkrp", 0, 2832},
    {"kqrkrp", 1, 54},
    {"kqrkrr", 0, 1770},
    {"kqrnk", 0, 60},
    {"kqrnkb", 0, 3540},
    {"kqrnkn", 0, 3540},
    {"kqrnkp", 0, 2880},
    {"kqrnkq", 0, 3540},
    {"kqrnkr", 0, 3540},
    {"kqrpk", 0, 5781},
    {"kqrpkb", 0, 2773},
    {"kqrpkn", 0, 2773},
    {"kqrpkp", 0, 1722},
    {"kqrpkq", 0, 2773},
    {"kqrpkr", 0, 2773},
    {"kqrrk", 0, 20008},
    {"kqrrkb", 0, 118},
    {"kqrrkn", 0, 118},
    {"kqrrkp", 0, 331536},
    {"kqrrkq", 0, 118},
    {"kqrrkr", 0, 118},
    {"krbbk", 0, 1},
    {"krbbkb", 0, 59},
    {"krbbkn", 0, 59},
    {"krbbkp", 0, 48},
    {"krbbkq", 0, 59},
    {"krbbkr", 0, 59},
    {"krbkbn", 1, 3540},
    {"krbkrp", 1, 54},
    {"krbnk", 0, 2},
    {"krbnkb", 0, 118},
    {"krbnkn", 0, 118},
    {"krbnkp", 0, 96},
    {"krbnkq", 0, 118},
    {"krbnkr", 0, 118},
    {"krk", 0, 6},
    {"krkp", 0, 96},
    {"krnkbn", 1, 3540},
    {"krnkrp", 1, 54},
    {"krnnk", 0, 1},
    {"krnnkb", 0, 59},
    {"krnnkn", 0, 59},
    {"krnnkp", 0, 48},
    {"krnnkq", 0, 59},
    {"krnnkr", 0, 59},
    {"krpk", 0, 94},
    {"krpkbn", 1, 2832},
    {"krpkp", 0, 28},
    {"krpkpp", 0, 1232},
    {"krppk", 0, 2},
    {"krppkp", 0, 1233},
    {"krrk", 0, 339},
    {"krrkbn", 1, 1770},
    {"krrkp", 0, 5616},
    {"krrkpp", 0, 131976},
    {"krrkrp", 1, 54},
    {"krrpk", 0, 5499},
    {"krrpkp", 0, 1638},
    {"krrrk", 0, 9416},
    {"krrrkp", 0, 161472}
};

// The men of one side of a class name: side 0 the letters after the first 'k', side 1 after the second.
std::string SideLetters(const std::string& name, int side) {
  // The search starts at 1 to pass over the first king. In "kqqpkq" it finds position 4, which
  // gives "qqp" for side 0 and "q" for side 1.
  size_t second_king = name.find('k', 1);
  // For a name that ends in its second king, such as "kpk", the start equals the length and substr
  // returns an empty string, which Pattern turns into "-".
  return side == 0 ? name.substr(1, second_king - 1) : name.substr(second_king + 1);
}

// "qrr" -> "ABB", "np" -> "AP", "" -> "-".
std::string Pattern(const std::string& letters) {
  if (letters.empty()) return "-";
  std::string out;
  // No man has the letter 0, so the first piece always opens group A.
  char last = 0, next = 'A';
  char current = 0;
  for (char c : letters) {
    if (c == 'p') {
      out += 'P';
      continue;
    }
    // Only a change of letter opens a new group, so like pieces have to be adjacent in the name.
    // For "qrr" the q takes A, the first r takes B and the second r keeps B.
    if (c != last) current = next++;
    last = c;
    out += current;
  }
  return out;
}

// Everything but q, r, b and n falls through to the pawn kind, so the caller must not pass a king
// or a pattern letter.
int KindOf(char c) {
  switch (c) {
    case 'q': return KIND_QUEEN;
    case 'r': return KIND_ROOK;
    case 'b': return KIND_BISHOP;
    case 'n': return KIND_KNIGHT;
    default: return KIND_PAWN;
  }
}

// Total of the pair-offset table of the enumerated men written in `column`, for a side to move with
// men `stm` and an other side with men `other`.
std::uint64_t EnumeratedTotal(const std::string& column, const std::string& stm, const std::string& other,
                              bool pawns) {
  // One entry per man, not per group: "BB,A" yields three kinds, and their number selects the one,
  // two or three-man table below.
  std::vector<int> kinds;
  // After the prefix each letter stands for one pawn, so "O:PP" gives the other-pawn kind twice.
  if (column.rfind("O:", 0) == 0) {
    for (size_t i = 2; i < column.size(); ++i) kinds.push_back(KIND_OTHER_PAWN);
  } else {
    std::string pattern = Pattern(stm);
    for (char c : column) {
      if (c == ',') continue;
      // The pattern letter stands for the side's man at the same place in the pattern.
      size_t at = pattern.find(c);
      // Pattern and letters have the same length, so a position in one serves the other: for "bnn"
      // the pattern is "ABB", and "BB,A" becomes knight, knight, bishop. A column letter that is
      // missing from the pattern would index out of bounds.
      kinds.push_back(KindOf(stm[at]));
    }
  }
  (void)other;
  // The totals are looked up with the highest kind first, so the order in which the column lists
  // the groups is dropped here. ReferenceIndex sorts in the same way before it picks its offsets.
  std::sort(kinds.rbegin(), kinds.rend());
  // With no men enumerated the total is just the number of king pairs. There are more of them with
  // pawns, because then the board can be mirrored only from side to side.
  if (kinds.empty()) return pawns ? 1806 : 462;
  if (pawns) {
    if (kinds.size() == 1) return pawn_totals1[kinds[0]];
    if (kinds.size() == 2) return pawn_totals2[kinds[0]][kinds[1]];
    return pawn_totals3[kinds[0]][kinds[1]][kinds[2]];
  }
  if (kinds.size() == 1) return pawnless_totals1[kinds[0]];
  if (kinds.size() == 2) return pawnless_totals2[kinds[0]][kinds[1]];
  return pawnless_totals3[kinds[0]][kinds[1]][kinds[2]];
}

// Returns a pointer into the given table, or nullptr if no row fits. The first match wins, so a
// second row for the same pair of patterns would never be used.
const PatternRow* FindPattern(const std::vector<PatternRow>& table, const std::string& stm,
                              const std::string& other) {
  for (const PatternRow& r : table) {
    if (Pattern(stm) == r.stm && Pattern(other) == r.other) return &r;
  }
  return nullptr;
}

// An empty list gives 1, so a class without free digits keeps its enumerated total as its range.
std::uint64_t Product(const std::vector<std::uint64_t>& v) {
  std::uint64_t p = 1;
  for (std::uint64_t x : v) p *= x;
  return p;
}

// found stays false when a layout row is missing, and the caller must check it before using the
// numbers: normal may already be filled in by then.
struct ExpectedRange {
  std::uint64_t normal = 0, region = 0;
  bool found = false;
};

// Rebuilds the range of a class and side from the layout rows and the totals of the offset tables,
// without asking NormalIndexRange or IndexRange. For kbnkn with white to move: 1550621 for bishop
// and knight times the radix 60 is 93037260.
ExpectedRange Expected(const std::string& name, int side) {
  ExpectedRange e;
  std::string stm = SideLetters(name, side), other = SideLetters(name, 1 - side);
  bool pawns = name.find('p') != std::string::npos;
  const PatternRow* row = FindPattern(pawns ? kPawns : kPawnless, stm, other);
  if (row == nullptr) return e;
  e.found = true;
  e.normal = EnumeratedTotal(row->enumerated, stm, other, pawns) * Product(row->radices);
  // An en-passant capture needs a pawn on each side, so in all other classes the region stays 0.
  if (stm.find('p') != std::string::npos && other.find('p') != std::string::npos) {
    const PatternRow* ep = FindPattern(kEnPassant, stm, other);
    if (ep == nullptr) {
      e.found = false;
      return e;
    }
    // The en-passant rows enumerate pieces only. Pawns are the last letters of a side, so cutting
    // at the first 'p' leaves the pieces, and the pattern letters of the column still line up with
    // them.
    std::string pieces = stm.substr(0, stm.find('p'));
    // The pawn tables are used even when no piece is left, so an empty column counts 1806 king
    // pairs. For kppkp with black to move this makes 1806 * 44 * 14 = 1112496.
    e.region = EnumeratedTotal(ep->enumerated, pieces, other, true) * Product(ep->radices) * 14;
  }
  return e;
}

std::uint64_t TrailingOf(const std::string& name, int side) {
  for (const Trailing& t : kTrailing) {
    if (name == t.name && side == t.side) return t.count;
  }
  return 0;
}

// Each example of the layout tables has the range shown there.
TEST(TablebaseIndexRanges, LayoutTableExamples) {
  // Called before any range or total is read. gtest can run a single test by itself, so a test may
  // not count on another one having made the call.
  tbtest::EnsureTables();
  for (const auto* table : {&kPawnless, &kPawns}) {
    for (const PatternRow& r : *table) {
      int row = tbtest::RowOf(r.example);
      // Row 0 is kk, which has no index function and is not an example, so a result of 0 means
      // that the name led to no usable class.
      ASSERT_NE(row, 0) << r.example;
      // The written number is held against the library and then against Expected. If only the
      // second check fails, the row's columns or radices are the place to look; if only the first
      // fails, look at the range function.
      EXPECT_EQ(NormalIndexRange(row, r.side), r.example_range) << r.example << " side " << r.side;
      EXPECT_EQ(Expected(r.example, r.side).normal, r.example_range) << r.example << " side " << r.side;
    }
  }
  for (const PatternRow& r : kEnPassant) {
    int row = tbtest::RowOf(r.example);
    EXPECT_EQ(NormalIndexRange(row, r.side), r.example_range) << r.example;
    // The region lies directly above the normal indices, so its size is the difference of the two
    // ranges.
    EXPECT_EQ(IndexRange(row, r.side) - NormalIndexRange(row, r.side), r.ep_region) << r.example;
  }
  // kpkp: the same region with either side to move.
  int kpkp = tbtest::RowOf("kpkp");
  // kEnPassant lists kpkp for white to move only. With no pieces and no free digit the region is
  // 1806 * 14 = 25284 for either side.
  EXPECT_EQ(IndexRange(kpkp, 1) - NormalIndexRange(kpkp, 1), 25284u);
}

// Every class and side: the range is the pattern's, and the stored size is the range less the
// trailing entries that the stored table leaves out.
TEST(TablebaseIndexRanges, EveryClassAndSide) {
  tbtest::EnsureTables();
  int checked = 0;
  // Row 0 is left out because it has no range and no index function; both are checked after the
  // loop.
  for (int row = 1; row < TB_ROWS; ++row) {
    const TableDescriptor& d = table_descriptors[row];
    EXPECT_EQ(d.row_id, row);
    for (int side = 0; side < 2; ++side) {
      ExpectedRange e = Expected(d.class_name, side);
      // Stops the test here, since an unfound pattern would leave zeros or a missing region to
      // compare with.
      ASSERT_TRUE(e.found) << d.class_name << " side " << side;
      EXPECT_EQ(NormalIndexRange(row, side), e.normal) << d.class_name << " side " << side;
      EXPECT_EQ(IndexRange(row, side), e.normal + e.region) << d.class_name << " side " << side;
      EXPECT_EQ(d.positions[side], e.normal + e.region - TrailingOf(d.class_name, side))
          << d.class_name << " side " << side;
      ++checked;
    }
  }
  // 440 rows with two sides each. Without this a smaller TB_ROWS would shorten the loop and the
  // test would still pass.
  EXPECT_EQ(checked, 880);
  // The loop above looks entries up by class name, so an entry for a class that does not exist
  // would never be read there.
  for (const Trailing& t : kTrailing) EXPECT_NE(tbtest::RowOf(t.name), 0) << t.name;
  EXPECT_EQ(IndexRange(0, 0), 0u);
  EXPECT_EQ(table_descriptors[0].index_fn[0], nullptr);
}

TEST(TablebaseIndexRanges, StoredSizes) {
  struct Size {
    const char* name;
    // The order follows positions[]: index 0 is white to move, index 1 black to move.
    std::uint64_t wtm, btm;
  } sizes[] = {
      {"kpk", 81664, 84012},           {"knk", 26282, 28644},
      {"kqk", 25629, 28644},           {"kpkp", 3863492, 3863492},
      {"kppkp", 84219361, 89391280},   {"knnknn", 1301488080, 1301488080},
      {"kbnkbn", 5489194800, 5489194800}, {"kqqpkq", 7297961576, 8514011520},
      {"krk", 27030, 28644},
  };
  // These sizes are literal numbers, so they still catch a change that shifts the layout rows and
  // the library together. For kbnkbn the range 5489198340 less 3540 trailing entries gives
  // 5489194800.
  for (const Size& s : sizes) {
    int row = tbtest::RowOf(s.name);
    ASSERT_NE(row, 0) << s.name;
    EXPECT_EQ(table_descriptors[row].positions[0], s.wtm) << s.name;
    EXPECT_EQ(table_descriptors[row].positions[1], s.btm) << s.name;
  }
}

TEST(TablebaseIndexRanges, RowsAndFlags) {
  int symmetric = 0, entries16 = 0, split = 0;
  for (int row = 1; row < TB_ROWS; ++row) {
    const TableDescriptor& d = table_descriptors[row];
    symmetric += (d.flags & TB_SYMMETRIC) != 0;
    entries16 += (d.flags & TB_ENTRIES16) != 0;
    split += (d.flags & TB_SPLIT) != 0;
    // An entry takes two bytes with TB_ENTRIES16 and one byte without it. Only the white-to-move
    // table is measured.
    std::uint64_t bytes = d.positions[0] * ((d.flags & TB_ENTRIES16) ? 2 : 1);
    if (d.flags & TB_SPLIT) {
      // Counts parts of 2^31 bytes: the division rounds down and 1 is added for the rest. A table
      // of 5489194800 bytes would count as 2 + 1 = 3 parts.
      EXPECT_LE(bytes / (1ULL << 31) + 1, 18u) << d.class_name;
    }
    // The flag requires equal men and equal sizes on both sides. The reverse does not hold: kpkp
    // has equal men and equal sizes and yet must not carry the flag, as checked at the end.
    if (d.flags & TB_SYMMETRIC) {
      std::string n = d.class_name;
      EXPECT_EQ(SideLetters(n, 0), SideLetters(n, 1)) << n;
      EXPECT_EQ(d.positions[0], d.positions[1]) << n;
    }
  }
  // Row 0 is symmetric as well but is not among the 19, because the loop starts at row 1.
  EXPECT_EQ(symmetric, 19);
  EXPECT_EQ(entries16, 71);
  EXPECT_EQ(split, 153);
  // These names pin the order of the rows at both ends and at the step from 145 to 146, so a class
  // that is inserted or moved shows up even if all the counts stay the same.
  EXPECT_STREQ(table_descriptors[0].class_name, "kk");
  EXPECT_EQ(table_descriptors[0].flags, TB_SYMMETRIC);
  EXPECT_STREQ(table_descriptors[1].class_name, "kpk");
  EXPECT_STREQ(table_descriptors[145].class_name, "kqqqk");
  EXPECT_STREQ(table_descriptors[146].class_name, "knnknn");
  EXPECT_STREQ(table_descriptors[440].class_name, "kqqpkq");
  EXPECT_EQ(table_descriptors[tbtest::RowOf("kpkp")].flags & TB_SYMMETRIC, 0u);
}


// ---------------------------------------------------------------------------------------------
// A reference computation of the normal index from the layout tables above, written square by
// square, against which every function is compared on random legal positions.

struct Digit {
  std::string group;                 // pattern letters, e.g. "AA" or "P"
  std::vector<std::string> excluded;  // groups named after "excl."
  // The number of ways to place the group: n for one man, C(n,2) or C(n,3) for like men.
  // ReferenceIndex recomputes it from the squares that are left.
  std::uint64_t radix;
};

// "AA excl. B C(61,2) = 1830; B 62" becomes {AA, excluded B, 1830} and {B, nothing excluded, 62}.
// An empty text gives no digits.
std::vector<Digit> ParseDigits(const std::string& text) {
  std::vector<Digit> digits;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    // Steps over the ';'. After the last part start lies beyond the end, which ends the loop.
    start = end + 1;
    while (!part.empty() && part[0] == ' ') part.erase(0, 1);
    Digit d;
    d.group = part.substr(0, part.find(' '));
    size_t excl = part.find("excl. ");
    // The radix follows the last space both in the short form "A 62" and in the long form "AA
    // C(62,2) = 1891".
    size_t radix_at = part.find_last_of(' ');
    d.radix = std::stoull(part.substr(radix_at + 1));
    if (excl != std::string::npos) {
      // 6 is the length of "excl. " with its space.
      std::string list = part.substr(excl + 6);
      // Names up to the radix (or its "C(n,k) = r" form).
      size_t stop = list.find(" C(");
      // Without a "C(" form the list ends at the last space, not the first, because the names
      // themselves are separated by ", ": "P, A 59" must give "P, A".
      if (stop == std::string::npos) stop = list.find_last_of(' ');
      list = list.substr(0, stop);
      size_t at = 0;
      while (at < list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(at, comma - at);
        while (!name.empty() && name[0] == ' ') name.erase(0, 1);
        d.excluded.push_back(name);
        at = comma + 1;
      }
    }
    digits.push_back(d);
  }
  return digits;
}

// Valid for k from 1 to 3; any other k would be computed as 3. For n below k one factor is zero,
// so the result is 0 even where another factor wraps around, and LikeMenValue needs that for its
// smallest numbers.
std::uint64_t Choose(std::uint64_t n, int k) {
  return k == 1 ? n : k == 2 ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
}

// Value of like men from their numbers: C(r1, k) + ... + r_k with r1 > r2 > ...
std::uint64_t LikeMenValue(std::vector<std::uint64_t> r) {
  // Sorting makes the value independent of which slot holds which of the like men.
  std::sort(r.rbegin(), r.rend());
  std::uint64_t v = 0;
  // The numbers 1, 5 and 3 are read as 5, 3, 1 and give C(5,3) + C(3,2) + C(1,1) = 10 + 3 + 1 =
  // 14. For k different numbers below n the values run from 0 to C(n,k) - 1, so they fill a digit
  // of that radix exactly.
  for (size_t i = 0; i < r.size(); ++i) v += Choose(r[i], static_cast<int>(r.size() - i));
  return v;
}

// Squares of the men of one side (list) with one class letter.
std::vector<int> SquaresOf(const tbtest::ClassMen& c, const tbtest::Position& p, int list, char letter) {
  // Slots 0 and 1 hold the white and the black king, so the other men start at 2.
  std::vector<int> out;
  for (size_t i = 2; i < c.men.size(); ++i) {
    if (c.men[i].list == list && c.men[i].letter == letter) out.push_back(p.sq[i]);
  }
  return out;
}

// Pattern letter -> class letter of a side ("A" of "qrr" is 'q'; "P" is 'p').
char LetterOf(const std::string& side_letters, char pattern_letter) {
  std::string pattern = Pattern(side_letters);
  // The letter must occur in the side's pattern; otherwise find returns npos and the access is out
  // of bounds.
  return side_letters[pattern.find(pattern_letter)];
}

// Folds the position, numbers the kings with the enumerated men, then appends the free digits. The
// row and the digits must belong to this class and side. The position is taken by value because
// the fold replaces it. The en-passant square is not read, so the result lies in the normal range.
std::uint64_t ReferenceIndex(const tbtest::ClassMen& c, int side, tbtest::Position p, const PatternRow& row,
                             const std::vector<Digit>& digits) {
  const std::string stm = SideLetters(c.name, side), other = SideLetters(c.name, 1 - side);
  // Fold: the side to move's king into a1-d4 (files a-d with pawns), then into the triangle.
  int nk = p.sq[side];
  if (c.pawns) {
    // Pawns allow only the mirror between left and right, since turning the ranks over would
    // reverse their direction of movement.
    if ((nk & 7) >= 4) p = tbtest::Apply(c, p, 1);
  } else {
    // Bit 1 mirrors the files and bit 2 the ranks. A king on g7 needs both and lands on b2.
    p = tbtest::Apply(c, p, ((nk & 7) >= 4 ? 1 : 0) | ((nk >> 3) >= 4 ? 2 : 0));
    // The fold has moved both kings, so their squares must be read again before the diagonal test.
    nk = p.sq[side];
    int ok = p.sq[1 - side];
    // The king must stand on or below the diagonal a1-h8; if it is on it, the other king decides
    // in the same way. With kings on a1 and a3 the second is above the diagonal, so the position
    // is transposed and a3 becomes c1. With both on the diagonal the position stays as it is.
    bool keep = (nk & 7) <= 3 && (nk >> 3) <= (nk & 7) && ((nk & 7) != (nk >> 3) || (ok >> 3) <= (ok & 7));
    if (!keep) p = tbtest::Apply(c, p, 4);
  }

  // Enumerated men, with the ranks reversed when a black side to move's pawns are among them.
  std::string column = row.enumerated;
  bool other_pawns = column.rfind("O:", 0) == 0;
  struct Group {
    int kind;
    std::vector<int> squares;
  };
  std::vector<Group> groups;
  if (other_pawns) {
    groups.push_back({KIND_OTHER_PAWN, SquaresOf(c, p, 1 - side, 'p')});
  } else {
    size_t at = 0;
    // Only the first letter of each group is looked up, because SquaresOf returns all the men of
    // that letter at once.
    while (at < column.size()) {
      size_t comma = column.find(',', at);
      if (comma == std::string::npos) comma = column.size();
      char letter = LetterOf(stm, column[at]);
      groups.push_back({KindOf(letter), SquaresOf(c, p, side, letter)});
      at = comma + 1;
    }
  }
  bool enumerated_pawns = false;
  // Relies on both pawn kinds having values no greater than KIND_PAWN and on all piece kinds
  // having greater ones.
  for (const Group& g : groups) enumerated_pawns |= g.kind <= KIND_PAWN;
  // XOR with 56 turns the ranks over and keeps the file, so a7 becomes a2. It applies to the kings
  // and the enumerated men alike, and also when the enumerated pawns belong to the other side.
  int flip = (c.pawns && side == 1 && enumerated_pawns) ? 56 : 0;
  int ek = p.sq[side] ^ flip, eo = p.sq[1 - side] ^ flip;
  std::uint64_t pair = c.pawns ? king_pair_pawns[ek][eo] : king_pair_pawnless[ek][eo];
  std::uint64_t enumerated = pair;
  // With no groups the number of the king pair is itself the enumerated part, and no offset table
  // is consulted.
  if (!groups.empty()) {
    std::vector<int> kinds;
    std::uint64_t v = 0;
    for (const Group& g : groups) {
      // Numbered among the squares allowed relative to the other king, the own king's square left out.
      const std::uint8_t* allowed = enum_squares[g.kind][eo];
      bool king_allowed = allowed[ek] != 255;
      // The own king blocks a square only if the kind may stand there at all; 255 marks squares
      // that are not allowed.
      std::uint64_t n = enum_counts[g.kind][eo] - (king_allowed ? 1 : 0);
      std::vector<std::uint64_t> r;
      for (int s : g.squares) {
        int x = s ^ flip;
        // Numbers rise with the square, so only men above the king move down by one: with the king
        // at number 4, a man at 10 becomes 9 and a man at 3 stays 3.
        r.push_back(allowed[x] - ((king_allowed && ek < x) ? 1 : 0));
      }
      // Each group is one digit whose radix is its own number of placements. Only the king's
      // square is taken out, so the radix still counts placements on the square of another
      // enumerated group.
      v = v * Choose(n, static_cast<int>(g.squares.size())) + LikeMenValue(r);
      for (size_t j = 0; j < g.squares.size(); ++j) kinds.push_back(g.kind);
    }
    std::sort(kinds.rbegin(), kinds.rend());
    const std::uint32_t* offsets =
        c.pawns ? (kinds.size() == 1   ? pawn_offsets1[kinds[0]]
                   : kinds.size() == 2 ? pawn_offsets2[kinds[0]][kinds[1]]
                                       : pawn_offsets3[kinds[0]][kinds[1]][kinds[2]])
                : (kinds.size() == 1   ? pawnless_offsets1[kinds[0]]
                   : kinds.size() == 2 ? pawnless_offsets2[kinds[0]][kinds[1]]
                                       : pawnless_offsets3[kinds[0]][kinds[1]][kinds[2]]);
    // The offset marks where the block of this king pair begins, and v is the place within the
    // block.
    enumerated = offsets[pair] + v;
  }

  // Free digits, in the unreversed coordinates.
  std::vector<int> enumerated_squares, enumerated_pawn_squares;
  for (const Group& g : groups) {
    for (int s : g.squares) {
      // These are the squares before the rank reversal. The free men are numbered on the
      // unreversed board, so mixing in reversed squares would exclude the wrong ones.
      enumerated_squares.push_back(s);
      if (g.kind <= KIND_PAWN) enumerated_pawn_squares.push_back(s);
    }
  }
  std::uint64_t index = enumerated;
  for (const Digit& d : digits) {
    bool pawns = d.group[0] == 'P';
    std::vector<int> men = SquaresOf(c, p, 1 - side, LetterOf(other, d.group[0]));
    // Free pawns give way to pawns only, which keeps their radix constant wherever the pieces and
    // kings stand. Free pieces give way to both kings and all enumerated men.
    std::vector<int> excluded = pawns ? enumerated_pawn_squares : enumerated_squares;
    if (!pawns) {
      excluded.push_back(p.sq[0]);
      excluded.push_back(p.sq[1]);
    }
    for (const std::string& name : d.excluded) {
      for (int s : SquaresOf(c, p, 1 - side, LetterOf(other, name[0]))) excluded.push_back(s);
    }
    // Pawns have the 48 squares a2 to h7. In knkn two kings and the enumerated knight are
    // excluded, which leaves 61.
    std::uint64_t n = (pawns ? 48 : 64) - excluded.size();
    // Checks the written radix against the squares actually left, so a wrong "excl." list is
    // noticed here. It has to be EXPECT: gtest's ASSERT macros return without a value and do not
    // fit a function that returns one.
    EXPECT_EQ(Choose(n, static_cast<int>(men.size())), d.radix) << c.name << " digit " << d.group;
    std::vector<std::uint64_t> r;
    for (int s : men) {
      int below = 0;
      for (int x : excluded) below += x < s;
      // Squares are renumbered without gaps: with men excluded on b1, c3 and h8, a piece on e4 is
      // 28 - 2 = 26. For pawns 8 is taken off first, so that a2 is 0.
      r.push_back(s - (pawns ? 8 : 0) - below);
    }
    // The first digit ends up as the most significant, directly below the enumerated part.
    index = index * d.radix + LikeMenValue(r);
  }
  return index;
}

TEST(TablebaseIndexReference, EveryFunctionFollowsItsLayout) {
  tbtest::EnsureTables();
  // The fixed seed makes a failing sample repeatable, as long as the order of rows and sides and
  // the number of samples stay the same.
  std::mt19937_64 random(77);
  for (int row = 1; row < TB_ROWS; ++row) {
    tbtest::ClassMen c = tbtest::MenOfRow(row);
    for (int side = 0; side < 2; ++side) {
      std::string stm = SideLetters(c.name, side), other = SideLetters(c.name, 1 - side);
      const PatternRow* pattern = FindPattern(c.pawns ? kPawns : kPawnless, stm, other);
      const FreeDigitsText* text = nullptr;
      for (const FreeDigitsText& t : kFreeDigits) {
        if (t.pawns == c.pawns && Pattern(stm) == t.stm && Pattern(other) == t.other) text = &t;
      }
      ASSERT_TRUE(pattern != nullptr && text != nullptr) << c.name;
      std::vector<Digit> digits = ParseDigits(text->text);
      // The radices are written down twice, in the pattern tables and in the digit texts. They
      // must agree in number and order before they are used to compute an index.
      ASSERT_EQ(digits.size(), pattern->radices.size()) << c.name;
      for (size_t i = 0; i < digits.size(); ++i) ASSERT_EQ(digits[i].radix, pattern->radices[i]) << c.name;
      // The five symmetric classes with pawns read their second side's table through the first's.
      bool exchanged = side == 1 && c.pawns && (table_descriptors[row].flags & TB_SYMMETRIC);
      for (int n = 0; n < 200; ++n) {
        // The last argument keeps positions with a usable en-passant square out; their indices lie
        // above the normal range, which ReferenceIndex does not compute.
        tbtest::Position p = tbtest::RandomLegalPosition(c, side, random, false);
        std::uint64_t expected;
        if (exchanged) {
          // Swapping the sides and then turning the ranks over makes it the same position with
          // white to move. Both sides have the same men, so the pattern and the digits chosen for
          // side 1 also fit side 0.
          tbtest::Position q = tbtest::Apply(c, tbtest::ExchangeSides(c, p), 2);  // colours exchanged
          expected = ReferenceIndex(c, 0, q, *pattern, digits);
        } else {
          expected = ReferenceIndex(c, side, p, *pattern, digits);
        }
        ASSERT_EQ(tbtest::Index(c, side, p), expected) << c.name << " side " << side << " sample " << n;
      }
    }
  }
}

}  // namespace
