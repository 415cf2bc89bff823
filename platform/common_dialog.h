#pragma once
// The window's one save dialog, shared by every save command. Its filter text
// is a list of choices, label and patterns pair after pair, all separated by
// "|" ("HTML|*.htm;*.html|ALL|*.*"); the first choice is the initial one. The
// box asks before a confirmed name replaces an existing file, adds no
// extension, and offers in its name field the name that it returned last
// (empty at first and after a cancel), so a name offered again cannot replace
// that file unasked.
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

// What the user confirmed: the full path and the choice of file type
// (an index into the choices) it was confirmed under.
struct SaveAnswer {
  std::string path;
  std::size_t choice = 0;
};

class CommonDialog {
 public:
  virtual ~CommonDialog() = default;

  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  const std::string& Filter() const { return filter_; }

  // Shows the modal save box. True when the user confirmed a name, which
  // FileName then holds; false when the user cancelled (FileName is empty).
  bool ShowSave() {
    std::optional<SaveAnswer> answer = AskSaveName(ParseDialogFilter(filter_), file_name_);
    file_name_ = answer ? answer->path : "";
    choice_ = answer ? answer->choice : 0;
    return !file_name_.empty();
  }
  const std::string& FileName() const { return file_name_; }
  // The choice of file type of the last confirmed name (0 after a cancel).
  std::size_t ChoiceIndex() const { return choice_; }

 protected:
  // Asks for a name: the full path confirmed with its choice, or nothing on
  // cancel.
  virtual std::optional<SaveAnswer> AskSaveName(const std::vector<DialogChoice>& choices,
                                                const std::string& initial_name) = 0;

 private:
  std::string filter_;
  std::string file_name_;
  std::size_t choice_ = 0;
};

}  // namespace velmora
