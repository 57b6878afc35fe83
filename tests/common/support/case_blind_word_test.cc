#include "common/support/case_blind_word.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using support::CaseBlindWord;

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The plain search: a compare at every position.
std::optional<std::size_t> Reference(const std::string& word, const std::string& text, std::size_t from) {
  if (from > text.size()) return std::nullopt;
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() && Fold(text[at + i]) == Fold(word[i])) ++i;
    if (i == word.size()) return at;
  }
  return std::nullopt;
}

// Letters in both cases beside the bytes a folding slip would confuse
// with them: '@' and '[' around 'A'-'Z', '`' and '{' around 'a'-'z', the
// same letters with the top bit set, NUL, and the byte a borrow marks.
constexpr char kBytes[] = {'a', 'A', 'b', 'B', 'z', 'Z', '@', '[', '`', '{', '\xC1', '\xE1', '\xFA', '\0', '\x01', ' '};

std::string RandomText(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += kBytes[pick(random)];
  return text;
}

// Words of 1 to 19 bytes in texts of 0 to 150 (both sides of the short and
// the long search), from every start, found where the plain search finds
// them; half of the words are cut from the text in the other case.
TEST(CaseBlindWordTest, FindsWhatAPlainSearchFinds) {
  std::mt19937 random(17);
  std::uniform_int_distribution<std::size_t> text_size(0, 150);
  std::uniform_int_distribution<std::size_t> word_size(1, 19);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(random, text_size(random));
    std::string word = RandomText(random, word_size(random));
    if (round % 2 == 0 && text.size() >= word.size()) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - word.size())(random);
      word = text.substr(at, word.size());
      for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    const CaseBlindWord prepared(word);
    const std::size_t from = std::uniform_int_distribution<std::size_t>(0, text.size() + 1)(random);
    ASSERT_EQ(prepared.FindIn(text, from), Reference(word, text, from))
        << "word of " << word.size() << " in a text of " << text.size() << " from " << from;
    ASSERT_EQ(prepared.OccursIn(text), Reference(word, text, 0).has_value());
  }
}

// The search never reads past the text it is given: the bytes behind it
// would match.
TEST(CaseBlindWordTest, StopsAtTheEndOfTheText) {
  const std::string memory = "Message 7Message 7";
  const CaseBlindWord word("message 7");
  for (std::size_t size = 0; size < 9; ++size) {
    EXPECT_FALSE(word.OccursIn(std::string_view(memory.data() + 9 - size, size))) << size;
  }
  EXPECT_EQ(word.FindIn(std::string_view(memory.data() + 1, 17)), 8u);
  EXPECT_EQ(CaseBlindWord("").FindIn("text", 4), 4u);
  EXPECT_EQ(CaseBlindWord("").FindIn("text", 5), std::nullopt);
}

}  // namespace
