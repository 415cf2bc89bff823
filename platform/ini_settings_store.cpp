// The settings store as an INI file: "[Section]" lines and "Key=value" lines.
// Values are kept as bytes; a backslash, CR and LF are written as "\\", "\r"
// and "\n" so that every value stays on its line. Lines that are not
// understood are kept as they are when the file is written again.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/fd_io.h"
#include "platform/path.h"
#include "platform/settings_store.h"
#include "platform/sys_error.h"
#include "platform/text_file.h"
#include "platform/unique_fd.h"
#include "platform/user_folders.h"

namespace velmora {
namespace {

struct Line {
  std::string text;     // the line as read, used when it is not a key line
  std::string section;  // section the line belongs to
  std::string key;      // empty when the line is not a key line
  std::string value;
};

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[i + 1];
      if (c == '\\' || c == 'n' || c == 'r') {
        out += c == '\\' ? '\\' : (c == 'n' ? '\n' : '\r');
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// The settings file's bytes; nothing when it is not a regular file (a FIFO
// would block the start for ever, a device never end).
std::string ReadSettingsFile(const std::string& path) {
  std::string bytes;
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st;
  if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return bytes;
  // A read that fails part way gives what came before it.
  ReadToEnd(fd.Get(), bytes);
  return bytes;
}

std::vector<Line> Parse(const std::string& path) {
  std::vector<Line> lines;
  std::istringstream in(ReadSettingsFile(path));
  std::string text;
  std::string section;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line{text, section, "", ""};
    std::string trimmed = Trim(text);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      section = trimmed.substr(1, trimmed.size() - 2);
      line.section = section;
    } else if (std::size_t eq = text.find('='); eq != std::string::npos && !trimmed.empty() &&
                                                trimmed[0] != ';' && trimmed[0] != '#') {
      line.key = Trim(text.substr(0, eq));
      line.value = Unescape(text.substr(eq + 1));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string path) : path_(std::move(path)) {}

std::string IniSettingsStore::DefaultPath() { return ConfigFolder() + "/Velmora.ini"; }

std::optional<std::string> IniSettingsStore::Read(const std::string& section,
                                                  const std::string& key) {
  std::optional<std::string> found;
  // Settings in a folder another user can change are theirs, not the
  // user's: the defaults hold (saving reports the folder).
  if (CheckOwnFolder(FolderOfPath(path_)).refusal == Refusal::kForeignFolder) return found;
  for (const Line& line : Parse(path_)) {
    if (!line.key.empty() && line.section == section && line.key == key)
      found = line.value;  // the last one wins, as it would when edited
  }
  return found;
}

SysError IniSettingsStore::Write(
    const std::map<std::pair<std::string, std::string>, std::string>& values) {
  std::string folder = FolderOfPath(path_);
  // Not into a folder another user can change (a link planted there would
  // be followed).
  if (SysError error = MakeOwnFolder(folder)) {
    if (error.refusal == Refusal::kForeignFolder) return error;
    return SysError::Of(error.error, folder);
  }
  // The lock serialises two programs saving at once; each then reads the
  // other's result before it writes its own.
  std::string lock_path = path_ + ".lock";
  UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The settings file is what the user knows; name it, not the lock beside it.
  if (!lock) return SysError::Of(errno, path_);
  RetryInterrupted([&] { return flock(lock.Get(), LOCK_EX); });

  std::vector<Line> lines = Parse(path_);
  auto pending = values;
  // Replace values in place; remember where each section ends.
  std::map<std::string, std::size_t> section_end;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& line = lines[i];
    section_end[line.section] = i + 1;
    if (line.key.empty()) continue;
    auto it = pending.find({line.section, line.key});
    if (it != pending.end()) {
      line.value = it->second;
      line.text = line.key + "=" + Escape(line.value);
      pending.erase(it);
    }
  }
  // Keys not yet in the file go to the end of their section, or into a new
  // section at the end of the file.
  std::vector<std::string> new_sections;
  std::map<std::string, std::vector<std::string>> additions;
  for (const auto& [address, value] : pending) {
    const auto& [section, key] = address;
    if (!additions.count(section)) new_sections.push_back(section);
    additions[section].push_back(key + "=" + Escape(value));
  }
  std::vector<std::string> out;
  std::map<std::size_t, std::vector<std::string>> insert_after;
  for (const std::string& section : new_sections) {
    auto end = section_end.find(section);
    if (end != section_end.end() && !section.empty())
      insert_after[end->second] = additions[section];
  }
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (auto it = insert_after.find(i); it != insert_after.end())
      for (const std::string& text : it->second) out.push_back(text);
    if (i < lines.size()) out.push_back(lines[i].text);
  }
  for (const std::string& section : new_sections) {
    if (section_end.count(section) && !section.empty()) continue;
    if (!out.empty() && !out.back().empty()) out.push_back("");
    out.push_back("[" + section + "]");
    for (const std::string& text : additions[section]) out.push_back(text);
  }

  OutputOptions options;
  options.sync_folder = true;
  auto file = CreateTextFile(path_, options);
  for (const std::string& text : out) file->WriteLine(text);
  return file->Finish();
}

}  // namespace velmora
