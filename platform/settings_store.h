#pragma once
// The per-user store of text values by section and key.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/sys_error.h"

namespace velmora {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or nothing when the key is missing.
  virtual std::optional<std::string> Read(const std::string& section, const std::string& key) = 0;
  // Creates or replaces the values given, in one write: Ok, or the errno
  // and the file it concerns.
  virtual SysError Write(
      const std::map<std::pair<std::string, std::string>, std::string>& values) = 0;
};

// An INI file, written atomically (an OutputFile: temporary file, synced,
// renamed, folder synced) under a lock, so a crash, a power loss, a full
// disk or two programs saving at once never tear it.
class IniSettingsStore : public SettingsStore {
 public:
  explicit IniSettingsStore(std::string path);
  // $XDG_CONFIG_HOME/Velmora/Velmora.ini, by default ~/.config/Velmora/...
  static std::string DefaultPath();

  std::optional<std::string> Read(const std::string& section, const std::string& key) override;
  SysError Write(const std::map<std::pair<std::string, std::string>, std::string>& values) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velmora
