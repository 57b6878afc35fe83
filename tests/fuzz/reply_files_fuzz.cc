// A caller's reply files as the upload reads them: <id>.UPL and <id>.UPI
// headers and records, <id>.NET records, the header texts that end up in
// tear lines and the text-file names the records carry.
#include <cstddef>
#include <cstdint>

#include "door/reply/reply_files.h"
#include "platform/fs/dos_fs.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// A record count far above any real packet bounds a run whose file never
// ends (the reader must end at the file's end by itself).
constexpr int kMaxRecords = 5000;

void ReadUploadFile(door::ReplyFormat format) {
  dosfs::File file = dosfs::File::Open("T.UPL", dosfs::kRead);
  door::UplHeader header;
  if (!door::ReadUploadHeader(file, format, header)) return;
  (void)door::BuildTearLines(header);
  door::UplRecord record;
  for (int n = 0; n < kMaxRecords && door::ReadUploadRecord(file, header, format, record); ++n) {
    door::DecodeUplRecord(record);
    (void)door::IsPlainTextFileName(record.text_file);
    (void)door::FindReplyTextFile("", record.text_file);
    (void)door::IsAcceptableInternetAddress(record.internet_address);
  }
}

void ReadNetFile() {
  dosfs::File file = dosfs::File::Open("T.UPL", dosfs::kRead);
  door::UplRecord record;
  for (int n = 0; n < kMaxRecords && door::ReadNetRecord(file, record); ++n) door::DecodeUplRecord(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  qvfuzz::ClearScratch();
  const auto parts = qvfuzz::SplitParts(data, size, 2);
  qvfuzz::WriteScratchFile("T.UPL", parts[0]);
  qvfuzz::WriteScratchFile("REPLY.TXT", parts[1]);
  ReadUploadFile(door::ReplyFormat::kUpl);
  ReadUploadFile(door::ReplyFormat::kUpi);
  ReadNetFile();
  (void)door::ReaderHeaderText(parts[1]);
  return 0;
}
