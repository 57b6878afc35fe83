// Random inserts, finds and deletes against an ordered set as the model,
// with the file's structure checked from its bytes between steps and the
// index closed and reopened along the way. Seeded: every run is the same.
// QV_INDEX_TEST_SCALE multiplies the operation counts for longer runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "indexlib/index_library.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/indexlib/index_image.h"

namespace {

using indexlib::KeyCompareFn;

// Node addresses as the nodelist index keys them: zone, net, node and point
// as 16-bit little-endian words, compared numerically; a 6-byte key (no
// point) sorts before the 8-byte keys that start with it.
int CompareAddressKeys(const std::uint8_t* a, std::int16_t la, const std::uint8_t* b,
                       std::int16_t lb) {
  const int words = std::min(la, lb) / 2;
  for (int i = 0; i < words; ++i) {
    const int wa = a[2 * i] | (a[2 * i + 1] << 8);
    const int wb = b[2 * i] | (b[2 * i + 1] << 8);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (la == lb) return 0;
  return la < lb ? -1 : 1;
}

struct Entry {
  std::string key;
  std::int32_t value;
};

struct EntryLess {
  KeyCompareFn compare;
  bool operator()(const Entry& a, const Entry& b) const {
    const int c = compare(reinterpret_cast<const std::uint8_t*>(a.key.data()),
                          static_cast<std::int16_t>(a.key.size()),
                          reinterpret_cast<const std::uint8_t*>(b.key.data()),
                          static_cast<std::int16_t>(b.key.size()));
    if (c != 0) return c < 0;
    return a.value < b.value;
  }
};

struct Scenario {
  const char* name;
  int block_size;
  bool address_keys;
  int operations;
  int buffers;
  std::uint32_t seed;
  // Share of inserts that go above every key (or repeat the highest key
  // with a higher value): the appends at the right edge.
  int ascending_percent = 0;
  // Share of operations that are finds, the rest inserts and deletes.
  int find_percent = 20;
};

int Scale() {
  const char* s = std::getenv("QV_INDEX_TEST_SCALE");
  const int n = s ? std::atoi(s) : 1;
  return n > 0 ? n : 1;
}

class Differential {
 public:
  Differential(const Scenario& s, const std::string& path)
      : s_(s), path_(path), compare_(s.address_keys ? CompareAddressKeys : indexlib::CompareIndexKeys),
        model_(EntryLess{compare_}), rng_(s.seed) {}

  void Run() {
    handle_ = indexlib::CreateIndex(path_, compare_, static_cast<std::int16_t>(s_.block_size));
    ASSERT_NE(handle_, nullptr);
    const int total = s_.operations * Scale();
    // Checks cost a read of the whole file: frequent while it is small.
    int next_check = 0;
    for (op_ = 0; op_ < total; ++op_) {
      // Grow for the first half, shrink for the second.
      const bool growing = op_ < total / 2;
      const int dice = static_cast<int>(rng_() % 100);
      const int edits = 100 - s_.find_percent;
      if (dice < (growing ? 55 : 20) * edits / 80)
        Insert();
      else if (dice < edits)
        Delete();
      else
        Find();
      if (::testing::Test::HasFatalFailure()) return;
      if (op_ >= next_check) {
        Check();
        next_check = op_ + 50 + static_cast<int>(model_.size());
      }
      if (op_ % (total / 4 + 1) == total / 8) Reopen();
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Empty it completely: the index must end with no tree at all.
    while (!model_.empty()) {
      auto it = AnyEntry();
      Entry e = *it;
      ASSERT_EQ(indexlib::DeleteIndexKey(handle_, e.key.data(), Len(e.key), e.value), 1)
          << "class " << indexlib::indexErrorClass;
      model_.erase(it);
      if (model_.size() % 211 == 0) Check();
      if (::testing::Test::HasFatalFailure()) return;
    }
    Check();
    ASSERT_EQ(indexlib::CloseIndex(handle_), 1);
  }

 private:
  static std::int16_t Len(const std::string& k) { return static_cast<std::int16_t>(k.size()); }

  std::string RandomKey() {
    if (s_.address_keys) {
      std::string k;
      auto word = [&](int v) {
        k.push_back(static_cast<char>(v & 0xFF));
        k.push_back(static_cast<char>(v >> 8));
      };
      word(1 + static_cast<int>(rng_() % 3));
      word(static_cast<int>(rng_() % 40) * 997 % 65536);
      word(static_cast<int>(rng_() % 300));
      const int point = rng_() % 3 == 0 ? static_cast<int>(rng_() % 4) : 0;
      if (point != 0) word(point);
      return k;
    }
    // Few distinct short keys, equal under case folding, give duplicates
    // and shared copies; now and then a key as long as a block allows.
    static const char kAlphabet[] = {'A', 'B', 'C', 'a', 'b', '\xFF', '0'};
    const int max_len = s_.block_size - 28;
    int len = static_cast<int>(rng_() % 6);
    if (rng_() % 50 == 0) len = max_len - static_cast<int>(rng_() % 3);
    if (rng_() % 10 == 0) len = static_cast<int>(rng_() % (std::min(max_len, 40) + 1));
    std::string k;
    for (int i = 0; i < len; ++i) k.push_back(kAlphabet[rng_() % sizeof kAlphabet]);
    return k;
  }

  // An entry of the model near a random key.
  std::set<Entry, EntryLess>::iterator AnyEntry() {
    auto it = model_.lower_bound({RandomKey(), RandomValue()});
    return it == model_.end() ? model_.begin() : it;
  }

  std::int32_t RandomValue() { return static_cast<std::int32_t>(rng_() % 2000) - 5; }

  bool KeyPresent(const std::string& key) const {
    auto it = model_.lower_bound({key, INT32_MIN});
    return it != model_.end() && !EntryLess{compare_}({key, INT32_MAX}, *it);
  }

  // Above every key RandomKey makes, and above the one before.
  Entry NextAscending() {
    if (ascending_ > 0 && rng_() % 4 == 0) return {last_ascending_, 2000 + ascending_++};
    const int n = ascending_++;
    std::string k;
    if (s_.address_keys) {
      for (int word : {4, n / 300, n % 300}) {
        k.push_back(static_cast<char>(word & 0xFF));
        k.push_back(static_cast<char>(word >> 8));
      }
    } else {
      k = "D" + std::to_string(1000000 + n).substr(1);
    }
    last_ascending_ = k;
    return {k, static_cast<std::int32_t>(rng_() % 2000)};
  }

  void Insert() {
    const bool ascending = static_cast<int>(rng_() % 100) < s_.ascending_percent;
    Entry e = ascending ? NextAscending() : Entry{RandomKey(), RandomValue()};
    const bool allow = rng_() % 4 != 0;
    const int r = indexlib::InsertIndexKey(handle_, e.key.data(), Len(e.key), e.value, allow ? 1 : 0);
    if (!allow && KeyPresent(e.key)) {
      ASSERT_EQ(r, -1) << "op " << op_;
      ASSERT_EQ(indexlib::indexErrorClass, indexlib::kIdxDuplicateKey) << "op " << op_;
    } else if (model_.count(e)) {
      ASSERT_EQ(r, -1) << "op " << op_;
      ASSERT_EQ(indexlib::indexErrorClass, indexlib::kIdxDuplicateEntry) << "op " << op_;
    } else {
      ASSERT_EQ(r, 1) << "op " << op_ << " class " << indexlib::indexErrorClass << " site "
                      << indexlib::indexErrorSite;
      model_.insert(e);
    }
  }

  void Delete() {
    Entry e;
    if (!model_.empty() && rng_() % 10 < 7) {
      e = *AnyEntry();
    } else {
      e = {RandomKey(), RandomValue()};
    }
    const int r = indexlib::DeleteIndexKey(handle_, e.key.data(), Len(e.key), e.value);
    auto it = model_.find(e);
    if (it == model_.end()) {
      ASSERT_EQ(r, -1) << "op " << op_;
      ASSERT_EQ(indexlib::indexErrorClass,
                model_.empty() ? indexlib::kIdxDeleteFromEmpty : indexlib::kIdxNotFound);
    } else {
      ASSERT_EQ(r, 1) << "op " << op_ << " class " << indexlib::indexErrorClass << " site "
                      << indexlib::indexErrorSite;
      model_.erase(it);
    }
  }

  void Find() {
    const std::string key = RandomKey();
    std::int32_t value = 12345678;
    const int r = indexlib::FindIndexKey(handle_, key.data(), Len(key), &value);
    auto it = model_.lower_bound({key, 0});
    if (it == model_.end()) {
      ASSERT_EQ(r, indexlib::kFindPastEnd) << "op " << op_;
      return;
    }
    const bool equal = !EntryLess{compare_}({key, INT32_MAX}, *it);
    ASSERT_EQ(r, equal ? indexlib::kFindExact : indexlib::kFindGreater) << "op " << op_;
    ASSERT_EQ(value, it->value) << "op " << op_;
  }

  void Check() {
    ASSERT_EQ(indexlib::FlushIndex(handle_), 1);
    std::vector<qvtest::ImageEntry> entries;
    std::string error;
    ASSERT_TRUE(qvtest::CheckIndexFile(path_, compare_, &entries, &error))
        << error << " after op " << op_;
    ASSERT_EQ(entries.size(), model_.size()) << "op " << op_;
    auto it = model_.begin();
    for (const auto& e : entries) {
      ASSERT_FALSE(EntryLess{compare_}({e.key, e.value}, *it) ||
                   EntryLess{compare_}(*it, {e.key, e.value}))
          << "op " << op_;
      ++it;
    }
  }

  void Reopen() {
    ASSERT_EQ(indexlib::CloseIndex(handle_), 1);
    handle_ = indexlib::OpenIndex(path_, compare_);
    ASSERT_NE(handle_, nullptr) << "class " << indexlib::indexErrorClass;
    Check();
  }

  Scenario s_;
  std::string path_;
  KeyCompareFn compare_;
  std::set<Entry, EntryLess> model_;
  std::mt19937 rng_;
  indexlib::IndexHandle* handle_ = nullptr;
  int op_ = 0;
  int ascending_ = 0;
  std::string last_ascending_;
};

class IndexDifferential : public ::testing::TestWithParam<Scenario> {};

TEST_P(IndexDifferential, MatchesOrderedSetModel) {
  qvtest::TempDir dir;
  // Small pools (4 is the least the library allows), so blocks are evicted
  // and written back all the time.
  ASSERT_EQ(indexlib::InitIndexLibrary(static_cast<std::int16_t>(GetParam().buffers), 512), 1);
  Differential(GetParam(), dir / "model.idx").Run();
  EXPECT_EQ(indexlib::ExitIndexLibrary(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    BlockSizesAndOrders, IndexDifferential,
    ::testing::Values(Scenario{"Text37", 37, false, 30000, 24, 1},
                      Scenario{"Text64", 64, false, 40000, 8, 2},
                      Scenario{"Text512", 512, false, 50000, 4, 3},
                      Scenario{"Address37", 37, true, 30000, 24, 4},
                      Scenario{"Address64", 64, true, 40000, 8, 5},
                      Scenario{"Address512", 512, true, 50000, 4, 6},
                      Scenario{"AscendingText37", 37, false, 30000, 24, 7, 90},
                      Scenario{"AscendingText512", 512, false, 50000, 4, 8, 90},
                      Scenario{"AscendingAddress64", 64, true, 40000, 8, 9, 60},
                      Scenario{"MixedText64", 64, false, 40000, 5, 10, 30},
                      // Finds between edits that split and merge the upper
                      // levels, in the smallest pools: the buffers a find
                      // leaves to the top levels must be given back to the
                      // next insert or delete.
                      Scenario{"FindsAmongEditsText37", 37, false, 30000, 4, 11, 0, 60},
                      Scenario{"FindsAmongEditsAddress37", 37, true, 30000, 5, 12, 20, 60},
                      Scenario{"FindsAmongEditsText64", 64, false, 40000, 5, 13, 10, 50}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
