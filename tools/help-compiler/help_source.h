// The readable source of a help file: topics with a number, a name and a
// title, their text in the help file's own highlight markup, and links
// written [[name]] or [[name|text]] (a number may stand for the name).
//
//   @title Setup help                      (once: the header's free bytes)
//   @topic 1100 log-file The log file      (number, name, title)
//   ^Highlighted^ words, a link to [[swap-path]] or [[1101|the swap path]].
//
// A line starting with '#' is a comment; a backslash keeps the next
// character as it is (so "\[" or "\^" shows the character). Source text is
// UTF-8 and becomes CP437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace helpc {

// The widest line the setup program's help window shows in full.
inline constexpr int kHelpTextColumns = 76;

// One source file's name (for messages) and its whole text.
struct SourceFile {
  std::string name;
  std::string text;
};

struct CompiledTopic {
  std::int16_t number = 0;
  std::string name;
  std::string title;
  std::string text;  // CP437 bytes in the file's markup; every line ends in "\n"
};

struct HelpBook {
  std::string title;  // CP437, at most the header's 80 free bytes
  std::vector<CompiledTopic> topics;  // ascending by number
};

// Compiles the sources into topics. On a fault returns nothing and sets
// `error` to "file:line: what is wrong".
std::optional<HelpBook> CompileHelpSources(const std::vector<SourceFile>& sources, std::string& error);

// The UTF-8 text as CP437 bytes; false at the first character without a
// CP437 glyph (or a malformed sequence), with its byte offset in `bad_at`.
bool Utf8ToCp437(const std::string& utf8, std::string& cp437, std::size_t& bad_at);

// Display columns of a line of topic text: markup characters, escapes and
// link markers take none.
int HelpLineColumns(const std::string& line);

}  // namespace helpc
