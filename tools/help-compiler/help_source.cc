// Compiling help sources: topics are gathered first, so that a link may
// point forward; then each topic's lines get their links and become CP437.
#include "tools/help-compiler/help_source.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/term/cp437.h"

namespace helpc {
namespace {

// A compiled link is the start marker, the target number in exactly kTargetWidth characters, the
// text, then the end marker. The end marker begins with the same two bytes as the start marker, so
// code that scans compiled text has to test for the end first.
constexpr char kLinkStart[] = "\x18\x12";
constexpr char kLinkEnd[] = "\x18\x12\x05";
constexpr std::size_t kTargetWidth = 6;
constexpr std::size_t kMaxTopicText = 0xFFFF;
constexpr std::size_t kTitleBytes = 80;
// Topic numbers are kept in an int16_t, which sets this limit.
constexpr long kHighestTopic = 0x7FFF;

// The file pointer refers to the name inside the caller's SourceFile, so a line must not outlive
// the sources it was split from.
struct SourceLine {
  const std::string* file = nullptr;
  int number = 0;
  std::string text;
};

struct PendingTopic {
  CompiledTopic topic;
  SourceLine where;
  std::vector<SourceLine> lines;
};

std::string Where(const SourceLine& line) { return *line.file + ":" + std::to_string(line.number); }

// Returns false in every case, so that a bool function can report a fault and leave in one
// statement.
bool Fail(std::string& error, const SourceLine& line, const std::string& what) {
  error = Where(line) + ": " + what;
  return false;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Numbers lines from 1 and drops one trailing CR from each. A newline at the very end of the text
// starts no further line, while an empty line in the middle is kept: "a\n\nb\n" gives three lines.
std::vector<SourceLine> SplitLines(const SourceFile& file) {
  std::vector<SourceLine> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < file.text.size()) {
    std::size_t end = file.text.find('\n', start);
    if (end == std::string::npos) end = file.text.size();
    std::string text = file.text.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({&file.name, number++, text});
    start = end + 1;
  }
  return lines;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// "@topic NUMBER NAME TITLE".
bool ParseTopicLine(const SourceLine& line, CompiledTopic& topic, std::string& error) {
  const std::string& t = line.text;
  // The search starts after the six characters of "@topic". If only blanks follow, p and q are
  // both npos, the digit loop does not run, and the npos test comes first in the condition below.
  std::size_t p = t.find_first_not_of(' ', 6);
  std::size_t q = p;
  while (q < t.size() && t[q] >= '0' && t[q] <= '9') ++q;
  // At most five digits are let through, so std::stol sees 99999 at the highest and cannot go out
  // of range. The limit of 32767 is checked separately, which gives that case its own message.
  if (p == std::string::npos || q == p || q - p > 5 || (q < t.size() && t[q] != ' ')) {
    return Fail(error, line, "expected \"@topic NUMBER NAME TITLE\"");
  }
  const long number = std::stol(t.substr(p, q - p));
  if (number > kHighestTopic) return Fail(error, line, "topic number " + std::to_string(number) + " is above 32767");
  p = t.find_first_not_of(' ', q);
  q = p;
  while (q < t.size() && IsNameChar(t[q])) ++q;
  if (p == std::string::npos || q == p || (q < t.size() && t[q] != ' ')) {
    return Fail(error, line, "expected a topic name (letters, digits, '-' and '_') after the number");
  }
  topic.number = static_cast<std::int16_t>(number);
  topic.name = t.substr(p, q - p);
  p = t.find_first_not_of(' ', q);
  if (p == std::string::npos) return Fail(error, line, "topic " + topic.name + " has no title");
  topic.title = t.substr(p);
  while (!topic.title.empty() && topic.title.back() == ' ') topic.title.pop_back();
  return true;
}

bool GatherTopics(const std::vector<SourceFile>& sources, std::string& book_title, std::vector<PendingTopic>& topics,
                  std::string& error) {
  bool have_title = false;
  for (const SourceFile& file : sources) {
    // Reset for each file, so text at the top of one file is an error and is not added to the last
    // topic of the file before.
    PendingTopic* current = nullptr;
    for (SourceLine& line : SplitLines(file)) {
      const std::string& t = line.text;
      if (!t.empty() && t[0] == '#') continue;
      // The character after the word must be a blank or the end of the line. Something like
      // "@titles" therefore falls through to the unknown directive error.
      if (t.rfind("@title", 0) == 0 && (t.size() == 6 || t[6] == ' ')) {
        if (have_title) return Fail(error, line, "a second @title");
        have_title = true;
        const std::size_t p = t.find_first_not_of(' ', 6);
        book_title = p == std::string::npos ? "" : t.substr(p);
        continue;
      }
      if (t.rfind("@topic", 0) == 0 && (t.size() == 6 || t[6] == ' ')) {
        PendingTopic pending;
        pending.where = line;
        if (!ParseTopicLine(line, pending.topic, error)) return false;
        topics.push_back(std::move(pending));
        // Adding to the vector may move its elements, so the pointer is taken again after each
        // push_back and is not kept across one.
        current = &topics.back();
        continue;
      }
      if (!t.empty() && t[0] == '@') return Fail(error, line, "unknown directive (a text line may start with \"\\@\")");
      if (current == nullptr) {
        if (IsBlank(t)) continue;
        return Fail(error, line, "text before the first @topic");
      }
      // The move empties the text that t refers to, so t must not be used after this.
      current->lines.push_back(std::move(line));
    }
  }
  return true;
}

// Must pass before links are resolved, because FindTopic returns the first match. The maps keep
// the earlier entry when emplace fails, which lets the message point to where the number or name
// was first used.
bool CheckUnique(const std::vector<PendingTopic>& topics, std::string& error) {
  std::map<int, const PendingTopic*> numbers;
  std::map<std::string, const PendingTopic*> names;
  for (const PendingTopic& p : topics) {
    auto [n, fresh_number] = numbers.emplace(p.topic.number, &p);
    if (!fresh_number) {
      return Fail(error, p.where,
                  "topic number " + std::to_string(p.topic.number) + " is already used at " + Where(n->second->where));
    }
    auto [m, fresh_name] = names.emplace(p.topic.name, &p);
    if (!fresh_name) {
      return Fail(error, p.where, "topic name " + p.topic.name + " is already used at " + Where(m->second->where));
    }
  }
  return true;
}

const CompiledTopic* FindTopic(const std::vector<PendingTopic>& topics, const std::string& target) {
  // A target made only of digits is compared with numbers and not with names. Leading zeros do not
  // matter, so "0042" finds topic 42, and the limit of five digits keeps std::stol in range.
  const bool numeric = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  for (const PendingTopic& p : topics) {
    if (numeric ? (target.size() <= 5 && std::stol(target) == p.topic.number) : p.topic.name == target) {
      return &p.topic;
    }
  }
  return nullptr;
}

// The position of the first unescaped `what` at or after `from`, else npos.
std::size_t FindUnescaped(const std::string& t, const std::string& what, std::size_t from, std::size_t limit) {
  // A backslash and the character after it are skipped together, so an escaped "]]" or "|" does
  // not end or divide a link. A match has to lie wholly before limit.
  for (std::size_t i = from; i < limit;) {
    if (t[i] == '\\') {
      i += 2;
      continue;
    }
    if (t.compare(i, what.size(), what) == 0 && i + what.size() <= limit) return i;
    ++i;
  }
  return std::string::npos;
}

bool TranslateLinks(const std::vector<PendingTopic>& topics, const SourceLine& line, std::string& out,
                    std::string& error) {
  // Copies the line to out, replacing each link. With topic 1100 titled "The log file",
  // "[[log-file]]" becomes the start marker, "  1100", "The log file" and the end marker. The
  // output is still UTF-8, as the titles are, and CompileTopic converts the whole line afterwards.
  const std::string& t = line.text;
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '\\') {
      if (i + 1 >= t.size()) return Fail(error, line, "a backslash at the end of the line");
      // The backslash stays in the output, because the later passes and the help file's markup
      // still need to see the character as escaped.
      out += t.substr(i, 2);
      i += 2;
      continue;
    }
    if (t.compare(i, 2, "]]") == 0) return Fail(error, line, "\"]]\" without \"[[\"");
    if (t.compare(i, 2, "[[") != 0) {
      out += t[i++];
      continue;
    }
    const std::size_t close = FindUnescaped(t, "]]", i + 2, t.size());
    if (close == std::string::npos) return Fail(error, line, "a link without its closing \"]]\"");
    // The search stops at the closing brackets, so a bar later in the line is not taken for this
    // link's divider.
    const std::size_t bar = FindUnescaped(t, "|", i + 2, close);
    std::string target = t.substr(i + 2, (bar == std::string::npos ? close : bar) - i - 2);
    while (!target.empty() && target.back() == ' ') target.pop_back();
    // For an empty target the search gives npos, which std::min turns into a length of zero. The
    // lookup then fails with the ordinary message about a missing topic.
    target.erase(0, std::min(target.find_first_not_of(' '), target.size()));
    const CompiledTopic* topic = FindTopic(topics, target);
    if (topic == nullptr) return Fail(error, line, "link to a topic that does not exist: " + target);
    const std::string text = bar == std::string::npos ? topic->title : t.substr(bar + 1, close - bar - 1);
    if (IsBlank(text)) return Fail(error, line, "a link without text");
    if (FindUnescaped(text, "[[", 0, text.size()) != std::string::npos) {
      return Fail(error, line, "a link inside a link");
    }
    char number[16];
    // The number has at most five digits, so padding makes it exactly six characters wide.
    // CheckToggles and HelpLineColumns skip that fixed width without looking at it.
    std::snprintf(number, sizeof number, "%*d", static_cast<int>(kTargetWidth), topic->number);
    out += kLinkStart;
    out += number;
    out += text;
    out += kLinkEnd;
    i = close + 2;
  }
  return true;
}

// Toggles outside links must come in pairs within a topic, or the rest of
// the topic would stay highlighted.
bool CheckToggles(const PendingTopic& p, const std::vector<std::string>& lines, std::string& error) {
  // Each toggle gets its own pass over the whole topic, and its state carries over from line to
  // line, so a highlight may open on one line and close on a later one. Toggles inside links are
  // not counted.
  for (char toggle : {'^', '&', '~'}) {
    const SourceLine* opened = nullptr;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& t = lines[n];
      bool in_link = false;
      for (std::size_t i = 0; i < t.size(); ++i) {
        // Tested before the start marker, which would also match here and make the end of a link
        // look like the beginning of another.
        if (t.compare(i, 3, kLinkEnd) == 0) {
          in_link = false;
          i += 2;
        } else if (t.compare(i, 2, kLinkStart) == 0) {
          in_link = true;
          // Together with the loop's own increment this steps over eight characters: the two
          // marker bytes and the six of the number.
          i += 1 + kTargetWidth;
        } else if (t[i] == '\\') {
          ++i;
        } else if (t[i] == toggle && !in_link) {
          // The index n fits both vectors, because CompileTopic adds one compiled line for each
          // line of p.lines. The line that opened the highlight is kept for the error message.
          opened = opened ? nullptr : &p.lines[n];
        }
      }
    }
    if (opened) return Fail(error, *opened, std::string("a '") + toggle + "' highlight that is not switched off");
  }
  return true;
}

