// Registration: finds the table files of every class, side to move and part in a list of folders,
// checks them, records them for the block cache, and keeps the material trie that turns the piece
// counts of a position into its class row.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/output.h"
#include "platform/platform.h"
#include "tablebase/tablebase.h"

namespace tablebase {

// Looks in each listed folder for table files, tests their sizes and hands the accepted ones to
// the block cache, while a trie keyed by piece counts learns which class row each material belongs
// to. OpenTablebases clears the previous state, then goes down through RegisterTableParts to
// RegisterTableFile for each row, side and part. A bad file is merely skipped, but a failure such
// as exhausted memory goes through RegistrationFailure and, if the process survives, undoes the
// whole registration. FindTableIdByMaterial reads the trie afterwards, and ReleaseTablebases tears
// everything down.
int compressed_file_count = 0;
std::uint8_t drive_not_ready[26] = {};
std::uint8_t drive_checked[26] = {};
#if defined(TALVEK_PLUGIN)
int registration_failure_exits = 0;
#else
int registration_failure_exits = 1;
#endif
int registration_failed = 0;
int foreign_banner_files = 0;

namespace {

constexpr int NAME_BUFFER_SIZE = 1024;
constexpr std::uint64_t PART_BYTES = std::uint64_t{1} << 31;

// One level of the material trie: counts 0..n, each leading to the next level or, in the tenth
// level, to a signed row id.
struct TrieLevel {
  // The men still available at this level, which bounds the index into next or value; both arrays
  // have n + 1 entries and belong to the level.
  int n;
  TrieLevel** next;  // levels 1-9
  int* value;        // level 10
};

TrieLevel* material_trie = nullptr;

// Ends the process (console programs) or marks the registration as failed (plug-in).
void RegistrationFailure() {
  // This can return, so callers must still free what they hold and answer false; OpenTablebases
  // then sees the flag and stops its loops.
  if (registration_failure_exits) std::exit(1);
  registration_failed = 1;
}

// The budget shrinks by the count chosen at each level, so paths exist only for signatures whose
// sum stays within the first budget. With 4 men, choosing 3 at the first level leaves a second
// level that accepts just 0 or 1.
TrieLevel* AllocateTrieLevel(int budget, int depth) {
  auto* level = static_cast<TrieLevel*>(AllocateTableMemory(sizeof(TrieLevel)));
  level->n = budget;
  // The memory is not cleared, and FreeTrieLevel tells inner levels from last ones by a null next.
  level->next = nullptr;
  level->value = nullptr;
  if (depth < SIGNATURE_COUNTS - 1) {
    level->next = static_cast<TrieLevel**>(AllocateTableMemory(sizeof(TrieLevel*) * (budget + 1)));
    for (int c = 0; c <= budget; ++c) level->next[c] = AllocateTrieLevel(budget - c, depth + 1);
  } else {
    level->value = static_cast<int*>(AllocateTableMemory(sizeof(int) * (budget + 1)));
    // 0 means that no class is known, which is why row ids start at 1.
    for (int c = 0; c <= budget; ++c) level->value[c] = 0;
  }
  return level;
}

void FreeTrieLevel(TrieLevel* level) {
  if (level == nullptr) return;
  if (level->next != nullptr) {
    for (int c = 0; c <= level->n; ++c) FreeTrieLevel(level->next[c]);
    std::free(level->next);
  }
  std::free(level->value);
  std::free(level);
}

// Parts of one side: 1, or for a split table one per 2^31 bytes.
int PartCount(int row, int side) {
  const TableDescriptor& d = table_descriptors[row];
  if (!(d.flags & TB_SPLIT)) return 1;
  std::uint64_t bytes = d.positions[side] * ((d.flags & TB_ENTRIES16) ? 2 : 1);
  // The added 1 stands for the part that is not full: 3,000,000,000 one-byte positions give 1 + 1
  // = 2 parts.
  std::uint64_t parts = bytes / PART_BYTES + 1;
  return parts > MAX_TABLE_PARTS ? MAX_TABLE_PARTS : static_cast<int>(parts);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The drive check of folders that begin with a drive letter and a colon: a drive whose root cannot
// be searched counts as not ready for the rest of this registration.
bool DriveUsable(const char* directory) {
  char c = directory[0];
  // An empty folder name fails the letter test first, so directory[1] is not read past its end.
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) || directory[1] != ':') return true;
  int letter = (c | 0x20) - 'a';
  if (drive_not_ready[letter]) return false;
  if (!drive_checked[letter]) {
    std::string root(directory, 2);
    // Without the slash, a drive letter and colon would mean the current folder of that drive, not
    // its root.
    root += '/';
    if (!platform::IsDirectory(root)) {
      drive_not_ready[letter] = 1;
      return false;
    }
    // Both outcomes are remembered, since this is asked again for every row, side and part.
    drive_checked[letter] = 1;
  }
  return true;
}

// A file that is damaged or not a table of ours is left out; the other tables stay in use.
bool RefuseTableFile(std::FILE* file, const char* name, BlockIndex* index) {
  if (file != nullptr) std::fclose(file);
  FreeBlockIndex(index);
  output::PrintToConsole("table file %s not used\n", name);
  return false;
}

void ReportHeaderError(const char* name, int code) {
  output::PrintToConsole("*** Unable to read %s - ", name);
  // Only the low byte selects the message; the default case prints the whole code.
  switch (code & 0xFF) {
    case TB_ERR_KIND_READ: output::PrintToConsole("read error\n"); break;
    case TB_ERR_KIND_MEMORY: output::PrintToConsole("out of memory\n"); break;
    case TB_ERR_KIND_BROKEN: output::PrintToConsole("file broken\n"); break;
    default: output::PrintToConsole("error %d\n", code); break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The material trie.

void CreateMaterialTrie() {
  // Four men besides the two kings make the six-man limit. An existing trie is kept with its
  // entries.
  if (material_trie == nullptr) material_trie = AllocateTrieLevel(4, 0);
}

void FreeMaterialTrie() {
  FreeTrieLevel(material_trie);
  material_trie = nullptr;
}

int CountClassPieces(const char* text, int counts[5]) {
  for (int i = 0; i < 5; ++i) counts[i] = 0;
  int pos = 0;
  for (; text[pos] != '\0' && text[pos] != 'k'; ++pos) {
    switch (text[pos]) {
      case 'n': ++counts[1]; break;
      case 'b': ++counts[2]; break;
      case 'r': ++counts[3]; break;
      case 'q': ++counts[4]; break;
      default: ++counts[0]; break;
    }
  }
  return pos;
}

void ComputeClassSignature(const char* class_name, int signature[SIGNATURE_COUNTS]) {
  // The leading king is skipped so that the next 'k' divides the sides. "kqkr" gives one queen at
  // index 4 and one rook at index 5 + 3 = 8.
  const char* text = class_name[0] == 'k' ? class_name + 1 : class_name;
  int end = CountClassPieces(text, signature);
  if (text[end] == 'k') {
    CountClassPieces(text + end + 1, signature + 5);
  } else {
    for (int i = 5; i < SIGNATURE_COUNTS; ++i) signature[i] = 0;
  }
}

bool StoreInTrie(const int signature[SIGNATURE_COUNTS], int value) {
  CreateMaterialTrie();
  TrieLevel* level = material_trie;
  for (int i = 0; i < SIGNATURE_COUNTS - 1; ++i) {
    // The bound is what earlier counts left over, so too many men in total are refused here even
    // if each count is small: after 3 pawns, 2 knights fail against n = 1.
    if (signature[i] < 0 || signature[i] > level->n) return false;
    level = level->next[signature[i]];
  }
  int last = signature[SIGNATURE_COUNTS - 1];
  if (last < 0 || last > level->n) return false;
  level->value[last] = value;
  return true;
}

int FindTableIdByMaterial(const int signature[SIGNATURE_COUNTS]) {
  const TrieLevel* level = material_trie;
  if (level == nullptr) return 0;
  for (int i = 0; i < SIGNATURE_COUNTS - 1; ++i) {
    if (signature[i] < 0 || signature[i] > level->n) return 0;
    level = level->next[signature[i]];
  }
  int last = signature[SIGNATURE_COUNTS - 1];
  if (last < 0 || last > level->n) return 0;
  return level->value[last];
}

bool EnterMaterialClass(int row) {
  if (row < 1 || row >= TB_ROWS) return false;
  int signature[SIGNATURE_COUNTS];
  ComputeClassSignature(table_descriptors[row].class_name, signature);
  if (!StoreInTrie(signature, row)) return false;
  // Both sides have the same men here, so the exchanged signature would be the same entry and -row
  // would overwrite +row.
  if (table_descriptors[row].flags & TB_SYMMETRIC) return true;
  int exchanged[SIGNATURE_COUNTS];
  for (int i = 0; i < 5; ++i) {
    exchanged[i] = signature[i + 5];
    exchanged[i + 5] = signature[i];
  }
  // The negative id tells the reader that the colours are reversed against the class name.
  return StoreInTrie(exchanged, -row);
}

// ---------------------------------------------------------------------------------------------
// Files.

bool VerifyTableSize(int row, int side, std::uint64_t found, const char* file_name) {
  const TableDescriptor& d = table_descriptors[row];
  std::uint64_t p = d.positions[side];
  // A descriptor without a position count offers nothing to compare, so any size passes.
  if (p == 0) return true;
  std::uint64_t f = p, l = p;
  if (d.flags & TB_SPLIT) {
    // Sizes are in positions, not bytes: a full part of 2^31 bytes holds 2^30 two-byte entries.
    f = (d.flags & TB_ENTRIES16) ? (std::uint64_t{1} << 30) : (std::uint64_t{1} << 31);
    // What remains for the last part: 3,000,000,000 one-byte positions leave 852,516,352. Either
    // size is accepted, as the part number is not known here.
    l = p % f;
  }
  if (found == f || found == l) return true;
  output::PrintToConsole("*** %s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", file_name, f, l, found);
  return false;
}

bool RegisterTableFile(const char* directory, int row, int side, int part) {
  if (row < 1 || row >= TB_ROWS || (side & ~1) != 0 || part < 0 || part >= MAX_TABLE_PARTS) return false;
  const TableDescriptor& d = table_descriptors[row];
  const bool split = (d.flags & TB_SPLIT) != 0;
  // A symmetric class keeps its single table under side 0, whichever side was asked for.
  const int stored_side = (d.flags & TB_SYMMETRIC) ? 0 : side;
  // An earlier folder in the list wins; a part already registered counts as success and is not
  // opened again.
  if (table_files[row].file_path[stored_side][part] != nullptr) return true;
  if (!DriveUsable(directory)) return false;

  // directory/class[.part].nbw or .nbb
  const char* extension = side == 0 ? "nbw" : "nbb";
  std::string folder(directory);
  if (folder.size() + 32 >= NAME_BUFFER_SIZE) return false;
  // An empty folder stays empty, which makes the name relative to the current folder; a slash
  // would point at the root.
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
  std::string base = folder + d.class_name;
  if (split) {
    base += '.';
    // Parts from 10 on are named by letters: part 9 is '9', part 10 is 'a'.
    base += static_cast<char>(part < 10 ? '0' + part : 'a' + part - 10);
  }
  // Remembers where the extension's dot goes, so that it can be replaced below: "kqkr.nbw" becomes
  // "kqkr_nbw.emd".
  const std::size_t dot = base.size();
  base += '.';
  base += extension;

  // The names tried, in order; all but the first are compressed files.
  std::string names[5];
  int name_count = 0;
  names[name_count++] = base;
  names[name_count++] = base + ".emd";
  if (!split) {
    std::string underscored = base;
    underscored[dot] = '_';
    names[name_count++] = underscored + ".emd";
    names[name_count++] = underscored + "_emd";
  }
  if (row <= 110) names[name_count++] = folder + d.class_name + extension + ".emd";
  std::FILE* file = nullptr;
  int taken = -1;
  // The first name that opens is final: if that file is refused later, the remaining names are not
  // tried.
  for (int i = 0; i < name_count && file == nullptr; ++i) {
    file = std::fopen(names[i].c_str(), "rb");
    if (file != nullptr) taken = i;
  }
  if (file == nullptr) return false;
  const char* name = names[taken].c_str();

  BlockIndex* index = nullptr;
  if (taken > 0) {
    ++compressed_file_count;
    int code = ReadCompressedHeader(file, &index);
    if (code != 0) {
      ReportHeaderError(name, code);
      // Memory running out is no fault of the file.
      if ((code & 0xFF) == TB_ERR_KIND_MEMORY) {
        std::fclose(file);
        RegistrationFailure();
        return false;
      }
      return RefuseTableFile(file, name, nullptr);
    }
    if (index->block_size != BLOCK_BYTES) {
      output::PrintToConsole("*** %s: Unsupported block size %d\n", name, static_cast<int>(index->block_size));
      return RefuseTableFile(file, name, index);
    }
    // All blocks but the last are full, with 8192 bytes or 4096 two-byte entries. Three blocks
    // ending in 1000 bytes hold 17384 one-byte positions, or 8692 two-byte ones.
    std::uint64_t found = (d.flags & TB_ENTRIES16)
                              ? std::uint64_t(index->block_count - 1) * 4096 + index->last_block_size / 2
                              : std::uint64_t(index->block_count - 1) * 8192 + index->last_block_size;
    // Without blocks there is no last one, and the formula above has no meaning.
    if (index->block_count == 0) found = 0;
    if (!VerifyTableSize(row, side, found, name)) return RefuseTableFile(file, name, index);
  } else if (!(d.flags & TB_ENTRIES16) && d.positions[side] < PART_BYTES) {
    std::int64_t length = platform::FileSize(file);
    if (length < 0) {
      output::PrintToConsole("*** Seek in %s failed\n", name);
      return RefuseTableFile(file, name, nullptr);
    }
    if (!VerifyTableSize(row, side, static_cast<std::uint64_t>(length), name)) {
      return RefuseTableFile(file, name, nullptr);
    }
  }
  std::fclose(file);
  // Read before the index is handed to StoreTablePart, and counted only once the file has been
  // registered.
  const bool foreign_banner = index != nullptr && index->foreign_banner;

  if (!EnterMaterialClass(row)) {
    output::PrintToConsole("*** Unable to register %s\n", name);
    FreeBlockIndex(index);
    RegistrationFailure();
    return false;
  }
  // On failure the index still belongs to this function and is freed here; after success it must
  // not be touched.
  if (!StoreTablePart(row, stored_side, part, name, index)) {
    output::PrintToConsole("*** Cannot allocate %d bytes of memory\n", static_cast<int>(std::strlen(name) + 1));
    FreeBlockIndex(index);
    RegistrationFailure();
    return false;
  }
  if (foreign_banner) ++foreign_banner_files;
  return true;
}

bool RegisterTableParts(int row, const char* directory, int side) {
  if (row < 1 || row >= TB_ROWS || (side & ~1) != 0) return false;
  const int parts = PartCount(row, side);
  bool first = false;
  for (int part = 0; part < parts; ++part) {
    // Parts are taken in order and the first one missing ends the search, so no later part is
    // registered from this folder after a gap.
    if (!RegisterTableFile(directory, row, side, part)) break;
    if (part == 0) first = true;
  }
  // Part 0 decides the answer; a split table with later parts missing still counts as found.
  return first;
}

int OpenTablebases(const char* list) {
  registration_failed = 0;
  foreign_banner_files = 0;
  std::memset(drive_not_ready, 0, sizeof drive_not_ready);
  std::memset(drive_checked, 0, sizeof drive_checked);
  egtb_memory_bytes = 0;

  CloseAllTableFiles();
  ResetTableLock(lru_lock);
  ResetTableLock(decode_pool_lock);
  for (auto& files : table_files) {
    ResetTableLock(files.file_lock[0]);
    ResetTableLock(files.file_lock[1]);
  }
  BuildIndexTables();
  CreateMaterialTrie();

  // Drops every registration; the cache is re-carved, so no node belongs to a freed bucket table.
  ReleaseTableParts();
  for (auto& slot : decode_pool) {
    FreeDecodeBuffer(slot);
    slot = nullptr;
  }
  // The old registrations are already gone at this point, so a null list works as a plain reset.
  if (list == nullptr) return 0;

  int largest = 0;
  const char* start = list;
  for (;;) {
    const char* end = start;
    while (*end != '\0' && *end != ',' && *end != ';') ++end;
    // "a;b;" gives the folders "a", "b" and an empty one, and an empty list gives just the empty
    // one.
    std::string directory(start, static_cast<std::size_t>(end - start));
    for (int row = 1; row < TB_ROWS && !registration_failed; ++row) {
      if (RegisterTableParts(row, directory.c_str(), 0) && row > largest) largest = row;
      if (registration_failed) break;
      if (!(table_descriptors[row].flags & TB_SYMMETRIC) && RegisterTableParts(row, directory.c_str(), 1) &&
          row > largest) {
        largest = row;
      }
    }
    if (registration_failed || *end == '\0') break;
    start = end + 1;
  }

  // Only compressed tables need decode buffers, so plain tables alone cost no such memory.
  if (!registration_failed && compressed_file_count != 0) {
    for (auto& slot : decode_pool) {
      if (slot != nullptr) continue;
      int code = AllocateDecodeBuffer(&slot);
      if (code != 0) {
        slot = nullptr;
        output::PrintToConsole("*** Cannot allocate decode block: error code %d\n", code);
        RegistrationFailure();
        break;
      }
    }
  }
  if (registration_failed) {
    // Nothing may stay half registered: tables accepted before the failure are dropped along with
    // the buffers.
    ReleaseTableParts();
    for (auto& slot : decode_pool) {
      FreeDecodeBuffer(slot);
      slot = nullptr;
    }
    return -1;
  }
  // Rows are ordered by men: 1 to 5 have three, 6 to 35 four, 36 to 145 five, and higher ones six.
  // A largest row of 40 therefore answers 5.
  if (largest > 145) return 6;
  if (largest > 35) return 5;
  if (largest >= 6) return 4;
  if (largest >= 1) return 3;
  return 0;
}

int ReleaseTablebases() {
  ReleaseTableParts();
  for (auto& slot : decode_pool) {
    FreeDecodeBuffer(slot);
    slot = nullptr;
  }
  // With the trie gone, FindTableIdByMaterial answers 0 for any material. A later OpenTablebases
  // builds the trie and the index tables anew.
  FreeMaterialTrie();
  FreeIndexTables();
  return 1;
}

}  // namespace tablebase
