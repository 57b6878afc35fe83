// The library's operations on whole files: start and end, create and open,
// a file laid out by hand and read back, damaged files, read-only opens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "indexlib/index_library.h"
#include "platform/bytes/byte_field.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/indexlib/index_image.h"

namespace {

// Appends, never prepends: prepending to a temporary trips a false
// overlap warning of the optimiser.
std::string Numbered(std::string prefix, int n) {
  prefix += std::to_string(n);
  return prefix;
}

using namespace indexlib;

// Each test gets a started library and its own directory. GoogleTest calls TearDown before it
// destroys the fixture's members, so the library has closed its files before dir_ goes away.
class IndexFileTest : public ::testing::Test {
 protected:
  // Five buffers of 512 bytes set the limits the tests count on: a block of 512 is accepted and
  // one of 600 is refused. A failed ASSERT here skips the test body.
  void SetUp() override { ASSERT_EQ(InitIndexLibrary(5, 512), 1); }
  // A test may have stopped the library itself.
  void TearDown() override { static_cast<void>(ExitIndexLibrary()); }
  std::string Path(const std::string& name) const { return dir_ / name; }
  // The key goes in as pointer and length, so no terminator is needed. The result is one of the
  // kFind values, or -1 with the class in indexErrorClass.
  static int Find(IndexHandle* h, const std::string& key, std::int32_t* value) {
    return FindIndexKey(h, key.data(), static_cast<std::int16_t>(key.size()), value);
  }
  // Unless dup is set, a key already in the index is refused whatever its value.
  static int Insert(IndexHandle* h, const std::string& key, std::int32_t value, bool dup = false) {
    return InsertIndexKey(h, key.data(), static_cast<std::int16_t>(key.size()), value, dup ? 1 : 0);
  }
  qvtest::TempDir dir_;
};

TEST_F(IndexFileTest, StartTwiceAndEndUnstartedFail) {
  // The refused second start must leave the running library as it was, so the buffer count is
  // still 5 afterwards.
  EXPECT_EQ(InitIndexLibrary(5, 512), -1);
  EXPECT_EQ(indexErrorClass, kIdxAlreadyInitialised);
  EXPECT_EQ(GetIndexBufferCount(), 5);
  EXPECT_EQ(ExitIndexLibrary(), 1);
  EXPECT_EQ(ExitIndexLibrary(), -1);
  EXPECT_EQ(indexErrorClass, kIdxNotInitialised);
  EXPECT_EQ(InitIndexLibrary(1, 10), 1);  // at least 4 buffers; tiny sizes become 512
  EXPECT_EQ(GetIndexBufferCount(), 4);
  EXPECT_EQ(GetIndexBufferSize(), 512);
  // Both calls return how many buffers really changed: 4 + 3 = 7, and asking to remove 10 takes
  // only 7 - 4 = 3.
  EXPECT_EQ(AddIndexBuffers(3), 3);
  EXPECT_EQ(RemoveIndexBuffers(10), 3);  // never below 4
  EXPECT_EQ(GetIndexBufferCount(), 4);
}

TEST_F(IndexFileTest, CreateSizesAndTruncation) {
  const std::string p = Path("a.idx");
  // A block size of 10 is raised to 37, the smallest allowed, rather than refused.
  IndexHandle* h = CreateIndex(p, nullptr, 10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::filesystem::file_size(p), 37u);
  // A new file is one control block: the size, 22 zero bytes, parity = size.
  const std::string bytes = dir_.ReadFile("a.idx");
  EXPECT_EQ(bytes[0], 37);
  EXPECT_EQ(bytes[24], 37);
  EXPECT_EQ(CloseIndex(h), 1);

  // 600 bytes cannot fit a 512-byte buffer, and here the size is refused instead of being
  // adjusted.
  EXPECT_EQ(CreateIndex(Path("b.idx"), nullptr, 600), nullptr);
  EXPECT_EQ(indexErrorClass, kIdxBlockTooLarge);

  // Creating over a closed file is allowed. The 200 keys only make it longer than one block, so
  // that the next create has something to cut off.
  h = CreateIndex(p, nullptr, 0);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Insert(h, Numbered("KEY", i), i), 1);
  EXPECT_EQ(CloseIndex(h), 1);
  EXPECT_GT(std::filesystem::file_size(p), 512u);
  h = CreateIndex(p, nullptr, 512);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::filesystem::file_size(p), 512u);
  std::int32_t v;
  // A find in an empty index is not an error: it reports that no entry lies at or after the key.
  EXPECT_EQ(Find(h, "KEY1", &v), kFindPastEnd);
  // An open name is not truncated under its handles.
  EXPECT_EQ(CreateIndex(p, nullptr, 512), nullptr);
  EXPECT_EQ(CloseIndex(h), 1);
}