bool CompileTopic(const std::vector<PendingTopic>& topics, PendingTopic& p, std::string& error) {
  // Blank lines around the topic are dropped and those within it are kept. A topic with nothing
  // but blank lines is an error, reported at its @topic line.
  std::size_t first = 0, last = p.lines.size();
  while (first < last && IsBlank(p.lines[first].text)) ++first;
  while (last > first && IsBlank(p.lines[last - 1].text)) --last;
  if (first == last) return Fail(error, p.where, "topic " + p.topic.name + " has no text");
  // The tail goes first, since erasing from the front would shift the position that last stands
  // for.
  p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(last), p.lines.end());
  p.lines.erase(p.lines.begin(), p.lines.begin() + static_cast<std::ptrdiff_t>(first));
  std::vector<std::string> compiled;
  for (const SourceLine& line : p.lines) {
    for (char c : line.text) {
      if (c == '\t') return Fail(error, line, "a tab (use blanks)");
      // Checked before links are translated, so the marker bytes in a compiled line can come only
      // from TranslateLinks and not from the source.
      if (static_cast<unsigned char>(c) < 0x20) return Fail(error, line, "a control character");
    }
    std::string linked, cp437;
    if (!TranslateLinks(topics, line, linked, error)) return false;
    std::size_t bad_at = 0;
    if (!Utf8ToCp437(linked, cp437, bad_at)) return Fail(error, line, "a character that CP437 does not have");
    // Measured after the conversion, when each character is one byte. Counting the UTF-8 text
    // would make accented letters and line drawing too wide.
    const int columns = HelpLineColumns(cp437);
    if (columns > kHelpTextColumns) {
      return Fail(error, line,
                  std::to_string(columns) + " columns wide; the help window shows " + std::to_string(kHelpTextColumns));
    }
    compiled.push_back(std::move(cp437));
  }
  if (!CheckToggles(p, compiled, error)) return false;
  for (const std::string& line : compiled) p.topic.text += line + "\n";
  // The limit includes the newline added to each line, because the file stores the length of the
  // whole text in 16 bits.
  if (p.topic.text.size() > kMaxTopicText) {
    return Fail(error, p.where, "topic " + p.topic.name + " is over 65535 bytes");
  }
  return true;
}

}  // namespace

