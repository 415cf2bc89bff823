#pragma once
// The window's one save dialog, shared by every save command. Its filter text
// is a list of choices, label and patterns pair after pair, all separated by
// "|" ("HTML|*.htm;*.html|ALL|*.*"); the first choice is the initial one. The
// box asks no overwrite question, adds no extension, and offers in its name
// field the name that it returned last (empty at first and after a cancel).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct DialogChoice {
  std::string label;
  // Wildcard patterns; "*.*" is given as "*" so that names without a dot
  // are offered too.
  std::vector<std::string> patterns;
  friend bool operator==(const DialogChoice&, const DialogChoice&) = default;
};

// Splits a filter text into its choices. A label without patterns (an odd
// number of pieces) offers every name.
inline std::vector<DialogChoice> ParseDialogFilter(std::string_view filter) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    pieces.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<DialogChoice> choices;
  if (filter.empty()) return choices;
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    DialogChoice choice{pieces[i], {}};
    const std::string list = i + 1 < pieces.size() ? pieces[i + 1] : std::string("*");
    std::size_t from = 0;
    while (from <= list.size()) {
      std::size_t semi = list.find(';', from);
      if (semi == std::string_view::npos) semi = list.size();
      std::string pattern(list.substr(from, semi - from));
      if (pattern == "*.*") pattern = "*";
      if (!pattern.empty()) choice.patterns.push_back(std::move(pattern));
      from = semi + 1;
    }
    if (choice.patterns.empty()) choice.patterns.push_back("*");
    choices.push_back(std::move(choice));
  }
  return choices;
}

class CommonDialog {
 public:
  virtual ~CommonDialog() = default;

  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  const std::string& Filter() const { return filter_; }

  // Shows the modal save box. True when the user confirmed a name, which
  // FileName then holds; false when the user cancelled (FileName is empty).
  bool ShowSave() {
    std::optional<std::string> name = AskSaveName(ParseDialogFilter(filter_), file_name_);
    file_name_ = name.value_or("");
    return !file_name_.empty();
  }
  const std::string& FileName() const { return file_name_; }

 protected:
  // Asks for a name: the full path confirmed, or nothing on cancel.
  virtual std::optional<std::string> AskSaveName(const std::vector<DialogChoice>& choices,
                                                 const std::string& initial_name) = 0;

 private:
  std::string filter_;
  std::string file_name_;
};

}  // namespace velmora
