/*
 * Opens book files assembled byte by byte and checks which of them the engine accepts, what it
 * prints and what it can read or write in them. A helper lays out the bucket table, one bucket and
 * the version word; the fixture writes those bytes as book.bin and opens the folder. Acceptance is
 * judged by the global book pointers, so they have to be closed between cases. Both ways of
 * opening, at start-up and by "book on", must refuse the same books.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "book/book.h"
#include "book/book_support.h"
#include "console/console.h"
#include "support/console_support.h"

namespace {

using booktest::BookFolderTest;

// Lowest byte first, whatever the host's byte order: 131072, which is 0x00020000, becomes the
// bytes 00 00 02 00.
std::string Word(std::uint32_t w) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(w >> (8 * i));
  return s;
}

// A book of one bucket (number 5) with count records, the table entry and count as given.
std::string HandMadeBook(std::int32_t offset, std::int32_t count, int records, std::uint32_t version) {
  std::string file;
  // The table has 32768 entries of 4 bytes, 131072 bytes in all, so that is the offset of the
  // first bucket. 0xFFFFFFFF marks an empty bucket.
  for (int b = 0; b < 32768; ++b) file += Word(b == 5 ? static_cast<std::uint32_t>(offset) : 0xFFFFFFFFu);
  file += Word(static_cast<std::uint32_t>(count));
  for (int i = 0; i < records; ++i) {
    book::BookRecord r{};
    // Bits 49 and up hold the bucket number, and adding i keeps the keys inside bucket 5 in
    // ascending order, as the format requires.
    r.key = (std::uint64_t{5} << 49) + static_cast<std::uint64_t>(i);
    book::SetRecordPlayCount(r, 1);
    r.cap_score = book::NO_CAP_SCORE;
    unsigned char bytes[20];
    book::EncodeBookRecord(r, bytes);
    file.append(reinterpret_cast<char*>(bytes), 20);
  }
  return file + Word(version);
}

class BookFiles : public BookFolderTest {
 protected:
  // Returns everything printed while opening. That can include messages about books.bin, so
  // callers search the text for their message instead of comparing all of it.
  std::string OpenWith(const std::string& bytes) {
    booktest::WriteFile(Path("book.bin"), bytes);
    ::testing::internal::CaptureStdout();
    book::OpenBookFiles(folder_.c_str());
    return ::testing::internal::GetCapturedStdout();
  }
};

// Each bad case damages one number of an otherwise sound file. The sound one is 131072 + 4 + 3 x
// 20 + 4 = 131140 bytes; a count of 4 would need records up to 131156. The huge count times 20
// wraps to -20 in 32 bits, so the size check has to be done in a wider type.
TEST_F(BookFiles, DamagedBooksAreRefused) {
  struct Case {
    const char* what;
    std::int32_t offset, count;
    int records;
    bool good;
  } cases[] = {
      {"sound", 131072, 3, 3, true},
      {"count past the end", 131072, 4, 3, false},
      {"negative count", 131072, -1, 3, false},
      {"offset past the end", 1 << 30, 3, 3, false},
      {"offset inside the table", 100, 3, 3, false},
      {"huge count", 131072, 0x7FFFFFFF, 3, false},
  };
  for (const Case& c : cases) {
    const std::string bytes = HandMadeBook(c.offset, c.count, c.records, (19 << 16) | 19);
    const std::string printed = OpenWith(bytes);
    EXPECT_EQ(book::book_file != nullptr, c.good) << c.what << "\n" << printed;
    if (!c.good) {
      EXPECT_NE(printed.find("is damaged"), std::string::npos) << c.what;
    }
    // A reader given the stream anyway never trusts the bad numbers.
    std::FILE* raw = std::fopen(Path("book.bin").c_str(), "rb");
    book::BookBucket bucket;
    EXPECT_EQ(book::ReadBookBucket(raw, std::uint64_t{5} << 49, bucket), c.good ? 1 : 0) << c.what;
    // A refused bucket must also come back empty, so that a caller looping over the records sees
    // none.
    EXPECT_EQ(bucket.records.size(), c.good ? 3u : 0u) << c.what;
    std::fclose(raw);
    book::CloseBookFiles();
  }
  // Shorter than its table.
  OpenWith("short");
  EXPECT_EQ(book::book_file, nullptr);

  // "book on" refuses a damaged book the same way, saying why.
  booktest::WriteFile(Path("book.bin"), HandMadeBook(131072, 4, 3, (19 << 16) | 19));
  // The closing line is printed even when the book was refused, so code using the book has to test
  // the pointer and not rely on the message.
  EXPECT_EQ(testsupport::RunCaptured("book on"),
            "ERROR!  book file [" + folder_ + "/book.bin] is damaged (bucket count beyond the end of the file), not used.\n"
            "book file enabled.\n");
  EXPECT_EQ(book::book_file, nullptr);
}

TEST_F(BookFiles, VersionCheck) {
  // The upper half of the word is the main version and decides alone: 16 with 20 below it is still
  // too old, while 17 << 16, version 17.0 exactly, is the lowest accepted.
  std::string printed = OpenWith(HandMadeBook(131072, 1, 1, (16 << 16) | 20));
  EXPECT_EQ(book::book_file, nullptr);
  EXPECT_NE(printed.find("\nERROR!  book.bin not made by version 17.0 or later\n"), std::string::npos);
  book::CloseBookFiles();
  OpenWith(HandMadeBook(131072, 1, 1, 17 << 16));
  EXPECT_NE(book::book_file, nullptr);
  book::CloseBookFiles();

  // "book on" refuses the old book as start-up does, with the start book, so that neither the
  // book choice nor learning uses it.
  booktest::WriteFile(Path("book.bin"), HandMadeBook(131072, 1, 1, (16 << 16) | 20));
  booktest::WriteFile(Path("books.bin"), HandMadeBook(131072, 1, 1, (19 << 16) | 19));
  printed = OpenWith(HandMadeBook(131072, 1, 1, (16 << 16) | 20));
  EXPECT_EQ(book::book_file, nullptr);
  EXPECT_EQ(testsupport::RunCaptured("book on"),
            "\nERROR!  book.bin not made by version 17.0 or later\nbook file enabled.\n");
  EXPECT_EQ(book::book_file, nullptr);
  // The start book has a good version of its own but is not kept open without the main book.
  EXPECT_EQ(book::start_book_file, nullptr);
  EXPECT_EQ(book::books_file, nullptr);
  // A book of a later version opens.
  booktest::WriteFile(Path("book.bin"), HandMadeBook(131072, 1, 1, 17 << 16));
  EXPECT_EQ(testsupport::RunCaptured("book on"), "book file enabled.\n");
  EXPECT_NE(book::book_file, nullptr);
}

TEST_F(BookFiles, StartUpMessages) {
  ::testing::internal::CaptureStdout();
  book::OpenBookFiles(folder_.c_str());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "unable to open book file [" + folder_ + "/book.bin].\nbook is disabled\n"
                     "unable to open book file [" + folder_ + "/books.bin].\n");
}

TEST_F(BookFiles, EmptyBucketAndRewrite) {
  OpenWith(HandMadeBook(131072, 2, 2, (19 << 16) | 19));
  ASSERT_NE(book::book_file, nullptr);
  book::BookBucket bucket;
  EXPECT_EQ(book::ReadBookBucket(book::book_file, std::uint64_t{6} << 49, bucket), 0);
  // The low bits, here 12345, play no part in finding the bucket; any key with 5 in its top 15
  // bits reads the same one.
  ASSERT_EQ(book::ReadBookBucket(book::book_file, (std::uint64_t{5} << 49) | 12345, bucket), 1);
  ASSERT_EQ(bucket.records.size(), 2u);
  bucket.records[1].learn = 0.5f;
  bucket.records[1].cap_score = -7;
  ASSERT_EQ(book::WriteBookBucket(book::book_file, bucket), 1);
  // The file is read while the book is still open, so the write must have reached it by the time
  // WriteBookBucket returns. The untouched count shows that the rest of the record is written back
  // unchanged.
  const auto records = booktest::ReadBookIndependently(booktest::ReadFile(Path("book.bin")), (19 << 16) | 19);
  const booktest::FileRecord& r = records.at((std::uint64_t{5} << 49) + 1);
  EXPECT_EQ(r.learn, 0.5f);
  EXPECT_EQ(r.cap, -7);
  EXPECT_EQ(r.count, 1u);
}

}  // namespace
