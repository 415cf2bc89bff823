// The held-folder calls of a file system that keeps nothing open: every
// folder and file is reached by its whole path.
#include "platform/file_system.h"

#include <climits>

#include "platform/path.h"

namespace velmora {
namespace {}  // namespace

int FileSystem::CheckNameIn(const std::string& folder, const std::string& name) {
  std::size_t joined = folder.size() + (folder.ends_with('/') ? 0 : 1) + name.size();
  return joined >= PATH_MAX ? ENAMETOOLONG : 0;
}

SysError FileSystem::OpenHeld(const std::string& path, HeldFolder& out) {
  out = HeldFolder{};
  out.path = path;
  out.open = true;
  return SysError::Ok();
}

SysError FileSystem::OpenHeldSubfolder(const HeldFolder& parent, const std::string& name,
                                       const FolderId&, HeldFolder& out) {
  return OpenHeld(JoinPath(parent.path, name), out);
}

SysError FileSystem::ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) {
  return SysError::Of(ReadFolder(folder.path, entries), folder.path);
}

SysError FileSystem::StatHeld(const HeldFolder& folder, const std::string& name, FileStat& stat) {
  int error = StatFileIn(folder.path, name, stat);
  return error == 0 ? SysError::Ok() : SysError::Of(error, JoinPath(folder.path, name));
}

}  // namespace velmora
