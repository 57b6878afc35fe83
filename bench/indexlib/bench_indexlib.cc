// Times the Index library and SQLite on the same work: inserts in random
// and in ascending order, point finds (half hits, half misses), deleting
// half and then all, and the door's open-find-close, for several key counts
// and pool sizes. Both use 512-byte pages and the same number of cached
// pages; SQLite runs without journal or sync, with prepared statements and
// one transaction per bulk step. Block reads and writes per operation are
// counted for both: the library's own counts, and SQLite's cache misses and
// cache writes.
//
// On a machine shared with other work one timing says little: every case
// runs R rounds, the two engines taking turns to go first, and the table
// gives each engine's best time, their ratio, and the lowest and highest
// ratio of single rounds.
//
// Usage: qv_bench_indexlib [-r R] [N...]   (default R 3; N 1000 30000 300000 1000000)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "indexlib/index_library.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Keys {
  std::vector<std::string> present;  // in random order
  std::vector<std::string> absent;
};

// Unique keys of 4 to 20 upper-case ASCII letters.
Keys MakeKeys(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::unordered_set<std::string> seen;
  auto one = [&]() {
    std::string k(4 + rng() % 17, 'A');
    for (char& c : k) c = static_cast<char>('A' + rng() % 26);
    return k;
  };
  Keys keys;
  while (keys.present.size() < n) {
    std::string k = one();
    if (seen.insert(k).second) keys.present.push_back(std::move(k));
  }
  while (keys.absent.size() < n) {
    std::string k = one();
    if (seen.insert(k).second) keys.absent.push_back(std::move(k));
  }
  return keys;
}

// Blocks read and written.
struct Io {
  double reads = 0;
  double writes = 0;
  Io operator-(const Io& o) const { return {reads - o.reads, writes - o.writes}; }
};

