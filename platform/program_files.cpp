/*
 * Picks the build-tree path or the installed one by where the kernel says the running executable
 * lies, joining a relative installed path to that executable's folder.
 */
#include "platform/program_files.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace velmora {

std::string ProgramFile(const std::string& build_root, const std::string& built,
                        const std::string& installed) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return installed;
  const std::string exe(self, static_cast<std::size_t>(length));
  // The added "/" keeps a root of /src/out from matching a program in /src/out2.
  if (exe.compare(0, build_root.size() + 1, build_root + "/") == 0) return built;
  if (installed.front() == '/') return installed;
  // The program's own path has no symbolic link left: "bin/.." may go.
  return std::filesystem::path(exe.substr(0, exe.rfind('/') + 1) + installed)
      .lexically_normal()
      .string();
}

}  // namespace velmora