bool Utf8ToCp437(const std::string& utf8, std::string& cp437, std::size_t& bad_at) {
  cp437.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      // ASCII passes unchanged, control bytes included, which is what carries the link markers
      // through the conversion.
      cp437 += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Counts the continuation bytes that the lead byte calls for, with -1 for a stray continuation
    // byte. For C3 A9 there is one: the mask leaves 3 from the lead, and (3 << 6) | 0x29 gives
    // U+00E9.
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    bad_at = i;
    // Also refuses a sequence that is cut short by the end of the text, before its missing bytes
    // are read.
    if (more < 0 || i + static_cast<std::size_t>(more) >= utf8.size()) return false;
    char32_t cp = lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    std::uint8_t ch = 0;
    // Codes below 0x20 are refused even though CP437 has glyphs there, since those bytes would be
    // mistaken for control characters or link markers in the compiled text.
    if (!term::UnicodeToCp437(cp, &ch) || ch < 0x20) return false;
    cp437 += static_cast<char>(ch);
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

int HelpLineColumns(const std::string& line) {
  // Counts a link by its text alone, leaving out both markers and the padded number. For "^Hot^
  // \[x" the result is 6: three letters, the blank, the escaped bracket and the x.
  int columns = 0;
  bool in_link = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 3, kLinkEnd) == 0 && in_link) {
      in_link = false;
      i += 2;
    } else if (line.compare(i, 2, kLinkStart) == 0 && !in_link && i + 2 + kTargetWidth <= line.size()) {
      in_link = true;
      i += 1 + kTargetWidth;
    } else if (line[i] == '^' || line[i] == '&' || line[i] == '~') {
      continue;
    } else {
      // An escaped pair shows one character, so the backslash is skipped and the character after
      // it is counted, even if it is a toggle.
      if (line[i] == '\\') ++i;
      ++columns;
    }
  }
  return columns;
}

