#pragma once
// A sheet's column widths as the workbook file holds them.
namespace velmora::xlsx {

// The width of a column nothing was set on, in characters.
inline constexpr double kDefaultColumnWidth = 8.43;

// A column width in the file for a width in characters (more than 0), as
// the file's default font has it (Calibri 11: 7 pixels to a digit and 5 of
// padding): the whole pixels of that many characters and the padding, in
// 1/256 of a character. 12 characters are 12.7109375, 50 are 50.7109375.
double FileColumnWidth(double characters);

// A column's entry in the sheet: its width in the file, hidden for a width
// of 0, custom when a width was set.
struct FileColumn {
  double width = 0;
  bool hidden = false;
  bool custom = false;
};
// The entry for a column given a width of characters (has_width), or only a
// number format (the default width).
FileColumn ColumnInFile(bool has_width, int characters);

}  // namespace velmora::xlsx