// Handles to the same name work on the same buffered blocks, and the file stays open until the
// last of them is closed.
TEST_F(IndexFileTest, TwoHandlesShareOneFile) {
  const std::string p = Path("s.idx");
  IndexHandle* a = CreateIndex(p, nullptr, 512);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(Insert(a, "ONE", 1), 1);
  IndexHandle* b = OpenIndex(p, nullptr);
  ASSERT_NE(b, nullptr);
  std::int32_t v = 0;
  EXPECT_EQ(Find(b, "one", &v), kFindExact);  // sees the unflushed insert
  EXPECT_EQ(v, 1);
  // Closing a must leave the shared file usable through b, while a itself stops being valid at
  // once.
  EXPECT_EQ(CloseIndex(a), 1);
  EXPECT_EQ(Find(b, "ONE", &v), kFindExact);
  EXPECT_EQ(Find(a, "ONE", &v), -1);  // a closed handle is refused
  EXPECT_EQ(indexErrorClass, kIdxNotOpenHandle);
  EXPECT_EQ(CloseIndex(b), 1);
}

// The insert changes only buffers. The file holds just the control block, 512 bytes, until the
// flush adds the leaf and makes it 1024.
TEST_F(IndexFileTest, ANewBlockReachesTheFileAtTheFlush) {
  const std::string p = Path("n.idx");
  IndexHandle* h = CreateIndex(p, nullptr, 512);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Insert(h, "FIRST", 7), 1);
  // Written once, with its entry, not first as zeros.
  EXPECT_EQ(std::filesystem::file_size(p), 512u);
  ASSERT_EQ(FlushIndex(h), 1);
  EXPECT_EQ(std::filesystem::file_size(p), 1024u);
  EXPECT_EQ(CloseIndex(h), 1);
  h = OpenIndex(p, nullptr);
  ASSERT_NE(h, nullptr);
  std::int32_t v = 0;
  EXPECT_EQ(Find(h, "FIRST", &v), kFindExact);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(CloseIndex(h), 1);
}

TEST_F(IndexFileTest, ExitClosesWhatIsOpenAndWritesItBack) {
  const std::string p = Path("e.idx");
  IndexHandle* h = CreateIndex(p, nullptr, 64);
  ASSERT_NE(h, nullptr);
  // An entry takes 8 bytes plus its key, at least 10 here, so a 64-byte block with its 16-byte
  // header holds four at most. The 300 entries need 75 leaves or more, far beyond five buffers, so
  // blocks also have to be written and read back during the loop.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(Insert(h, Numbered("K", i), i), 1);
  // h is deliberately left open: the exit has to write its changed blocks and close it.
  ASSERT_EQ(ExitIndexLibrary(), 1);
  ASSERT_EQ(InitIndexLibrary(5, 512), 1);
  std::vector<qvtest::ImageEntry> entries;
  std::string error;
  ASSERT_TRUE(qvtest::CheckIndexFile(p, nullptr, &entries, &error)) << error;
  EXPECT_EQ(entries.size(), 300u);
}

