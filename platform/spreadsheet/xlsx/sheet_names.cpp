/*
 * Keeps a workbook's sheet names distinct under case folding. The list of names and the map from
 * folded name to position change together, so a lookup in the map answers for the list. A wanted
 * name is checked as UTF-8, cut, tested against the rules and looked up before either is touched,
 * so a refused rename leaves both as they were.
 */
#include "platform/spreadsheet/xlsx/sheet_names.h"

#include "platform/case_fold.h"
#include "platform/spreadsheet/spreadsheet_cells.h"
#include "platform/spreadsheet/xlsx/xlsx_text.h"
#include "platform/utf8.h"

namespace velmora::xlsx {
namespace {

// The key under which two sheet names count as the same: letter case does
// not matter, in any script.
std::string Folded(std::string_view name) { return FoldUtf8(name); }

bool HasNoXmlCharacter(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (static_cast<unsigned char>(name[at]) < 0x20 || NonCharacterAt(name, at)) return true;
  }
  return false;
}

}  // namespace

bool SheetNameAllowed(std::string_view name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of("[]*?:/\\") == std::string_view::npos && !HasNoXmlCharacter(name);
}

void SheetNames::Add() {
  for (std::size_t number = names_.size() + 1;; ++number) {
    std::string name = "Sheet" + std::to_string(number);
    std::string key = Folded(name);
    // With "Sheet1" and "sheet3" present the search starts at 3, finds the folded key taken and
    // settles on "Sheet4".
    if (taken_.count(key) != 0) continue;
    names_.push_back(std::move(name));
    taken_.emplace(std::move(key), names_.size() - 1);
    return;
  }
}

bool SheetNames::Rename(std::size_t index, std::string_view wanted) {
  if (index >= names_.size() || !IsValidUtf8(wanted)) return false;
  std::string name = SheetNameCut(wanted);
  if (!SheetNameAllowed(name)) return false;
  std::string key = Folded(name);
  auto found = taken_.find(key);
  // A key held by this same sheet passes, so a name may change in letter case alone.
  if (found != taken_.end() && found->second != index) return false;
  // The old key goes first, while names_ still holds the old name; after the insert, a rename that
  // changes only case would erase its own new entry.
  taken_.erase(Folded(names_[index]));
  names_[index] = std::move(name);
  taken_[std::move(key)] = index;
  return true;
}

}  // namespace velmora::xlsx
