/*
 * Checks the reading of a ZIP archive's directory, from single numbers up to the whole list of
 * entries. Bytes reads little-endian numbers and refuses those that do not fit in the data.
 * ReadPackageDirectory finds the end record, goes to the place it states and collects the entries
 * from there. WithDirectoryAt changes that place in a sound archive, so that each way of pointing
 * wrong can be tried by itself.
 */
#include "package/PackageDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/package/ZipMaker.h"
#include "tests/support/StatusAssert.h"

namespace tcv {
namespace {

using test::MakeZip;

TEST(PackageDirectoryBytes, NumbersThatWouldRunPastTheEndAreNotRead) {
  const unsigned char data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  Bytes bytes{data, sizeof data};
  struct Read {
    size_t at;
    int width;
    bool read;
    uint32_t value;
  };
  // The byte at the lowest place counts least: 0x01, 0x02 give 0x0201. The last two places are
  // chosen for overflow: the largest size_t less 1, plus a width of 2, wraps round to 0, so a
  // check that merely compared this sum with the length would let the read through.
  const Read reads[] = {
      {0, 2, true, 0x0201},
      {3, 2, true, 0x0504},
      {4, 2, false, 0},
      {5, 2, false, 0},
      {0, 4, true, 0x04030201},
      {1, 4, true, 0x05040302},
      {2, 4, false, 0},
      {std::numeric_limits<size_t>::max() - 1, 2, false, 0},
      {std::numeric_limits<size_t>::max() - 2, 4, false, 0},
  };
  for (const Read& r : reads) {
    // Marks that no read here yields: finding them unchanged shows that a refused read leaves its
    // output alone.
    uint16_t narrow = 0xBEEF;
    uint32_t wide = 0xDEADBEEF;
    bool read = r.width == 2 ? bytes.U16(r.at, &narrow) : bytes.U32(r.at, &wide);
    uint32_t value = r.width == 2 ? narrow : wide;
    EXPECT_EQ(r.read, read) << r.at << " width " << r.width;
    EXPECT_EQ(r.read ? r.value : (r.width == 2 ? 0xBEEFu : 0xDEADBEEFu), value)
        << r.at << " width " << r.width;
  }
}

// The directory's first entry begins where the end record says; offset 16
// of the end record holds that place.
std::string WithDirectoryAt(std::string zip, uint32_t start) {
  // Holds for archives without a comment, where the end record is exactly the last 22 bytes.
  size_t end = zip.size() - 22;
  // Lowest byte first, as the format stores it: 22 becomes 0x16, 0, 0, 0.
  for (int i = 0; i < 4; ++i) zip[end + 16 + i] = static_cast<char>(start >> (8 * i));
  return zip;
}

TEST(PackageDirectory, ADirectoryThatCannotBeReadFailsWithItsCause) {
  std::string zip = MakeZip({{"a.txt", "one"}, {"b.txt", "two"}});
  size_t end = zip.size() - 22;
  struct Case {
    const char* what;
    std::string archive;
    const char* text;
  };
  // The start is compared with the place of the end record, not with the archive's length. A start
  // 10 bytes before it passes that check but leaves too little room for an entry. A start of 0 has
  // room, but a member's local header stands there, with another signature.
  const Case cases[] = {
      {"no archive", "plain text, long enough to hold an end record somewhere", "no end record"},
      {"cut inside the end record", zip.substr(0, zip.size() - 1), "no end record"},
      {"directory past the end", WithDirectoryAt(zip, static_cast<uint32_t>(zip.size())),
       "the directory begins past the end record"},
      // Nothing to list, but no directory for the package's digest either.
      {"no entries, directory past the end record",
       WithDirectoryAt(MakeZip({}), 22), "the directory begins past the end record"},
      {"directory a few bytes before the end record",
       WithDirectoryAt(zip, static_cast<uint32_t>(end - 10)), "a directory entry is damaged"},
      {"directory where no entry begins", WithDirectoryAt(zip, 0),
       "a directory entry is damaged"},
  };
  for (const Case& c : cases) {
    // Begins with one entry, so the list is empty afterwards only if a failure clears it.
    std::vector<DirectoryEntry> entries = {DirectoryEntry()};
    Status status = ReadPackageDirectory(reinterpret_cast<const unsigned char*>(c.archive.data()),
                                         c.archive.size(), &entries);
    EXPECT_TRUE(test::FailsWith(ErrorKind::kBadData, status)) << c.what;
    EXPECT_EQ(c.text, status.text()) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
  }
}

TEST(PackageDirectory, ListsEveryEntryInItsOrder) {
  std::string zip = MakeZip({{"a.txt", "one"}, {"Data/", ""}, {"Data/b.txt", "two", false}});
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(test::IsOk(ReadPackageDirectory(
      reinterpret_cast<const unsigned char*>(zip.data()), zip.size(), &entries)));
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("a.txt", entries[0].Name);
  // The unpacked length, that of "one".
  EXPECT_EQ(3u, entries[0].Size);
  EXPECT_EQ("Data/", entries[1].Name);
  EXPECT_EQ("Data/b.txt", entries[2].Name);
  // Method 0 is ZIP's mark for a stored member, asked for by the false given to MakeZip.
  EXPECT_EQ(0, entries[2].Method);
}

}  // namespace
}  // namespace tcv