// A two-level index laid out by hand, byte for byte, read by the library.
TEST_F(IndexFileTest, ReadsAFileBuiltFromTheLayout) {
  // Leaves are given as block number, previous, next and entries. Blocks 1, 2 and 3 form the
  // chain, and the root, block 4, has block 1 as its first child and one entry for each further
  // leaf, holding that leaf's first key and value.
  qvtest::IndexImageBuilder b(64);
  b.AddLeaf(1, 0, 2, {{"ALPHA", 10}, {"BETA", 20}, {"BETA", 21}});
  b.AddLeaf(2, 1, 3, {{"DELTA", 40}, {"GAMMA", 30}});
  b.AddLeaf(3, 2, 0, {{"OMEGA", 90}});
  b.AddInner(4, 1, 0, 0, {{"DELTA", 40, 2}, {"OMEGA", 90, 3}});
  b.AddFree(5, 0);
  // The arguments are root 4, first leaf 1, last leaf 3, free list head 5 and two levels.
  b.SetControl(4, 1, 3, 5, 2);
  dir_.WriteFile("hand.idx", b.Bytes());
  IndexHandle* h = OpenIndex(Path("hand.idx"), nullptr);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* key;
    int result;
    std::int32_t value;
  } cases[] = {
      {"alpha", kFindExact, 10}, {"BETA", kFindExact, 20},   {"CHI", kFindGreater, 40},
      {"GAMMA", kFindExact, 30}, {"H", kFindGreater, 90},    {"OMEGA", kFindExact, 90},
      {"ZETA", kFindPastEnd, -7}, {"", kFindGreater, 10},
  };
  // CHI shows the step between leaves: it sorts before DELTA, so the search goes down to block 1,
  // finds nothing at or after it there and follows the next link to (DELTA, 40). H crosses from
  // block 2 to block 3 in the same way. BETA yields 20, the lower of its two values, and ZETA
  // leaves v untouched at -7.
  for (const Case& c : cases) {
    std::int32_t v = -7;
    EXPECT_EQ(Find(h, c.key, &v), c.result) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  // The free block is reused by the next allocation.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Insert(h, Numbered("EPSILON", i), i), 1);
  ASSERT_EQ(CloseIndex(h), 1);
  std::vector<qvtest::ImageEntry> entries;
  std::string error;
  ASSERT_TRUE(qvtest::CheckIndexFile(Path("hand.idx"), nullptr, &entries, &error)) << error;
  // Six entries from the hand-made leaves (3 + 2 + 1) and eight new ones. Entries of inner blocks
  // are not counted.
  EXPECT_EQ(entries.size(), 14u);
}

// Damaged files: each open or find ends with -1 or null and a class, never
// a hang, a crash or a read outside a block.
TEST_F(IndexFileTest, DamagedFilesFailCleanly) {
  enum Damage { kParity, kZeroChild, kKeyPastBlock, kKeyOutOfPlace, kCycle, kCountTooLarge, kChildPastEnd,
                kSmallBlock, kHugeBlock, kTooShort, kLevelsTooFew };
  // A row with an open_class never reaches the find, so its find_class is not used.
  struct Case {
    const char* name;
    Damage damage;
    int open_class;  // 0: the open succeeds and the find fails
    int find_class;
  } cases[] = {
      {"bad parity", kParity, kIdxParityMismatch, 0},
      {"zero child link", kZeroChild, 0, kIdxBrokenTree},
      {"key offset past the block", kKeyPastBlock, 0, kIdxBrokenTree},
      // Inside the key area, but on the next entry's key: an insert that
      // moved the keys by their offsets would write outside them.
      {"key not where the entry order puts it", kKeyOutOfPlace, 0, kIdxBrokenTree},
      {"child pointing at its own parent", kCycle, 0, kIdxBrokenTree},
      {"entry count past the key area", kCountTooLarge, 0, kIdxBrokenTree},
      {"child past the last block", kChildPastEnd, 0, kIdxBrokenTree},
      {"block size below 37", kSmallBlock, kIdxOpenFailed, 0},
      {"block size above the buffers", kHugeBlock, kIdxBlockTooLarge, 0},
      {"file shorter than a block", kTooShort, kIdxReadFailed, 0},
      {"levels fewer than the tree's depth", kLevelsTooFew, 0, kIdxBrokenTree},
  };
  for (const Case& c : cases) {
    // Every row starts from the same sound file: root block 3 leads to leaf 1 first and, from key
    // C on, to leaf 2. The key D is searched later because its path passes both the root's entry
    // and leaf 2, where the tree damage is placed.
    qvtest::IndexImageBuilder b(64);
    b.AddLeaf(1, 0, 2, {{"A", 1}, {"B", 2}});
    b.AddLeaf(2, 1, 0, {{"C", 3}, {"D", 4}});
    b.AddInner(3, 1, 0, 0, {{"C", 3, 2}});
    b.SetControl(3, 1, 2, 0, 2);
    std::string bytes = b.Bytes();
    // Block n starts at n * 64. In a block the count is at 12 and the entries start at 16, with
    // the key offset first and the key length at 2. A leaf entry is 8 bytes; an inner entry is 12,
    // with its child link at 8.
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    switch (c.damage) {
      case kParity: p[25] ^= 1; break;
      case kZeroChild: bytes::PutS32(p + 3 * 64 + 16 + 8, 0); break;
      // The second entry of leaf 2 now claims bytes 63 to 67 of a 64-byte block.
      case kKeyPastBlock: bytes::PutU16(p + 2 * 64 + 16 + 8, 63); bytes::PutU16(p + 2 * 64 + 16 + 10, 5); break;
      case kKeyOutOfPlace: bytes::PutU16(p + 2 * 64 + 16, 63); break;
      case kCycle: bytes::PutS32(p + 3 * 64 + 16 + 8, 3); break;
      // Six entries would fill the block from 16 to 16 + 6 * 8 = 64 and so run over the keys at
      // its end.
      case kCountTooLarge: bytes::PutS16(p + 2 * 64 + 12, 6); break;
      case kChildPastEnd: bytes::PutS32(p + 3 * 64 + 16 + 8, 9); break;
      case kSmallBlock: bytes::PutU16(p, 20); break;
      case kHugeBlock: bytes::PutU16(p, 1024); break;
      // 40 bytes keep the size and the parity whole, so the open gets as far as missing the rest
      // of the 64-byte block.
      case kTooShort: bytes.resize(40); break;
      // The level count is covered by the parity, so changing it in place would already fail the
      // open. Building the image anew gives a control block that is consistent but wrong about the
      // depth. The assignment may move the string's storage, so p must not be used after this
      // case.
      case kLevelsTooFew: {
        qvtest::IndexImageBuilder one(64);
        one.AddLeaf(1, 0, 2, {{"A", 1}, {"B", 2}});
        one.AddLeaf(2, 1, 0, {{"C", 3}, {"D", 4}});
        one.AddInner(3, 1, 0, 0, {{"C", 3, 2}});
        one.SetControl(3, 1, 2, 0, 1);  // says the root is a leaf
        bytes = one.Bytes();
        break;
      }
    }
    if (c.damage == kSmallBlock || c.damage == kHugeBlock) {
      // The block size is part of the parity: keep it right so the size
      // itself is what is refused.
      std::uint16_t parity = 0;
      // The parity is the exclusive or of the twelve 16-bit words before it, at offsets 0 to 22.
      for (int off = 0; off < 24; off += 2) parity ^= bytes::GetU16(p + off);
      bytes::PutU16(p + 24, parity);
    }
    dir_.WriteFile("bad.idx", bytes);
    IndexHandle* h = OpenIndex(Path("bad.idx"), nullptr);
    if (c.open_class != 0) {
      EXPECT_EQ(h, nullptr) << c.name;
      EXPECT_EQ(indexErrorClass, c.open_class) << c.name;
      continue;
    }
    ASSERT_NE(h, nullptr) << c.name;
    std::int32_t v;
    EXPECT_EQ(Find(h, "D", &v), -1) << c.name;
    EXPECT_EQ(indexErrorClass, c.find_class) << c.name;
    // Insert and delete go down the same path and must stop at the damage too, yet the handle can
    // still be closed normally.
    EXPECT_EQ(Insert(h, "D2", 9), -1) << c.name;
    EXPECT_EQ(DeleteIndexKey(h, "D", 1, 4), -1) << c.name;
    EXPECT_EQ(CloseIndex(h), 1) << c.name;
  }
}

