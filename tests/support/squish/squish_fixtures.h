// Message bases built byte by byte from the layout of the two files (the
// 256-byte data-file header, 28-byte frame headers, 238-byte message
// headers, 12-byte index records), and a checker that takes a base apart
// again and lists every rule of the layout it breaks. Neither uses the
// library under test, so the library is held to the layout, not to itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// A date and time packed as the files store them: the DOS date in the low
// word, the DOS time in the high word.
std::uint32_t SquishStamp(int year, int month, int day, int hour, int minute, int second);

// The index hash of an addressee, computed from the steps of the layout.
std::uint32_t SquishFixtureHash(const std::string& to);

struct SquishFixtureMessage {
  std::uint32_t attributes = 0x0100;
  std::string from = "Ada Sender";
  std::string to = "Bob Reader";
  std::string subject = "Hello";
  std::array<std::uint16_t, 4> origin{1, 234, 56, 0};
  std::array<std::uint16_t, 4> destination{1, 234, 57, 0};
  std::uint32_t written = 0;
  std::uint32_t arrived = 0;
  std::int16_t utc_offset = 0;
  std::uint32_t reply_to = 0;
  std::array<std::uint32_t, 9> replies{};
  std::uint32_t uid = 0;         // 0: the next id in turn
  bool uid_flag = true;          // sets the "id is valid" attribute bit
  std::string date_text = "01 Jan 24  12:00:00";
  std::string control;           // stored as given (a writer may add a NUL)
  std::string text;
  std::uint32_t slack = 0;       // room in the frame past the message
};

// A frame of the data file in file order: a message of the chain, or a
// free frame of `free_room` bytes after its header.
struct SquishFixtureFrame {
  bool is_free = false;
  SquishFixtureMessage message{};
  std::uint32_t free_room = 0;
};

struct SquishBaseLayout {
  std::vector<SquishFixtureFrame> frames;  // messages chained in this order
  std::uint32_t next_uid = 0;              // 0: one above the highest id
  std::string base_name;
  std::uint32_t max_messages = 0;
  std::uint32_t skip_messages = 0;
  std::uint32_t high_water = 0;
  std::uint16_t keep_days = 0;
};

// A layout of plain messages with these texts.
SquishBaseLayout SquishLayoutOfTexts(const std::vector<std::string>& texts);

struct SquishFiles {
  std::string sqd;
  std::string sqi;
};

SquishFiles BuildSquishBase(const SquishBaseLayout& layout);
// Writes "<linux_base>.SQD" and "<linux_base>.SQI", making their directory;
// throws when they cannot be written.
void WriteSquishFiles(const std::string& linux_base, const SquishFiles& files);
// Reads them back (a missing file reads as empty).
SquishFiles ReadSquishFiles(const std::string& linux_base);

struct ParsedSquishMessage {
  std::uint32_t offset = 0;
  std::uint32_t frame_length = 0;
  std::uint32_t message_length = 0;
  std::uint32_t attributes = 0;
  std::string from, to, subject;
  std::array<std::uint16_t, 4> origin{}, destination{};
  std::uint32_t written = 0, arrived = 0;
  std::uint32_t reply_to = 0;
  std::array<std::uint32_t, 9> replies{};
  std::uint32_t uid = 0;
  std::string date_text;
  std::string control;
  std::string text;
};

struct ParsedSquishFree {
  std::uint32_t offset = 0;
  std::uint32_t frame_length = 0;
};

struct ParsedSquishBase {
  std::uint32_t num_messages = 0, high_message = 0, next_uid = 0;
  std::uint32_t first_frame = 0, last_frame = 0, first_free = 0, last_free = 0, end_frame = 0;
  std::uint32_t max_messages = 0, skip_messages = 0, high_water = 0;
  std::uint16_t keep_days = 0;
  std::string base_name;
  std::vector<ParsedSquishMessage> messages;  // in chain order
  std::vector<ParsedSquishFree> free_frames;  // in free-chain order
  std::vector<std::array<std::uint32_t, 3>> index;  // offset, id, hash
  std::vector<std::string> problems;  // every broken rule, empty for a sound base
};

ParsedSquishBase ParseSquishBase(const SquishFiles& files);

}  // namespace qvtest
