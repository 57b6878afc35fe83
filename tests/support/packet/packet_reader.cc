/*
 * Loads the four files of a packet whole and checks their sizes before decoding, because the field
 * accessors check no bounds themselves. ReadPacketFiles then steps through the fixed-size records
 * with a Bytes view on each, and keeps the DAT bytes so that MessageText can look up a header's
 * text later. A packet that does not fit is reported through `error`, with `ok` left false.
 */
#include "tests/support/packet/packet_reader.h"

#include <fstream>
#include <sstream>

namespace qvtest {

namespace {

// A missing file and an empty one both give an empty string; only `found` tells them apart.
std::string Slurp(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A view of one record: offsets count from `base`, and the string is held by reference, so it must
// outlive the view.
struct Bytes {
  const std::string& b;
  std::size_t base;
  std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(b[base + at]); }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | (u8(at + 1) << 8)); }
  std::int32_t s32(std::size_t at) const {
    // Assembled unsigned so that the shift cannot overflow; four FF bytes come out as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16));
  }
  std::string text(std::size_t at, std::size_t width) const {
    std::string field = b.substr(base + at, width);
    const std::size_t nul = field.find('\0');
    // A field without a NUL is returned at its full width.
    return nul == std::string::npos ? field : field.substr(0, nul);
  }
  bool zero(std::size_t at, std::size_t width) const {
    for (std::size_t i = 0; i < width; ++i) {
      if (u8(at + i) != 0) return false;
    }
    return true;
  }
};

// Needs at least 1230 bytes and a view with base 0, since the raw reserved bytes are cut from the
// string itself and not from the base.
ReadInfHeader Header(const Bytes& f) {
  ReadInfHeader h;
  h.version = f.u8(0);
  for (std::size_t i = 0; i < 5; ++i) h.reader_files.push_back(f.text(1 + 13 * i, 13));
  h.reserved_66_75 = f.b.substr(66, 10);
  h.name = f.text(76, 43);
  h.alias = f.text(119, 43);
  h.stored_password = f.text(162, 21);
  h.password_kind = f.u8(183);
  h.zone = f.u16(184);
  h.net = f.u16(186);
  h.node = f.u16(188);
  h.point = f.u16(190);
  h.sysop = f.text(192, 43);
  h.bbs_name = f.text(235, 65);
  h.max_request_files = f.u8(300);
  h.caller_flags = f.u16(307);
  // The three tables adjoin: 10 keywords of 21 bytes end at 519, 10 filters at 729 and 3 macros of
  // 80 at 969, where the netmail attributes begin.
  for (std::size_t i = 0; i < 10; ++i) h.keywords.push_back(f.text(309 + 21 * i, 21));
  for (std::size_t i = 0; i < 10; ++i) h.filters.push_back(f.text(519 + 21 * i, 21));
  for (std::size_t i = 0; i < 3; ++i) h.macros.push_back(f.text(729 + 80 * i, 80));
  h.netmail_attributes = f.u16(969);
  h.credit = f.u16(971);
  h.debit = f.u16(973);
  h.may_forward = f.u8(975);
  h.header_length = f.u16(976);
  h.area_length = f.u16(978);
  h.mix_length = f.u16(980);
  h.fti_length = f.u16(982);
  for (std::size_t i = 0; i < 3; ++i) h.fixed[i] = f.u8(984 + i);
  h.packet_id = f.text(987, 9);
  h.new_files_kind = f.u8(996);
  for (std::size_t i = 0; i < 3; ++i) h.auto_macros[i] = f.u8(997 + i);
  h.max_packet_kb = f.u16(1000);
  // The second gap runs to the end of the header, 1002 + 228 = 1230.
  h.zero_gaps = f.zero(301, 6) && f.zero(1002, 228);
  return h;
}

}  // namespace

ReadPacket ReadPacketFiles(const std::string& directory, const std::string& packet_id) {
  ReadPacket p;
  const std::string base = directory + "/" + packet_id + ".";
  bool inf_found = false, mix_found = false, fti_found = false, dat_found = false;
  const std::string inf = Slurp(base + "INF", inf_found);
  const std::string mix = Slurp(base + "MIX", mix_found);
  const std::string fti = Slurp(base + "FTI", fti_found);
  p.dat = Slurp(base + "DAT", dat_found);
  if (!inf_found || !mix_found || !fti_found || !dat_found) {
    p.error = "a packet file is missing";
    return p;
  }
  // The minimum is tested first because the unsigned subtraction would wrap on a short file. 1230
  // bytes means no areas, 1390 means two.
  if (inf.size() < 1230 || (inf.size() - 1230) % 80 != 0) {
    p.error = "INF is no header and whole area records";
    return p;
  }
  // Empty files pass, as a packet without messages may have them.
  if (mix.size() % 14 != 0 || fti.size() % 186 != 0) {
    p.error = "MIX or FTI is no whole number of records";
    return p;
  }
  p.header = Header(Bytes{inf, 0});
  for (std::size_t at = 1230; at < inf.size(); at += 80) {
    const Bytes r{inf, at};
    // The fields fill the record: 6 + 21 + 50 + 2 + 1 = 80.
    p.areas.push_back({r.text(0, 6), r.text(6, 21), r.text(27, 50), r.u16(77), r.u8(79)});
  }
  for (std::size_t at = 0; at < mix.size(); at += 14) {
    const Bytes r{mix, at};
    p.mix.push_back({r.text(0, 6), r.u16(6), r.u16(8), r.s32(10)});
  }
  for (std::size_t at = 0; at < fti.size(); at += 186) {
    const Bytes r{fti, at};
    ReadFti h;
    h.from = r.text(0, 36);
    h.to = r.text(36, 36);
    h.subject = r.text(72, 72);
    h.date = r.text(144, 20);
    h.number = r.u16(164);
    h.reply_to = r.u16(166);
    h.reply_at = r.u16(168);
    h.text_offset = r.s32(170);
    h.text_length = r.s32(174);
    h.attributes = r.u16(178);
    h.zone = r.u16(180);
    h.net = r.u16(182);
    h.node = r.u16(184);
    p.fti.push_back(h);
  }
  // Set last, so it vouches for all three record lists.
  p.ok = true;
  return p;
}

std::string MessageText(const ReadPacket& packet, const ReadFti& header) {
  // Negative values are refused before the conversion, which would turn them into huge sizes.
  if (header.text_offset < 0 || header.text_length < 0) return {};
  const auto offset = static_cast<std::size_t>(header.text_offset);
  const auto length = static_cast<std::size_t>(header.text_length);
  // Subtracting after the offset test avoids an overflowing sum. With 100 bytes of DAT and offset
  // 90, a length of 10 fits and 11 does not.
  if (offset > packet.dat.size() || length > packet.dat.size() - offset) return {};
  return packet.dat.substr(offset, length);
}

}  // namespace qvtest
