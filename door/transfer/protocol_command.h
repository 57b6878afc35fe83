// The command line that starts a transfer: the protocol module with the
// control file's number, or an external protocol's template with its
// tokens ("%F" file or list file, "%B" connect rate, "%L" locked rate, "%P"
// port, "%U" upload directory) replaced.
#pragma once

#include <optional>
#include <string>

#include "door/transfer/file_queue.h"

namespace door {

// The values of a template's tokens.
struct TemplateValues {
  std::string file;              // "%F"
  std::string upload_directory;  // "%U"
};

// Replaces every token of `command_template` in one pass from left to
// right, so a value that holds a token is never expanded again; other "%"
// sequences stay as they are.
std::string ExpandProtocolTemplate(const std::string& command_template, const TemplateValues& values);

// The command of a send of `path` (or none) and the live entries of
// `queue` (or none) with the current protocol; "%U" is `upload_directory`.
// False when a path holds a control character.
bool BuildProtocolCommand(std::string& command, const std::string* path, const FileQueue* queue,
                          const std::string& upload_directory = {});

// The command of a receive into "<upload directory><packet id>.NEW" with
// the current protocol. False when the target holds a control character.
bool BuildReceiveCommand(std::string& command, const std::string& upload_directory, const std::string& packet_id);

}  // namespace door