double Seconds(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Fail(const char* what) {
  std::fprintf(stderr, "failed: %s\n", what);
  std::exit(1);
}

// ---- Index library ----

class OurEngine {
 public:
  OurEngine(std::string path, int buffers) : path_(std::move(path)) {
    if (indexlib::InitIndexLibrary(static_cast<std::int16_t>(buffers), 512) != 1) Fail("init");
  }
  ~OurEngine() {
    if (indexlib::ExitIndexLibrary() != 1) Fail("exit");
  }

  static Io Counts() {
    const indexlib::IndexIoCounts c = indexlib::GetIndexIoCounts();
    return {static_cast<double>(c.block_reads), static_cast<double>(c.block_writes)};
  }

  void Create() {
    h_ = indexlib::CreateIndex(path_, nullptr, 512);
    if (!h_) Fail("create");
  }
  void Close() {
    if (indexlib::CloseIndex(h_) != 1) Fail("close");
    h_ = nullptr;
  }
  void Open() {
    h_ = indexlib::OpenIndex(path_, nullptr);
    if (!h_) Fail("open");
  }
  void Flush() {
    if (indexlib::FlushIndex(h_) != 1) Fail("flush");
  }
  void Insert(const std::vector<std::string>& keys) {
    std::int32_t v = 0;
    for (const auto& k : keys)
      if (indexlib::InsertIndexKey(h_, k.data(), static_cast<std::int16_t>(k.size()), v++, 0) != 1)
        Fail("insert");
  }
  long Find(const std::vector<std::string>& keys) {
    long hits = 0;
    for (const auto& k : keys) {
      std::int32_t v;
      const int r = indexlib::FindIndexKey(h_, k.data(), static_cast<std::int16_t>(k.size()), &v);
      if (r == -1) Fail("find");
      hits += r == indexlib::kFindExact;
    }
    return hits;
  }
  void Delete(const std::vector<std::string>& keys, std::size_t from, std::size_t to,
              const std::vector<std::int32_t>& values) {
    for (std::size_t i = from; i < to; ++i)
      if (indexlib::DeleteIndexKey(h_, keys[i].data(), static_cast<std::int16_t>(keys[i].size()),
                                   values[i]) != 1)
        Fail("delete");
  }
  long DoorPattern(const std::vector<std::string>& keys, int rounds) {
    long hits = 0;
    for (int i = 0; i < rounds; ++i) {
      indexlib::IndexHandle* h = indexlib::OpenIndexReadOnly(path_, nullptr);
      if (!h) Fail("door open");
      const std::string& k = keys[static_cast<std::size_t>(i) % keys.size()];
      std::int32_t v;
      hits += indexlib::FindIndexKey(h, k.data(), static_cast<std::int16_t>(k.size()), &v) == 2;
      if (indexlib::CloseIndex(h) != 1) Fail("door close");
    }
    return hits;
  }

 private:
  std::string path_;
  indexlib::IndexHandle* h_ = nullptr;
};

// ---- SQLite ----

class SqliteEngine {
 public:
  SqliteEngine(std::string path, int pages) : path_(std::move(path)), pages_(pages) {}
  ~SqliteEngine() { Close(); }

  void Create() {
    unlink(path_.c_str());
    Open();
    Exec("PRAGMA page_size=512");
    Exec("CREATE TABLE t(k BLOB PRIMARY KEY COLLATE NOCASE, v INTEGER) WITHOUT ROWID");
  }
  void Open() {
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) Fail("sqlite open");
    Settings();
  }
  void Close() {
    for (sqlite3_stmt* s : {insert_, find_, delete_})
      if (s) sqlite3_finalize(s);
    insert_ = find_ = delete_ = nullptr;
    if (db_) {
      AddCounts(db_);
      sqlite3_close(db_);
    }
    db_ = nullptr;
  }
  // Blocks read and written so far, by all connections.
  Io Counts() {
    if (db_) AddCounts(db_);
    return io_;
  }
  void Insert(const std::vector<std::string>& keys) {
    Prepare(insert_, "INSERT INTO t(k, v) VALUES(?1, ?2)");
    Exec("BEGIN");
    int v = 0;
    for (const auto& k : keys) {
      sqlite3_bind_text(insert_, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert_, 2, v++);
      if (sqlite3_step(insert_) != SQLITE_DONE) Fail("sqlite insert");
      sqlite3_reset(insert_);
    }
    Exec("COMMIT");
  }
  long Find(const std::vector<std::string>& keys) { return FindWith(db_, find_, keys, 0, keys.size()); }
  void Delete(const std::vector<std::string>& keys, std::size_t from, std::size_t to) {
    Prepare(delete_, "DELETE FROM t WHERE k = ?1");
    Exec("BEGIN");
    for (std::size_t i = from; i < to; ++i) {
      sqlite3_bind_text(delete_, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
      if (sqlite3_step(delete_) != SQLITE_DONE) Fail("sqlite delete");
      sqlite3_reset(delete_);
    }
    Exec("COMMIT");
  }
  long DoorPattern(const std::vector<std::string>& keys, int rounds) {
    long hits = 0;
    for (int i = 0; i < rounds; ++i) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        Fail("sqlite door open");
      sqlite3_stmt* s = nullptr;
      const std::size_t at = static_cast<std::size_t>(i) % keys.size();
      hits += FindWith(db, s, keys, at, at + 1);
      sqlite3_finalize(s);
      AddCounts(db);
      sqlite3_close(db);
    }
    return hits;
  }

 private:
  void AddCounts(sqlite3* db) {
    int cur = 0, high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &cur, &high, 1);
    io_.reads += cur;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &cur, &high, 1);
    io_.writes += cur;
  }
  void Settings() {
    Exec(("PRAGMA cache_size=" + std::to_string(pages_)).c_str());
    Exec("PRAGMA journal_mode=OFF");
    Exec("PRAGMA synchronous=OFF");
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  void Prepare(sqlite3_stmt*& s, const char* sql) { Prepare(db_, s, sql); }
  static void Prepare(sqlite3* db, sqlite3_stmt*& s, const char* sql) {
    if (!s && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) Fail(sql);
  }
  // The same question the index's find answers: the first key not below.
  static long FindWith(sqlite3* db, sqlite3_stmt*& s, const std::vector<std::string>& keys,
                       std::size_t from, std::size_t to) {
    Prepare(db, s, "SELECT k, v FROM t WHERE k >= ?1 ORDER BY k LIMIT 1");
    long hits = 0;
    for (std::size_t i = from; i < to; ++i) {
      sqlite3_bind_text(s, 1, keys[i].data(), static_cast<int>(keys[i].size()), SQLITE_STATIC);
      if (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(s, 0);
        hits += k && sqlite3_stricmp(reinterpret_cast<const char*>(k), keys[i].c_str()) == 0;
      }
      sqlite3_reset(s);
    }
    return hits;
  }

  std::string path_;
  int pages_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  Io io_;
};

struct Row {
  const char* work;
  double ours_ns;
  double sqlite_ns;
  Io ours_io;  // per operation
  Io sqlite_io;
};

// One case over its rounds: the best times and the spread of the ratio.
struct Summary {
  Row best;
  double lowest_ratio = 1e9;
  double highest_ratio = 0;
  void Add(const Row& r) {
    if (highest_ratio == 0) best = r;
    best.ours_ns = std::min(best.ours_ns, r.ours_ns);
    best.sqlite_ns = std::min(best.sqlite_ns, r.sqlite_ns);
    const double ratio = r.sqlite_ns / r.ours_ns;
    lowest_ratio = std::min(lowest_ratio, ratio);
    highest_ratio = std::max(highest_ratio, ratio);
  }
};

void Print(std::size_t n, int pool, const std::vector<Summary>& rows) {
  for (const Summary& s : rows) {
    const Row& r = s.best;
    std::printf("| %9zu | %3d x 512 | %-18s | %8.0f | %8.0f | %6.2f | %5.2f-%5.2f | %5.2f %5.2f | %5.2f %5.2f |\n",
                n, pool, r.work, r.ours_ns, r.sqlite_ns, r.sqlite_ns / r.ours_ns, s.lowest_ratio,
                s.highest_ratio, r.ours_io.reads, r.ours_io.writes, r.sqlite_io.reads, r.sqlite_io.writes);
  }
  std::fflush(stdout);
}

