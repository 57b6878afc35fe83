#include "door/msgbase/message_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/support/byte_scan.h"
#include "door/msgbase/text_blocks.h"

namespace door {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEndOrSoft(char c) { return IsLineEnd(c) || c == kSoftReturn; }

using text_blocks::FindStop;
using text_blocks::PortableBlocks;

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
template <class Blocks>
[[gnu::always_inline]] inline void EndAfterOriginLine(std::string& text, std::string_view all, std::size_t at) {
  if (at == std::string_view::npos) return;
  while (at < all.size() && IsLineEnd(all[at])) ++at;
  const char* line = all.data() + at;
  const char* end = FindStop<Blocks, '\r', '\n', kSoftReturn, '\0'>(text.data(), line, all.data() + all.size());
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
// brings noted.
template <class Blocks>
[[gnu::always_inline]] inline void AppendWithoutKludgesNotingStars(std::string& out, std::size_t from,
                                                                  std::string_view text, StarNotes& stars) {
  // The lines the caller put in front of the text (a few dozen bytes).
  const char* const out_end = out.data() + out.size();
  for (const char* star = FindStop<Blocks, '*'>(out.data(), out.data() + from, out_end); star != out_end;
       star = FindStop<Blocks, '*'>(out.data(), star + 1, out_end)) {
    stars.Note(static_cast<std::size_t>(star - out.data()));
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* copy_from = p;
  for (;;) {
    const char* stop = FindStop<Blocks, kKludgeMark, '*', '\0'>(text.data(), p, end);
    if (stop < end && *stop == '*') {
      stars.Note(out.size() + static_cast<std::size_t>(stop - copy_from));
      p = stop + 1;
      continue;
    }
    out.append(copy_from, static_cast<std::size_t>(stop - copy_from));
    if (stop == end || *stop == '\0') return;
    p = FindStop<Blocks, '\r', '\n', '\0'>(text.data(), stop, end);
    while (p < end && IsLineEndOrSoft(*p)) ++p;
    copy_from = p;
  }
}

// The text is searched once, a block at a time, for the three bytes
// that matter: a kludge mark, a star (where each is in the output is noted,
// for the origin line) and the NUL that ends it. The stars are looked at
// once the output is whole, since a kludge taken out may join an origin
// line to what stood before it.
template <class Blocks>
[[gnu::always_inline]] inline void ShapePacketText(std::string& out, std::size_t from, std::string_view text) {
  from = std::min(from, out.size());
  StarNotes stars;
  AppendWithoutKludgesNotingStars<Blocks>(out, from, text, stars);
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
  EndAfterOriginLine<Blocks>(out, all, at != std::string_view::npos ? at : after_cr);
}

// One entry for each block width; a wide one is flattened, so that its
// block compares are compiled for its instruction set.
void ShapeInPortableBlocks(std::string& out, std::size_t from, std::string_view text) {
  ShapePacketText<PortableBlocks>(out, from, text);
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::flatten]] void ShapeInAvx2Blocks(std::string& out, std::size_t from,
                                                              std::string_view text) {
  ShapePacketText<text_blocks::Avx2Blocks>(out, from, text);
}

[[gnu::target("avx512f,avx512bw"), gnu::flatten]] void ShapeInAvx512Blocks(std::string& out, std::size_t from,
                                                                            std::string_view text) {
  ShapePacketText<text_blocks::Avx512Blocks>(out, from, text);
}
#endif

using Shaping = void (*)(std::string& out, std::size_t from, std::string_view text);

struct ShapingWidth {
  std::size_t width;
  Shaping shape;
  bool (*available)();
};

// Widest first.
constexpr ShapingWidth kShapingWidths[] = {
#if defined(__x86_64__)
    {text_blocks::Avx512Blocks::kWidth, ShapeInAvx512Blocks, text_blocks::Avx512Blocks::Available},
    {text_blocks::Avx2Blocks::kWidth, ShapeInAvx2Blocks, text_blocks::Avx2Blocks::Available},
#endif
    {PortableBlocks::kWidth, ShapeInPortableBlocks, PortableBlocks::Available},
};

const ShapingWidth* WidthEntry(std::size_t width) {
  for (const ShapingWidth& entry : kShapingWidths) {
    if (entry.width == width && entry.available()) return &entry;
  }
  return nullptr;
}

Shaping WidestShaping() {
  for (const ShapingWidth& entry : kShapingWidths) {
    if (entry.available()) return entry.shape;
  }
  return ShapeInPortableBlocks;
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
  EndAfterOriginLine<PortableBlocks>(text, all, at != std::string_view::npos ? at : after_cr);
}

void AppendPacketText(std::string& out, std::size_t from, std::string_view text) {
  static const Shaping shape = WidestShaping();
  shape(out, from, text);
}

std::vector<std::size_t> PacketTextWidths() {
  std::vector<std::size_t> widths;
  for (const ShapingWidth& entry : kShapingWidths) {
    if (entry.available()) widths.push_back(entry.width);
  }
  return widths;
}

bool AppendPacketTextInBlocksOf(std::size_t width, std::string& out, std::size_t from, std::string_view text) {
  const ShapingWidth* entry = WidthEntry(width);
  if (entry == nullptr) return false;
  entry->shape(out, from, text);
  return true;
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