// Each failure names its class and its step, with the numbers the
// diagnostics have always carried.
TEST_F(IndexFileTest, FailuresRecordTheirClassAndStep) {
  IndexHandle* empty = CreateIndex(Path("empty.idx"), nullptr, 512);
  ASSERT_NE(empty, nullptr);
  IndexHandle* full = CreateIndex(Path("full.idx"), nullptr, 512);
  ASSERT_NE(full, nullptr);
  // The single entry (KEY, 1) serves two rows: KEY with value 2 is refused as a duplicate key, and
  // deleting (KEY, 7) finds nothing because the value is part of an entry's identity.
  ASSERT_EQ(Insert(full, "KEY", 1), 1);
  // Every word is 0x0101, so the size reads as 257, which is within the limits and shorter than
  // the file. Twelve equal words cancel to parity 0, but 0x0101 is stored, so only the parity can
  // be the reason for refusal.
  dir_.WriteFile("damaged.idx", std::string(512, '\x01'));
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so the handles and the path
    // have to come in as arguments.
    bool (*fails)(IndexHandle* empty, IndexHandle* full, const std::string& damaged);
    IndexErrorClass error_class;
    IndexErrorSite site;
    int site_number;
  } cases[] = {
      {"second start", [](IndexHandle*, IndexHandle*, const std::string&) { return InitIndexLibrary(5, 512) == -1; },
       kIdxAlreadyInitialised, kSiteInitAndBuffers, 4},
      {"block size above the buffers",
       [](IndexHandle*, IndexHandle*, const std::string& d) { return CreateIndex(d + ".new", nullptr, 600) == nullptr; },
       kIdxBlockTooLarge, kSiteCreateSetup, 9},
      {"damaged control block",
       [](IndexHandle*, IndexHandle*, const std::string& d) { return OpenIndex(d, nullptr) == nullptr; },
       kIdxParityMismatch, kSiteReadControlBlock, 7},
      {"delete from an empty index",
       [](IndexHandle* e, IndexHandle*, const std::string&) { return DeleteIndexKey(e, "KEY", 3, 1) == -1; },
       kIdxDeleteFromEmpty, kSiteDeleteFromEmpty, 25},
      {"duplicate key refused",
       [](IndexHandle*, IndexHandle* f, const std::string&) { return InsertIndexKey(f, "KEY", 3, 2, 0) == -1; },
       kIdxDuplicateKey, kSiteInsertIntoBlock, 21},
      {"delete of a missing entry",
       [](IndexHandle*, IndexHandle* f, const std::string&) { return DeleteIndexKey(f, "KEY", 3, 7) == -1; },
       kIdxNotFound, kSiteDeleteDescent, 27},
      {"handle that is not open",
       [](IndexHandle*, IndexHandle*, const std::string&) {
         // A valid address that no open or create has returned.
         IndexHandle* stray = reinterpret_cast<IndexHandle*>(&indexErrorSite);
         return FlushIndex(stray) == -1;
       },
       kIdxNotOpenHandle, kSiteHandleCheck, 10},
  };
  for (const Case& c : cases) {
    // Both globals keep the last failure, so without this reset a row that recorded nothing could
    // pass on the values of the row before.
    indexErrorClass = kIdxOk;
    indexErrorSite = kSiteNone;
    EXPECT_TRUE(c.fails(empty, full, Path("damaged.idx"))) << c.name;
    EXPECT_EQ(indexErrorClass, c.error_class) << c.name;
    EXPECT_EQ(indexErrorSite, c.site) << c.name;
    // The number itself is fixed here, so reordering the enumerators fails the test even though
    // the names still match.
    EXPECT_EQ(static_cast<int>(c.site), c.site_number) << c.name;
  }
  EXPECT_EQ(CloseIndex(full), 1);
  EXPECT_EQ(CloseIndex(empty), 1);
}

