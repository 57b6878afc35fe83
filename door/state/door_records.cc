// The process's door records.
#include "door/state/door_records.h"

namespace door {

DoorRecords& Records() {
  static DoorRecords records;
  return records;
}

}  // namespace door
