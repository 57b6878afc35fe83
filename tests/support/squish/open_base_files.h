// The descriptors this process holds on a base's two files, found through
// /proc, and a mark set on their open files (a file position that the
// library, which reads and writes only at offsets, never moves), so that a
// test can tell files taken over from files opened again.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// Descriptors open on "<linux_base>.SQD" or ".SQI", also when the file has
// been removed or renamed over since; in rising order.
std::vector<int> BaseDescriptors(const std::string& linux_base);

// Sets the mark on the open file of each descriptor.
void MarkOpenFiles(const std::vector<int>& descriptors);
// The descriptors among `descriptors` whose open file carries the mark.
std::vector<int> MarkedAmong(const std::vector<int>& descriptors);

}  // namespace qvtest