TEST_F(IndexFileTest, DamagedFreeListIsNotReused) {
  // The free list's head is a live leaf: taking it would overwrite the tree.
  qvtest::IndexImageBuilder b(64);
  b.AddLeaf(1, 0, 0, {{"A", 1}});
  // The fourth argument makes block 1 the free list's head, while it is also root, first leaf and
  // last leaf.
  b.SetControl(1, 1, 1, 1, 1);
  dir_.WriteFile("free.idx", b.Bytes());
  IndexHandle* h = OpenIndex(Path("free.idx"), nullptr);
  ASSERT_NE(h, nullptr);
  int result = 1;
  // The leaf uses 16 + 9 = 25 bytes. The first key adds 8 + 12 and gives 45; the second would need
  // 65 of 64, so it asks for a new block and meets the bad list. The loop stops there, which keeps
  // the error class that of the failing insert.
  for (int i = 0; i < 20 && result == 1; ++i) result = Insert(h, Numbered("LONGER KEY ", i), i);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(indexErrorClass, kIdxBrokenTree);
  std::int32_t v;
  // The refused insert must leave the existing entry reachable.
  EXPECT_EQ(Find(h, "A", &v), kFindExact);
  EXPECT_EQ(CloseIndex(h), 1);
}

TEST_F(IndexFileTest, OnlyReadFileKeepsItsBytes) {
  const std::string p = Path("r.idx");
  IndexHandle* h = CreateIndex(p, nullptr, 512);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Insert(h, Numbered("AREA", i), i * 1024), 1);
  ASSERT_EQ(CloseIndex(h), 1);
  // Taken after the close, so any later change comes from the opens below. A writable handle that
  // only searched must not write at its close, not even identical bytes.
  const auto before = std::filesystem::last_write_time(p);
  const std::string bytes = dir_.ReadFile("r.idx");

  h = OpenIndex(p, nullptr);
  ASSERT_NE(h, nullptr);
  std::int32_t v;
  EXPECT_EQ(Find(h, "AREA42", &v), kFindExact);
  EXPECT_EQ(CloseIndex(h), 1);
  EXPECT_EQ(dir_.ReadFile("r.idx"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(p), before);

  // A read-only file opens read-only; writes through that handle fail.
  std::filesystem::permissions(p, std::filesystem::perms::owner_read);
  // Permission bits do not hold back root, so under root this open succeeds. Its handle is not
  // kept; the exit on the next line closes it, and the read-only open then starts from a fresh
  // library.
  EXPECT_EQ(OpenIndex(p, nullptr) == nullptr, ::geteuid() != 0);
  EXPECT_EQ(ExitIndexLibrary(), 1);
  ASSERT_EQ(InitIndexLibrary(5, 512), 1);
  h = OpenIndexReadOnly(p, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Find(h, "area7", &v), kFindExact);
  EXPECT_EQ(v, 7 * 1024);
  EXPECT_EQ(Insert(h, "NEW", 1), -1);
  EXPECT_EQ(indexErrorClass, kIdxWriteFailed);
  EXPECT_EQ(OpenIndex(p, nullptr), nullptr);  // a read-only view takes no writer
  EXPECT_EQ(CloseIndex(h), 1);
  EXPECT_EQ(dir_.ReadFile("r.idx"), bytes);
}

