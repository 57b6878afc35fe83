/*
 * Writes nodelists in two forms. In Version 6 the index entry and the data record of a node share
 * the same position; in Version 7 the records vary in length, so their offsets are collected while
 * NODEX.DAT is built and then stored with the keys in NODEX.NDX. Failures throw
 * std::runtime_error.
 */
#include "tests/support/nodelist/nodelist_files.h"

#include <fstream>
#include <stdexcept>

#include "indexlib/index_library.h"
#include "platform/bytes/byte_field.h"

namespace qvtest {

namespace {

// A character's position is its digit, so the order is part of the format: blank is 0, E is 1, A
// is 2 and '9' is 38. The largest word is therefore 62358, which fits 16 bits.
constexpr std::string_view kAlphabet = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
constexpr std::size_t kIdxEntry = 4;
constexpr std::size_t kDatRecord = 128;
constexpr std::size_t kHead = 22;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here as well, since a stream that did not open stays in its failed
  // state through the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::uint8_t* At(std::string& s, std::size_t offset) {
  return reinterpret_cast<std::uint8_t*>(s.data()) + offset;
}

unsigned Digit(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::size_t d = kAlphabet.find(c);
  // A character outside the alphabet packs as 0 and so cannot be told from a blank afterwards.
  return d == std::string_view::npos ? 0 : static_cast<unsigned>(d);
}

}  // namespace

void WriteVersion6Nodelist(const std::string& dir, const std::vector<Version6Node>& nodes) {
  std::string idx(nodes.size() * kIdxEntry, '\0');
  std::string dat(nodes.size() * kDatRecord, '\0');
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The entry holds the node before the net, the reverse of the order in Version6Node.
    bytes::PutU16(At(idx, i * kIdxEntry + 0), nodes[i].node);
    bytes::PutU16(At(idx, i * kIdxEntry + 2), nodes[i].net);
    bytes::PutU16(At(dat, i * kDatRecord + 4), nodes[i].cost);
    bytes::PutText(At(dat, i * kDatRecord + 6), kDatRecord - 6, nodes[i].name);
  }
  WriteBytes(dir + "/NODELIST.IDX", idx);
  WriteBytes(dir + "/NODELIST.DAT", dat);
}

std::string PackNodexText(std::string_view text) {
  std::string padded(text);
  while (padded.size() % 3 != 0) padded += ' ';
  // Three characters take two bytes, so 4 characters are padded to 6 and give 4 bytes; empty text
  // gives none.
  std::string packed(padded.size() / 3 * 2, '\0');
  for (std::size_t i = 0; i < padded.size(); i += 3) {
    // "ADA" has the digits 2, 13, 2: (2 * 40 + 13) * 40 + 2 = 3722, stored as 8A 0E.
    const unsigned word =
        (Digit(padded[i]) * 40 + Digit(padded[i + 1])) * 40 + Digit(padded[i + 2]);
    bytes::PutU16(At(packed, i / 3 * 2), static_cast<std::uint16_t>(word));
  }
  return packed;
}

std::string Version7Record(const Version7Node& node) {
  const std::string packed = PackNodexText(node.name);
  std::string head(kHead, '\0');
  bytes::PutU16(At(head, 0), node.zone);
  bytes::PutU16(At(head, 2), node.net);
  bytes::PutU16(At(head, 4), node.node);
  bytes::PutU16(At(head, 6), node.point);
  bytes::PutU16(At(head, 10), node.cost);
  bytes::PutU8(At(head, 15), static_cast<std::uint8_t>(node.first_field.size()));
  bytes::PutU8(At(head, 16), static_cast<std::uint8_t>(node.second_field.size()));
  // Both lengths of the name are kept: a 5-character name stores 5 here and 4 packed bytes at 20,
  // so the padding blank can be dropped. Each length has a single byte and must stay below 256.
  bytes::PutU8(At(head, 17), static_cast<std::uint8_t>(node.name.size()));
  bytes::PutU8(At(head, 20), static_cast<std::uint8_t>(packed.size()));
  return head + node.first_field + node.second_field + packed;
}

std::vector<std::int32_t> WriteVersion7Nodelist(const std::string& dir,
                                                const std::vector<Version7Node>& nodes,
                                                indexlib::KeyCompareFn compare) {
  std::string dat;
  std::vector<std::int32_t> offsets;
  for (const Version7Node& node : nodes) {
    // Taken before the record is appended, so it is the record's start; the first is 0.
    offsets.push_back(static_cast<std::int32_t>(dat.size()));
    dat += Version7Record(node);
  }
  WriteBytes(dir + "/NODEX.DAT", dat);

  // A library the caller already has running is neither initialised again nor stopped at the end.
  const bool start = indexlib::GetIndexBufferCount() == 0;
  if (start && indexlib::InitIndexLibrary(0, 0) != 1) throw std::runtime_error("index library");
  indexlib::IndexHandle* index = indexlib::CreateIndex(dir + "/NODEX.NDX", compare, 0);
  if (index == nullptr) throw std::runtime_error("cannot create NODEX.NDX");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::uint8_t key[8];
    bytes::PutU16(key + 0, nodes[i].zone);
    bytes::PutU16(key + 2, nodes[i].net);
    bytes::PutU16(key + 4, nodes[i].node);
    bytes::PutU16(key + 6, nodes[i].point);
    // The point takes part in the key only when it is not 0; otherwise its two bytes are filled in
    // but left out of the length.
    const std::int16_t length = nodes[i].point != 0 ? 8 : 6;
    if (indexlib::InsertIndexKey(index, key, length, offsets[i], 0) != 1) {
      throw std::runtime_error("cannot insert a NODEX.NDX key");
    }
  }
  // The index is closed while the library is still running.
  if (indexlib::CloseIndex(index) != 1) throw std::runtime_error("cannot close NODEX.NDX");
  if (start && indexlib::ExitIndexLibrary() != 1) throw std::runtime_error("cannot stop the Index library");
  return offsets;
}

}  // namespace qvtest
