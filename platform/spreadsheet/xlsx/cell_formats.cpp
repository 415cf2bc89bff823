/*
 * Gives each distinct file format code the next cell format number, so given codes that come out
 * alike share one.
 */
#include "platform/spreadsheet/xlsx/cell_formats.h"

namespace velmora::xlsx {

std::string FileFormatCode(const std::string& code) {
  if (code == "@" || code.empty() || code.front() == '[' || code.find('"') != std::string::npos)
    return code;
  std::string file = "[$-409]";
  for (char c : code) {
    if (c == ' ') file += '\\';
    file += c;
  }
  return file;
}

int CellFormats::Style(const std::string* code) {
  if (code == nullptr) return 0;
  auto [at, added] = styles_.emplace(FileFormatCode(*code), 0);
  // The number is the size after the push: the first code gets 1 and sits at codes_[0].
  if (added) {
    codes_.push_back(at->first);
    at->second = static_cast<int>(codes_.size());
  }
  return at->second;
}

int CellFormats::TextStyle() {
  static const std::string kText = "@";
  return Style(&kText);
}

}  // namespace velmora::xlsx
