/*
 * Gives a test a folder of its own under TMPDIR or /tmp, fills it with files and folders, and
 * takes it all away again. Path joins a relative name to the root, and the Make methods build on
 * it, creating missing parents and throwing when something cannot be made. Local times become
 * seconds in LocalEpoch, which SetMtime then puts on the file. The destructor hands the root to
 * RemoveTree, which passes over file system errors instead of throwing.
 */
#include "support/temp_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::testing {

TempTree::TempTree() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-test-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
}

TempTree::~TempTree() { RemoveTree(root_); }

std::string TempTree::Path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string TempTree::MakeFolder(const std::string& relative) const {
  std::string path = Path(relative);
  std::filesystem::create_directories(path);
  return path;
}

std::string TempTree::MakeFile(const std::string& relative, const std::string& bytes,
                               std::int64_t mtime) const {
  std::string path = Path(relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  // The stream was closed with the block above; a write after this point would replace the time
  // set here.
  if (mtime != -1) SetMtime(path, mtime);
  return path;
}

std::string TempTree::MakeFile(const std::string& relative, const std::string& bytes,
                               const FactTime& local_mtime) const {
  return MakeFile(relative, bytes, LocalEpoch(local_mtime));
}

std::int64_t LocalEpoch(const FactTime& t) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  tm.tm_year = t.date.year - 1900;
  tm.tm_mon = t.date.month - 1;
  tm.tm_mday = t.date.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // A negative value lets mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

std::int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s) {
  FactTime t;
  t.date = {y, mo, d};
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return LocalEpoch(t);
}

void SetMtime(const std::string& path, std::int64_t epoch_sec) {
  timespec times[2];
  times[0].tv_sec = epoch_sec;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  // A symbolic link gets the time itself; its target is left alone.
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int OpenFdCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the listing's own
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Give every folder back its bits so that nothing blocks the removal.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so links are ruled out separately: changing permissions through
    // one would reach a folder outside the tree. The bits are restored before the iterator steps
    // into the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path, ec);
}

}  // namespace velmora::testing
