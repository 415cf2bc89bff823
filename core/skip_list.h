#pragma once
// What a command could not do: folders it could not enter, files whose facts
// it could not read, names it could not write as they are. The command goes
// on and tells the user at its end.
#include <cstddef>
#include <limits>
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

  // "読めなかったフォルダ・ファイルが N 件あり、飛ばしました。" and then one
  // line per skip ("path: reason"), at most max_lines of them.
  std::string Message(std::size_t max_lines = 20) const;

 private:
  std::vector<Skip> items_;
};

// How a command tells what it skipped or could not do. Every message of the
// kind goes through FormatSkips, so that all of them name a skip alike.
struct SkipFormat {
  std::string headline = "";     // the first line; none when empty
  std::string line_prefix = "";  // before every "path: reason"
  std::size_t max_lines = std::numeric_limits<std::size_t>::max();
  std::string footer = "";  // the last line; none when empty
};

// The headline, one line "prefix path: reason" per skip up to max_lines,
// "… ほか N 件" for the rest, the footer; joined by line feeds, without one
// at the end.
std::string FormatSkips(const SkipList& skips, const SkipFormat& format);

}  // namespace velmora
