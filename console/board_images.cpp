// The square images of HTML diagrams, drawn from small piece silhouettes and written as GIF files.
// The encoder sends every pixel as a literal code and starts a fresh code table before the code
// width would grow, which every GIF reader decodes and which needs no compression tables.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/annotate.h"
#include "output/output.h"

namespace console {

using output::CloseWrittenFile;

namespace {

constexpr int kArtSize = 20;  // silhouettes are 20 x 20 cells
constexpr int kScale = 2;     // each cell is 2 x 2 pixels
constexpr int kImageSize = kArtSize * kScale;

// Palette indices.
constexpr int kLightSquare = 0, kDarkSquare = 1, kWhiteInk = 2, kBlackInk = 3;
constexpr unsigned char kPalette[8][3] = {{240, 217, 181}, {181, 136, 99}, {255, 255, 255}, {0, 0, 0},
                                          {0, 0, 0},       {0, 0, 0},      {0, 0, 0},       {0, 0, 0}};

using Art = const char* const[kArtSize];

constexpr Art kPawnArt = {
    "....................", "....................", "....................", "....................",
    "........####........", ".......######.......", ".......######.......", ".......######.......",
    "........####........", ".......######.......", "........####........", "........####........",
    ".......######.......", "......########......", ".....##########.....", "....############....",
    "....############....", "....................", "....................", "...................."};
constexpr Art kKnightArt = {
    "....................", ".........#.#........", "........######......", ".......########.....",
    "......##########....", ".....###.########...", ".....############...", "....#############...",
    "....######..######..", ".....###....######..", "...........######...", "..........#######...",
    ".........########...", "........#########...", ".......##########...", "......###########...",
    ".....############...", "....##############..", "....##############..", "...................."};
constexpr Art kBishopArt = {
    "....................", "....................", ".........##.........", "........####........",
    ".......###.##.......", "......###.####......", "......##.#####......", "......########......",
    ".......######.......", "........####........", ".......######.......", "........####........",
    "........####........", ".......######.......", "......########......", "...######..######...",
    "..#######..#######..", "....................", "....................", "...................."};
constexpr Art kRookArt = {
    "....................", "....................", "....................", "....##..####..##....",
    "....##..####..##....", "....############....", ".....##########.....", "......########......",
    "......########......", "......########......", "......########......", "......########......",
    "......########......", ".....##########.....", "....############....", "...##############...",
    "...##############...", "....................", "....................", "...................."};
constexpr Art kQueenArt = {
    "....................", "....................", "..#.....#..#.....#..", "..##...##..##...##..",
    "..###.###..###.###..", "...##############...", "...##############...", "....############....",
    "....############....", ".....##########.....", ".....##########.....", "......########......",
    ".....##########.....", "....############....", "...##############...", "...##############...",
    "....................", "....................", "....................", "...................."};
constexpr Art kKingArt = {
    "....................", "....................", ".........##.........", ".......######.......",
    ".........##.........", ".........##.........", "..####..####..####..", ".######.####.######.",
    ".##################.", ".##################.", "..################..", "...##############...",
    "....############....", "....############....", "....############....", "...##############...",
    "...##############...", "....................", "....................", "...................."};

// By unsigned piece code (1 pawn, 2 knight, 3 king, 5 bishop, 6 rook, 7 queen).
const Art* ArtOfPiece(int code) {
  switch (code) {
    case 1: return &kPawnArt;
    case 2: return &kKnightArt;
    case 3: return &kKingArt;
    case 5: return &kBishopArt;
    case 6: return &kRookArt;
    case 7: return &kQueenArt;
    default: return nullptr;
  }
}

bool Inked(const Art& art, int x, int y) {
  if (x < 0 || y < 0 || x >= kImageSize || y >= kImageSize) return false;
  const char* row = art[y / kScale];
  const std::size_t cell = static_cast<std::size_t>(x / kScale);
  return cell < std::strlen(row) && row[cell] == '#';
}

// Palette index of every pixel, row by row: the square, the piece's body and a one-pixel rim of
// the opposite colour around it so that either colour stands out on either square.
std::string Pixels(int dark, int piece) {
  std::string pixels(static_cast<std::size_t>(kImageSize * kImageSize), static_cast<char>(dark ? kDarkSquare : kLightSquare));
  const Art* art = ArtOfPiece(piece < 0 ? -piece : piece);
  if (!art) return pixels;
  const int body = piece > 0 ? kWhiteInk : kBlackInk;
  const int rim = piece > 0 ? kBlackInk : kWhiteInk;
  for (int y = 0; y < kImageSize; ++y) {
    for (int x = 0; x < kImageSize; ++x) {
      char& pixel = pixels[static_cast<std::size_t>(y * kImageSize + x)];
      if (Inked(*art, x, y)) {
        pixel = static_cast<char>(body);
        continue;
      }
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (Inked(*art, x + dx, y + dy)) pixel = static_cast<char>(rim);
    }
  }
  return pixels;
}

// Variable-width codes packed from the least significant bit, as GIF streams them.
class CodePacker {
 public:
  void Put(int code, int width) {
    accumulator_ |= static_cast<unsigned>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<char>(accumulator_ & 0xff));
      accumulator_ >>= 8;
      bits_ -= 8;
    }
  }
  std::string Finish() {
    if (bits_ > 0) bytes_.push_back(static_cast<char>(accumulator_ & 0xff));
    accumulator_ = 0;
    bits_ = 0;
    return bytes_;
  }

