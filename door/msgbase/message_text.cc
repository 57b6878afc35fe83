#include "door/msgbase/message_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/support/byte_scan.h"

namespace door {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEndOrSoft(char c) { return IsLineEnd(c) || c == kSoftReturn; }

// The search of a whole text runs on the widest vector compares the
// machine has: where the build's baseline lacks them, a copy made for them
// is chosen when the program starts.
#if defined(__x86_64__)
#define QV_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QV_WIDEST_VECTORS
#endif

// Sixteen bytes as one value of the compiler's vector type: the width
// every target's vector unit takes whole (a wider type is split byte by
// byte where the target lacks it).
typedef signed char Block __attribute__((vector_size(16)));
constexpr std::ptrdiff_t kBlockSize = sizeof(Block);
constexpr int kLanes = kBlockSize / 8;

// Adds to `hits` all bits set in each byte of the block at `p` that equals
// one of Stops. (Vectors travel by reference: passed by value, their
// calling convention would depend on the vector extensions enabled.)
template <char... Stops>
[[gnu::always_inline]] inline void AddBlockHits(const char* p, Block& hits) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  hits |= ((block == static_cast<signed char>(Stops)) | ...);
}

// The hits as eight-byte lanes; returns them or-ed together.
[[gnu::always_inline]] inline std::uint64_t Lanes(const Block& hits, std::uint64_t (&lanes)[kLanes]) {
  std::memcpy(lanes, &hits, sizeof lanes);
  std::uint64_t any = 0;
  for (std::uint64_t lane : lanes) any |= lane;
  return any;
}

// The first hit of the lanes of the block at `block`, ignoring those
// before `from`; null when there is none.
[[gnu::always_inline]] inline const char* FirstHit(const char* block, const std::uint64_t (&lanes)[kLanes],
                                                   const char* from) {
  for (int i = 0; i < kLanes; ++i) {
    std::uint64_t lane = lanes[i];
    const std::ptrdiff_t before = from - (block + 8 * i);  // bytes of the lane in front of `from`
    if (before >= 8) continue;
    if (before > 0) lane &= ~std::uint64_t{0} << (8 * before);
    if (lane != 0) return block + 8 * i + std::countr_zero(lane) / 8;
  }
  return nullptr;
}

// The first byte of [p, end) equal to one of Stops, or end. Bytes from
// `floor` on may be read: a span's last part shorter than a block is
// looked at in the block that ends with it when the text before reaches
// back that far, else one byte at a time.
template <char... Stops>
[[gnu::always_inline]] inline const char* FindStop(const char* floor, const char* p, const char* end) {
  std::uint64_t lanes[kLanes];
  // Stops are rare in a text: four blocks are asked at once whether they
  // hold any.
  for (; end - p >= 4 * kBlockSize; p += 4 * kBlockSize) {
    Block any{};
    for (std::ptrdiff_t block = 0; block < 4 * kBlockSize; block += kBlockSize) AddBlockHits<Stops...>(p + block, any);
    if (Lanes(any, lanes) != 0) break;
  }
  for (; end - p >= kBlockSize; p += kBlockSize) {
    Block hits{};
    AddBlockHits<Stops...>(p, hits);
    if (Lanes(hits, lanes) != 0) return FirstHit(p, lanes, p);
  }
  if (p == end) return end;
  if (end - floor >= kBlockSize) {
    const char* last = end - kBlockSize;
    Block hits{};
    AddBlockHits<Stops...>(last, hits);
    const char* hit = Lanes(hits, lanes) != 0 ? FirstHit(last, lanes, p) : nullptr;
    return hit != nullptr ? hit : end;
  }
  while (p < end && ((*p != Stops) && ...)) ++p;
  return p;
}

constexpr std::string_view kOrigin = "* Origin:";
// Stars noted in one text before the search gives up on notes and looks
// for them again.
constexpr std::size_t kMostStarsNoted = 32;

// Looks at the star at `p` of `all` for an origin line in front of it.
// True when it starts the first "\r\n * Origin:" (`at` then holds where);
// the first "\r * Origin:" goes to `after_cr`.
bool OriginAtStar(std::string_view all, std::size_t p, std::size_t& at, std::size_t& after_cr) {
  if (p < 2 || all[p - 1] != ' ' || all.compare(p, kOrigin.size(), kOrigin) != 0) return false;
  if (p >= 3 && all[p - 3] == '\r' && all[p - 2] == '\n') {
    at = p - 3;
    return true;
  }
  if (all[p - 2] == '\r' && after_cr == std::string_view::npos) after_cr = p - 2;
  return false;
}

// Ends `text`, whose tail from some offset on is `all`, after the origin
// line that starts at `at` of `all` (at its line ends); npos keeps it whole.
void EndAfterOriginLine(std::string& text, std::string_view all, std::size_t at) {
  if (at == std::string_view::npos) return;
  while (at < all.size() && IsLineEnd(all[at])) ++at;
  const char* line = all.data() + at;
  const char* end = FindStop<'\r', '\n', kSoftReturn, '\0'>(text.data(), line, all.data() + all.size());
  text.resize(text.size() - all.size() + static_cast<std::size_t>(end - all.data()));
}