bool sqlite_first = false;  // which engine goes first in this round

// Times the same work on both engines, the library first, with the blocks
// each moved; `ops` operations.
template <typename Ours, typename Lite>
Row Measure(const char* work, double ops, SqliteEngine& lite, Ours&& on_ours,
            Lite&& on_lite) {
  Io o0, o1, s0, s1;
  double o = 0, s = 0;
  auto run_ours = [&] {
    o0 = OurEngine::Counts();
    o = Seconds(on_ours);
    o1 = OurEngine::Counts();
  };
  auto run_lite = [&] {
    s0 = lite.Counts();
    s = Seconds(on_lite);
    s1 = lite.Counts();
  };
  if (sqlite_first) {
    run_lite();
    run_ours();
  } else {
    run_ours();
    run_lite();
  }
  const Io od = o1 - o0;
  const Io sd = s1 - s0;
  return {work, o * 1e9 / ops, s * 1e9 / ops, {od.reads / ops, od.writes / ops},
          {sd.reads / ops, sd.writes / ops}};
}

std::vector<Row> RunOne(const std::string& dir, std::size_t n, int pool, const Keys& keys) {
  const std::string ours_path = dir + "/bench.idx";
  const std::string lite_path = dir + "/bench.db";
  std::vector<std::string> sorted = keys.present;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> probes;  // half hits, half misses, shuffled
  for (std::size_t i = 0; i < n; ++i) probes.push_back(i % 2 ? keys.absent[i] : keys.present[i]);
  std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
  const int door_rounds = 2000;
  std::vector<std::int32_t> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<std::int32_t>(i);
  std::vector<Row> rows;

  OurEngine ours(ours_path, pool);
  SqliteEngine lite(lite_path, pool);

  // Ascending load first (then dropped), then the random load that the
  // other steps use.
  const double count = static_cast<double>(n);
  rows.push_back(Measure(
      "insert ascending", count, lite, [&] { ours.Create(); ours.Insert(sorted); ours.Close(); },
      [&] { lite.Create(); lite.Insert(sorted); lite.Close(); }));
  rows.push_back(Measure(
      "insert random", count, lite, [&] { ours.Create(); ours.Insert(keys.present); ours.Close(); },
      [&] { lite.Create(); lite.Insert(keys.present); lite.Close(); }));

  ours.Open();
  lite.Open();
  long oh = 0, sh = 0;
  rows.push_back(Measure("find (half hits)", count, lite, [&] { oh = ours.Find(probes); },
                         [&] { sh = lite.Find(probes); }));
  if (oh != sh) Fail("find results differ");
  ours.Close();
  lite.Close();

  rows.push_back(Measure("open+find+close", door_rounds, lite,
                         [&] { oh = ours.DoorPattern(probes, door_rounds); },
                         [&] { sh = lite.DoorPattern(probes, door_rounds); }));
  if (oh != sh) Fail("door results differ");

  // Delete in an order unrelated to the load order.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  std::vector<std::string> del_keys(n);
  std::vector<std::int32_t> del_values(n);
  for (std::size_t i = 0; i < n; ++i) {
    del_keys[i] = keys.present[order[i]];
    del_values[i] = values[order[i]];
  }
  const std::size_t half = n / 2;
  // The first step ends with its changes in the file (the library's flush,
  // SQLite's commit), the second with the close.
  ours.Open();
  lite.Open();
  rows.push_back(Measure("delete first half", static_cast<double>(half), lite,
                         [&] { ours.Delete(del_keys, 0, half, del_values); ours.Flush(); },
                         [&] { lite.Delete(del_keys, 0, half); }));
  rows.push_back(Measure("delete the rest", static_cast<double>(n - half), lite,
                         [&] { ours.Delete(del_keys, half, n, del_values); ours.Close(); },
                         [&] { lite.Delete(del_keys, half, n); lite.Close(); }));
  unlink(ours_path.c_str());
  unlink(lite_path.c_str());
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "-r" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      counts.push_back(std::strtoul(argv[i], nullptr, 10));
  }
  if (counts.empty()) counts = {1000, 30000, 300000, 1000000};
  char tmpl[] = "/tmp/qv-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) Fail("temporary directory");
  std::printf(
      "| keys      | pool      | work               | index ns | sqlite ns | sqlite/index | rounds' ratios |"
      " index reads writes /op | sqlite reads writes /op |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (std::size_t n : counts) {
    const Keys keys = MakeKeys(n, static_cast<std::uint32_t>(n));
    for (int pool : {5, 256}) {
      std::vector<Summary> summary;
      for (int round = 0; round < rounds; ++round) {
        sqlite_first = round % 2 == 1;
        const std::vector<Row> rows = RunOne(dir, n, pool, keys);
        summary.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) summary[i].Add(rows[i]);
      }
      Print(n, pool, summary);
    }
  }
  rmdir(dir);
  return 0;
}
