#include "door/msgbase/message_text.h"

#include <algorithm>
#include <cstring>

#include "common/support/byte_scan.h"

namespace door {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsLineEndOrSoft(char c) { return IsLineEnd(c) || c == kSoftReturn; }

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
  const char* end = support::FindFirstOf<'\r', '\n', kSoftReturn, '\0'>(line, all.data() + all.size());
  text.resize(text.size() - all.size() + static_cast<std::size_t>(end - all.data()));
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

// The text is searched once, sixteen bytes at a time, for the three bytes
// that matter: a kludge mark, a star (where each is in the output is noted,
// for the origin line) and the NUL that ends it. The stars are looked at
// once the output is whole, since a kludge taken out may join an origin
// line to what stood before it.
void AppendPacketText(std::string& out, std::size_t from, std::string_view text) {
  from = std::min(from, out.size());
  std::size_t stars[kMostStarsNoted];
  std::size_t noted = 0;
  bool too_many = false;
  const auto note = [&](std::size_t at) {
    if (noted < kMostStarsNoted) {
      stars[noted++] = at;
    } else {
      too_many = true;
    }
  };
  // The lines the caller put in front of the text (a few dozen bytes).
  for (std::size_t p = std::string_view(out).find('*', from); p != std::string_view::npos;
       p = std::string_view(out).find('*', p + 1)) {
    note(p);
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* copy_from = p;
  for (;;) {
    const char* stop = support::FindFirstOfWide<kKludgeMark, '*', '\0'>(p, end);
    if (stop < end && *stop == '*') {
      note(out.size() + static_cast<std::size_t>(stop - copy_from));
      p = stop + 1;
      continue;
    }
    out.append(copy_from, static_cast<std::size_t>(stop - copy_from));
    if (stop == end || *stop == '\0') break;
    p = support::FindFirstOf<'\r', '\n', '\0'>(stop, end);
    while (p < end && IsLineEndOrSoft(*p)) ++p;
    copy_from = p;
  }
  if (too_many) {
    CutAfterOriginLine(out, from);
    return;
  }
  const std::string_view all = std::string_view(out).substr(from);
  std::size_t at = std::string_view::npos;
  std::size_t after_cr = std::string_view::npos;
  for (std::size_t i = 0; i < noted; ++i) {
    if (OriginAtStar(all, stars[i] - from, at, after_cr)) break;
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
