/*
 * Holds the override file and the state of the index library in one static object that opening,
 * lookup and closing share. OpenOverrideFiles must run first for a lookup to find anything, and
 * CloseOverrideFiles releases both.
 */
#include "door/session/session_files.h"

#include <cstdint>

#include "common/overrides/override_file.h"
#include "door/bbs/maximus_data.h"
#include "indexlib/index_library.h"

namespace door {

namespace {

constexpr std::int16_t kIndexBuffers = 5;
constexpr std::int16_t kIndexBufferSize = 512;

struct OverrideFiles {
  overrides::OverrideFile file;
  bool library_started = false;
};

OverrideFiles& Overrides() {
  static OverrideFiles files;
  return files;
}

}  // namespace

void OpenOverrideFiles() {
  OverrideFiles& o = Overrides();
  // The result is remembered so that closing shuts down only a library that really started.
  o.library_started = indexlib::InitIndexLibrary(kIndexBuffers, kIndexBufferSize) == 1;
  o.file.OpenForReading("");
}

bool OverridesOpen() { return Overrides().file.IsOpen(); }

OverrideLookup SessionOverrideLookup() { return LookupIn(Overrides().file); }

void CloseOverrideFiles() {
  OverrideFiles& o = Overrides();
  o.file.Close();
  // The door only reads the overrides; the exit has nothing to write back.
  if (o.library_started) static_cast<void>(indexlib::ExitIndexLibrary());
  // Cleared so that a second close does not shut the library down again.
  o.library_started = false;
}

void CloseSessionFiles() {
  Maximus().area_data.Close();
  Maximus().area_index.Close();
}

}  // namespace door
