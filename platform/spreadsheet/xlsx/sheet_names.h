#pragma once
// The names of a workbook's sheets, by the office's rules: a new sheet is
// "Sheet" and the first number from the count of sheets plus one that no
// sheet has; a sheet may be renamed to a name cut to 31 UTF-16 units
// (platform/spreadsheet/spreadsheet_cells.h) that the office allows and that no other
// sheet has in any letter case, in any script.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::xlsx {

// False for a name the office refuses (empty, one of [ ] * ? : / \, an
// apostrophe at either end) or that XML cannot hold in it (a control
// character, U+FFFE, U+FFFF: a sheet name has no escape for them).
bool SheetNameAllowed(std::string_view name);

class SheetNames {
 public:
  // Adds a sheet after the last under the name a new sheet gets.
  void Add();
  // Renames sheet index to wanted (UTF-8) as cut; false, its name kept,
  // when the cut name is not allowed or another sheet has it.
  bool Rename(std::size_t index, std::string_view wanted);

  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  const std::string& operator[](std::size_t index) const { return names_[index]; }
  const std::vector<std::string>& all() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> taken_;  // folded name -> sheet
};

}  // namespace velmora::xlsx