TEST_F(IndexFileTest, ReadOnlyOpenSeesAFileRebuiltByAnotherProgram) {
  const std::string p = Path("n.idx");
  IndexHandle* w = CreateIndex(p, nullptr, 512);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Insert(w, "OLD", 1), 1);
  ASSERT_EQ(CloseIndex(w), 1);
  IndexHandle* r = OpenIndexReadOnly(p, nullptr);
  ASSERT_NE(r, nullptr);
  // Another program replaces the file by renaming a new one into place.
  {
    qvtest::IndexImageBuilder b(512);
    // The new file has the same name and block size but another key, so a find tells which of the
    // two files a handle sees.
    b.AddLeaf(1, 0, 0, {{"NEW", 2}});
    b.SetControl(1, 1, 1, 0, 1);
    dir_.WriteFile("n.tmp", b.Bytes());
    std::filesystem::rename(dir_ / "n.tmp", p);
  }
  std::int32_t v;
  EXPECT_EQ(Find(r, "OLD", &v), kFindExact);  // the open view is the old file
  EXPECT_EQ(CloseIndex(r), 1);
  // Opening by name again must read the file now in place, with nothing kept from the earlier
  // view.
  r = OpenIndexReadOnly(p, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Find(r, "NEW", &v), kFindExact);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(CloseIndex(r), 1);
}

// A key must fit an inner block as well as a leaf: 16 bytes of header and 12 of entry leave 64 -
// 28 = 36 for the key. The limit is tested against the buffer size first, then against this file's
// block size, and the two refusals differ in whether they set a class.
TEST_F(IndexFileTest, KeyLengthLimits) {
  IndexHandle* h = CreateIndex(Path("k.idx"), nullptr, 64);
  ASSERT_NE(h, nullptr);
  const std::string too_long_for_buffers(512 - 27, 'X');
  indexErrorClass = kIdxOk;
  EXPECT_EQ(Insert(h, too_long_for_buffers, 1), -1);
  EXPECT_EQ(indexErrorClass, kIdxOk);  // no class for this one
  EXPECT_EQ(Insert(h, std::string(64 - 27, 'X'), 1), -1);
  EXPECT_EQ(indexErrorClass, kIdxWriteFailed);
  EXPECT_EQ(Insert(h, std::string(64 - 28, 'X'), 1), 1);
  EXPECT_EQ(CloseIndex(h), 1);
}

// Letters compare without regard to case, and a key that is the beginning of another sorts before
// it. Bytes count as unsigned, so 0x80 comes after z, except that 0xFF sorts below even 0x01. It
// still counts towards the length, which puts A followed by 0xFF after A alone.
TEST(CompareIndexKeysTest, Order) {
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {
      {"abc", "ABC", 0},   {"AB", "ABC", -1}, {"", "A", -1},       {"", "", 0},
      {"B", "a", 1},       {"a[", "A[", 0},   {"\xFF", "\x01", -1}, {"A\xFF", "A", 1},
      {"\x80", "z", 1},    {"Z", "\xE0", -1},
  };
  for (const Case& c : cases) {
    const int got = CompareIndexKeys(reinterpret_cast<const std::uint8_t*>(c.a.data()),
                                     static_cast<std::int16_t>(c.a.size()),
                                     reinterpret_cast<const std::uint8_t*>(c.b.data()),
                                     static_cast<std::int16_t>(c.b.size()));
    EXPECT_EQ(got, c.want) << c.a << " vs " << c.b;
  }
}

}  // namespace
