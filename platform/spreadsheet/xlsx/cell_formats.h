#pragma once
// The cell formats a workbook's cells refer to: one for each number format
// in use, numbered from 1 in the order of first use (0 is the default),
// as the style sheet lists them (platform/spreadsheet/xlsx/workbook_parts.h).
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora::xlsx {

// A format given in the office's en-US notation as the file holds it: with
// the locale it was read in (so that a reader in another language shows
// "AM/PM" as given) and its blanks escaped, as the office writes it. The
// text format "@", an empty one, one with a locale or colour in brackets
// first or with a quoted text stays as given.
std::string FileFormatCode(const std::string& code);

class CellFormats {
 public:
  // A number format as given, kept for the life of the workbook: the same
  // code gives the same pointer.
  const std::string* Keep(const std::string& code) { return &*given_.insert(code).first; }
  // The cell format for a number format (nullptr: the default, 0), made at
  // its first use.
  int Style(const std::string* code);
  // The cell format of text kept as text ("@").
  int TextStyle();
  // The file format codes by cell format, from 1.
  const std::vector<std::string>& codes() const { return codes_; }

 private:
  std::set<std::string> given_;
  std::map<std::string, int> styles_;  // file format code -> cell format
  std::vector<std::string> codes_;
};

}  // namespace velmora::xlsx