// Where the stars of an output lie, as far as there is room to note them.
struct StarNotes {
  std::size_t at[kMostStarsNoted];
  std::size_t count = 0;
  bool too_many = false;
  [[gnu::always_inline]] void Note(std::size_t offset) {
    if (count < kMostStarsNoted) {
      at[count++] = offset;
    } else {
      too_many = true;
    }
  }
};

// The stars of what `out` holds from `from` on are noted; the text up to
// its first NUL is appended without its kludge lines, and the stars it
// brings noted. One copy of the whole loop for each vector width, so the
// choice made at start-up costs one call per text.
QV_WIDEST_VECTORS void AppendWithoutKludgesNotingStars(std::string& out, std::size_t from, std::string_view text,
                                                       StarNotes& stars) {
  // The lines the caller put in front of the text (a few dozen bytes).
  const char* const out_end = out.data() + out.size();
  for (const char* star = FindStop<'*'>(out.data(), out.data() + from, out_end); star != out_end;
       star = FindStop<'*'>(out.data(), star + 1, out_end)) {
    stars.Note(static_cast<std::size_t>(star - out.data()));
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* copy_from = p;
  for (;;) {
    const char* stop = FindStop<kKludgeMark, '*', '\0'>(text.data(), p, end);
    if (stop < end && *stop == '*') {
      stars.Note(out.size() + static_cast<std::size_t>(stop - copy_from));
      p = stop + 1;
      continue;
    }
    out.append(copy_from, static_cast<std::size_t>(stop - copy_from));
    if (stop == end || *stop == '\0') return;
    p = FindStop<'\r', '\n', '\0'>(text.data(), stop, end);
    while (p < end && IsLineEndOrSoft(*p)) ++p;
    copy_from = p;
  }
}

}  // namespace

std::string RemoveKludges(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendWithoutKludges(out, text);
  return out;
}

void AppendWithoutKludges(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* mark = static_cast<const char*>(std::memchr(p, kKludgeMark, static_cast<std::size_t>(end - p)));
    if (mark == nullptr) {
      out.append(p, static_cast<std::size_t>(end - p));
      break;
    }
    out.append(p, static_cast<std::size_t>(mark - p));
    p = support::FindFirstOf<'\r', '\n'>(mark, end);
    while (p < end && IsLineEndOrSoft(*p)) ++p;
  }
}

// One pass over the text for both forms: each "* Origin:" (its star is
// rare in a text, so found fast) is looked at for what stands before it.
void CutAfterOriginLine(std::string& text, std::size_t from) {
  const std::string_view all = std::string_view(text).substr(std::min(from, text.size()));
  std::size_t at = std::string_view::npos;
  std::size_t after_cr = std::string_view::npos;
  for (std::size_t p = all.find('*', 2); p != std::string_view::npos; p = all.find('*', p + 1)) {
    if (OriginAtStar(all, p, at, after_cr)) break;
  }
  EndAfterOriginLine(text, all, at != std::string_view::npos ? at : after_cr);
}

// The text is searched once, a block at a time, for the three bytes
// that matter: a kludge mark, a star (where each is in the output is noted,
// for the origin line) and the NUL that ends it. The stars are looked at
// once the output is whole, since a kludge taken out may join an origin
// line to what stood before it.
void AppendPacketText(std::string& out, std::size_t from, std::string_view text) {
  from = std::min(from, out.size());
  StarNotes stars;
  AppendWithoutKludgesNotingStars(out, from, text, stars);
  if (stars.too_many) {
    CutAfterOriginLine(out, from);
    return;
  }
  const std::string_view all = std::string_view(out).substr(from);
  std::size_t at = std::string_view::npos;
  std::size_t after_cr = std::string_view::npos;
  for (std::size_t i = 0; i < stars.count; ++i) {
    if (OriginAtStar(all, stars.at[i] - from, at, after_cr)) break;
  }
  EndAfterOriginLine(out, all, at != std::string_view::npos ? at : after_cr);
}

// The stops are one or two characters: a plain loop beats a search that
// looks each character up in them.
std::string KludgeAt(std::string_view text, std::size_t start, std::string_view stops) {
  const auto stop = [stops](char c) {
    for (char s : stops)
      if (c == s) return true;
    return false;
  };
  const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(std::min(start + 1, text.size())),
                                text.end(), stop);
  return std::string(text.substr(start, static_cast<std::size_t>(end - text.begin()) - start));
}

std::string FmptLine(std::uint16_t point, std::string_view line_end) {
  std::string line = "\x01" "FMPT ";
  line += std::to_string(point);
  line += line_end;
  return line;
}

}  // namespace door
