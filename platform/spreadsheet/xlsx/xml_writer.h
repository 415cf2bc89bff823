#pragma once
// The one small XML writer every part of the workbook is written with: it
// appends markup as given, numbers in the forms the format's readers expect,
// and text escaped for where it stands. Nothing is checked: the parts pass
// well-formed markup and the text rules (platform/spreadsheet/xlsx/xlsx_text.h) decide
// what a cell or a sheet name holds.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::xlsx {

inline constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

class XmlWriter {
 public:
  // Appends to out, which the caller owns and may hand on or clear.
  explicit XmlWriter(std::string& out) : out_(out) {}

  // Markup as given.
  XmlWriter& Raw(std::string_view markup) {
    out_.append(markup);
    return *this;
  }
  XmlWriter& Raw(char markup) {
    out_ += markup;
    return *this;
  }
  // Decimal digits.
  XmlWriter& Number(std::uint64_t value);
  // 16 significant digits and trailing zeros dropped, as printf's "%.16G"
  // has it ("12.7109375", "1E+20").
  XmlWriter& Double(double value);
  // Element text and quoted attribute text: the markup characters as
  // references (platform/markup_escape.h).
  XmlWriter& Text(std::string_view text);
  XmlWriter& Attribute(std::string_view text);
  // A cell's text and a sheet name, with the format's own escapes.
  XmlWriter& CellText(std::string_view text);
  XmlWriter& SheetName(std::string_view name);
  // "A1", "XFD1048576": the column's letters (from 1) and the row.
  XmlWriter& CellName(int row, int column);

  std::string& out() { return out_; }
  std::size_t size() const { return out_.size(); }

 private:
  std::string& out_;
};

}  // namespace velmora::xlsx
