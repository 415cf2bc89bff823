#pragma once
// What a command could not do: folders it could not enter, files whose facts
// it could not read, names it could not write as they are. The command goes
// on and tells the user at its end.
#include <string>
#include <vector>

namespace velmora {

struct Skip {
  std::string path;    // bytes as the file system holds them
  std::string reason;  // in the user's language
};

class SkipList {
 public:
  void Add(std::string path, int error_number);
  void Add(std::string path, std::string reason);
  void Clear() { items_.clear(); }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::vector<Skip>& items() const { return items_; }

  // "読めなかったフォルダ・ファイルが N 件ありました。" and then one line per
  // skip ("path: reason"), at most max_lines of them.
  std::string Message(std::size_t max_lines = 20) const;

 private:
  std::vector<Skip> items_;
};

}  // namespace velmora
