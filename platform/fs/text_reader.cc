// Line reading over a buffered File, with positions in byte offsets so that a
// caller can step back to the start of a line it has just read.
#include <algorithm>
#include <cstdio>

#include "platform/fs/dos_fs.h"

namespace dosfs {

namespace {

constexpr std::size_t kChunkSize = 4096;
constexpr int kEndOfText = 0x1A;  // ^Z: what follows is not text

}  // namespace

bool TextReader::Open(std::string_view dos_path) {
  Close();
  file_ = File::Open(dos_path, kRead);
  return file_.IsOpen();
}

bool TextReader::Open(File file, std::int64_t max_bytes) {
  Close();
  const std::int64_t start = file.Tell();
  if (!file.IsOpen() || start < 0 || max_bytes < 0) return false;
  file_ = std::move(file);
  buffer_start_ = start;
  position_ = start;
  limit_ = start + max_bytes;
  return true;
}

void TextReader::Close() {
  file_.Close();
  buffer_.clear();
  buffer_pos_ = 0;
  buffer_start_ = 0;
  position_ = 0;
  limit_ = -1;
  at_end_ = false;
}

// Invariant: the descriptor's offset is buffer_start_ + buffer_.size().
bool TextReader::Fill() {
  buffer_start_ += static_cast<std::int64_t>(buffer_.size());
  std::size_t want = kChunkSize;
  if (limit_ >= 0) {
    const std::int64_t left = limit_ - buffer_start_;
    want = left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, kChunkSize));
  }
  buffer_.resize(want);
  buffer_pos_ = 0;
  const std::int64_t n = want == 0 ? 0 : file_.Read(buffer_.data(), buffer_.size());
  buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return n > 0;
}

int TextReader::PeekByte() {
  if (at_end_) return -1;
  if (buffer_pos_ >= buffer_.size() && !Fill()) return -1;
  const int c = buffer_[buffer_pos_];
  return c == kEndOfText ? -1 : c;
}

int TextReader::NextByte() {
  const int c = PeekByte();
  if (c < 0) {
    at_end_ = true;
    return -1;
  }
  ++buffer_pos_;
  ++position_;
  return c;
}

bool TextReader::ReadLine(std::string& line, std::size_t max_length) {
  line.clear();
  if (!file_.IsOpen() || at_end_) return false;
  bool any = false;
  for (;;) {
    const int c = NextByte();
    if (c < 0) return any;  // a last line without a line end still counts
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      if (PeekByte() == '\n') NextByte();
      return true;
    }
    if (line.size() < max_length) line.push_back(static_cast<char>(c));
  }
}

bool TextReader::Seek(std::int64_t position) {
  if (!file_.IsOpen() || position < 0) return false;
  at_end_ = false;
  const std::int64_t buffer_end = buffer_start_ + static_cast<std::int64_t>(buffer_.size());
  if (position >= buffer_start_ && position <= buffer_end) {
    buffer_pos_ = static_cast<std::size_t>(position - buffer_start_);
    position_ = position;
    return true;
  }
  if (file_.Seek(position, SEEK_SET) < 0) return false;
  buffer_.clear();
  buffer_pos_ = 0;
  buffer_start_ = position;
  position_ = position;
  return true;
}

}  // namespace dosfs
