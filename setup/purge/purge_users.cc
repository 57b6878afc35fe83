/*
 * Rebuilds the user file through a callback that decides record by record what stays, reporting
 * and counting the dropped ones as it goes.
 */
#include "setup/purge/purge_users.h"

#include <string>

#include "common/records/door_user.h"
#include "platform/term/cp437.h"

namespace setup {

namespace {

std::string AsGlyphs(const std::string& cp437_text) {
  std::string out;
  for (char c : cp437_text) term::AppendCp437Utf8(out, static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace

std::int64_t PurgeUserFile(int days, std::int64_t now, std::ostream& out, std::int64_t* removed) {
  out << "\nPurging users inactive more than " << days << " days.\n";
  // The product is 64-bit, so a large day count does not overflow; 30 days put the cutoff 2592000
  // seconds before now.
  const std::int64_t cutoff = now - static_cast<std::int64_t>(days) * kSecondsPerDay;
  std::int64_t dropped = 0;
  const std::int64_t kept = records::RebuildDoorUserFile([&](const records::DoorUser& user) {
    if (user.last_session > cutoff) return true;
    out << "Deleting user: " << AsGlyphs(user.login_name) << "\n";
    ++dropped;
    return false;
  });
  // Drops counted before a failed rebuild are reported as 0.
  if (removed != nullptr) *removed = kept < 0 ? 0 : dropped;
  if (kept < 0) out << "\nERROR:  Cannot open user file; aborting.\n\n";
  out.flush();
  return kept;
}

}  // namespace setup