 private:
  unsigned accumulator_ = 0;
  int bits_ = 0;
  std::string bytes_;
};

void PutWord(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

}  // namespace

std::string BoardImageGif(int dark, int piece) {
  const std::string pixels = Pixels(dark, piece);
  std::string gif = "GIF89a";
  PutWord(gif, kImageSize);
  PutWord(gif, kImageSize);
  gif.push_back(static_cast<char>(0xF2));  // global colour table of 8 entries
  gif.push_back(0);
  gif.push_back(0);
  for (const auto& colour : kPalette)
    for (unsigned char component : colour) gif.push_back(static_cast<char>(component));
  gif.push_back(',');
  PutWord(gif, 0);
  PutWord(gif, 0);
  PutWord(gif, kImageSize);
  PutWord(gif, kImageSize);
  gif.push_back(0);

  // Minimum code size 3: clear code 8, end code 9, and 4-bit codes while at most six literals
  // follow each clear code (the table then ends at code 14, below the width change at 16).
  constexpr int kMinimumCodeSize = 3, kClear = 8, kEnd = 9, kWidth = 4, kLiteralsPerClear = 6;
  gif.push_back(static_cast<char>(kMinimumCodeSize));
  CodePacker packer;
  int since_clear = kLiteralsPerClear;
  for (char pixel : pixels) {
    if (since_clear == kLiteralsPerClear) {
      packer.Put(kClear, kWidth);
      since_clear = 0;
    }
    packer.Put(static_cast<unsigned char>(pixel), kWidth);
    ++since_clear;
  }
  packer.Put(kEnd, kWidth);
  const std::string data = packer.Finish();
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t length = data.size() - at < 255 ? data.size() - at : 255;
    gif.push_back(static_cast<char>(length));
    gif.append(data, at, length);
  }
  gif.push_back(0);
  gif.push_back(';');
  return gif;
}

int WriteBoardImages(const std::string& folder) {
  const std::filesystem::path images = std::filesystem::path(folder.empty() ? "." : folder) / "bitmaps";
  std::error_code error;
  std::filesystem::create_directories(images, error);
  int written = 0;
  for (int dark = 0; dark <= 1; ++dark) {
    for (int piece = -7; piece <= 7; ++piece) {
      if (piece == 4 || piece == -4) continue;
      const std::string name = BoardImageName(dark, piece);
      const std::filesystem::path file = images / (name + ".gif");
      // Exclusive creation: an image that is there already (perhaps one's own) is never replaced.
      std::FILE* out = std::fopen(file.string().c_str(), "wbx");
      if (!out) continue;
      const std::string gif = BoardImageGif(dark, piece);
      std::fwrite(gif.data(), 1, gif.size(), out);
      if (!CloseWrittenFile(out, file.string())) {
        // A part of an image would be kept for good, as nothing replaces it; the images after it
        // would fail the same way (a full disk).
        std::filesystem::remove(file, error);
        return written;
      }
      ++written;
    }
  }
  return written;
}

}  // namespace console
