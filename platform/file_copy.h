#pragma once
// The copy primitive: one file copied into place whole or not at all.
#include <string>

namespace velmora {

class FileCopier {
 public:
  virtual ~FileCopier() = default;
  // Copies source to destination, replacing an existing destination file.
  // Returns "" on success, else the reason in the user's language. It never
  // copies a file onto itself (same device and inode, also through links),
  // never opens a FIFO or device, writes into a temporary file in the
  // destination folder and renames it into place (a link at the destination
  // is replaced, not written through), and keeps the source's modification
  // time and permission bits.
  virtual std::string CopyFile(const std::string& source,
                               const std::string& destination) = 0;
};

FileCopier& RealFileCopier();

}  // namespace velmora
