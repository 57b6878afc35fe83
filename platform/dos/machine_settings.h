// What the emulated PC is: the switches a test (or the program's start-up)
// sets before the machine is made.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dos {

// The display adapter and its monitor.
enum class Adapter : std::uint8_t {
  kMonochrome,        // the plain monochrome adapter
  kHercules,          // graphics card, Plus and InColor differ by the status id
  kHerculesPlus,
  kHerculesInColor,
  kCga,
  kEgaMono,
  kEgaColour,
  kMcgaMono,
  kMcgaColour,
  kVgaMono,
  kVgaColour,
};

// How INT 33h looks to a program.
enum class MouseKind : std::uint8_t {
  kNoVector,       // the vector is null
  kIretVector,     // the vector points at an IRET
  kNoDriver,       // a handler that answers the reset with 0
  kTwoButtons,
  kThreeButtons,
};

// The current country as DOS reports it.
struct CountrySettings {
  std::uint16_t country = 1;
  std::uint16_t code_page = 437;
  std::uint16_t date_format = 0;  // 0 m-d-y, 1 d-m-y, 2 y-m-d
  std::string currency_symbol = "$";  // at most 4 characters
  char thousands_separator = ',';
  char decimal_separator = '.';
  char date_separator = '-';
  char time_separator = ':';
  std::uint8_t currency_format = 0;
  std::uint8_t decimal_digits = 2;
  std::uint8_t time_format = 0;  // 1: 24 hours
  char list_separator = ',';
  // The upper case of the characters 128-255, in order.
  std::array<std::uint8_t, 128> upper_case = DefaultUpperCase();
  // DOS answers the country calls with an error.
  bool refuse = false;

  // The code page 437 letters that have a partner of the other case.
  static std::array<std::uint8_t, 128> DefaultUpperCase();
};

struct MachineSettings {
  std::uint16_t dos_version = 0x0616;  // major << 8 | minor
  Adapter adapter = Adapter::kVgaColour;
  std::uint8_t video_mode = 3;  // 0/1 40 columns, 2/3 80 columns, 7 monochrome
  std::uint8_t rows = 25;
  bool enhanced_keyboard = true;
  MouseKind mouse = MouseKind::kTwoButtons;
  // Multitaskers and hosts.
  bool desqview = false;
  bool desqview_relocates = true;  // the shadow buffer lies elsewhere
  std::uint16_t windows_version = 0;  // major << 8 | minor; 0 none
  bool os2_vdm = false;
  bool ultravision = false;
  std::uint8_t ultravision_mode = 3;
  // Memory managers.
  bool dpmi = false;
  bool ems = false;
  bool vcpi = false;
  std::uint16_t ems_pages_total = 256;
  std::uint16_t ems_pages_free = 128;
  bool xms = false;
  bool hma = true;
  std::uint16_t xms_free_kb = 4096;
  std::uint16_t umb_largest = 0x0800;
  // Time of day at start, in BIOS ticks since midnight.
  std::uint32_t start_ticks = 0;
  CountrySettings country;
  // Drive letters whose disk is not ready, and how many retries it takes
  // until it is (0: never).
  std::string not_ready_drives;
  int ready_after_retries = 0;
  // The answer DOS's own critical-error prompt gives (3: fail).
  std::uint8_t dos_critical_answer = 3;
  // The descriptor of the FOSSIL port, -1 for no driver.
  int fossil_fd = -1;
};

}  // namespace dos