std::optional<HelpBook> CompileHelpSources(const std::vector<SourceFile>& sources, std::string& error) {
  HelpBook book;
  std::vector<PendingTopic> topics;
  std::string title;
  if (!GatherTopics(sources, title, topics, error) || !CheckUnique(topics, error)) return std::nullopt;
  std::size_t bad_at = 0;
  // The length is checked after the conversion, so the limit applies to CP437 bytes and an
  // accented letter counts once.
  if (!Utf8ToCp437(title, book.title, bad_at) || book.title.size() > kTitleBytes) {
    error = "the @title is not CP437 text of at most 80 bytes";
    return std::nullopt;
  }
  if (topics.empty()) {
    error = "no @topic in the sources";
    return std::nullopt;
  }
  // Every topic is compiled before any is moved into the book, because links look up names,
  // numbers and titles in this vector and a topic moved out early could no longer be found.
  for (PendingTopic& p : topics) {
    if (!CompileTopic(topics, p, error)) return std::nullopt;
  }
  for (PendingTopic& p : topics) book.topics.push_back(std::move(p.topic));
  // BuildHelpFile takes the highest number from the last topic, so it depends on this order.
  // Numbers are unique by now, which leaves just one possible order.
  std::sort(book.topics.begin(), book.topics.end(),
            [](const CompiledTopic& a, const CompiledTopic& b) { return a.number < b.number; });
  return book;
}

}  // namespace helpc
