#pragma once
// The workbook's parts besides its worksheets, one function each, written
// once the last sheet is in since they name every sheet or every format:
//   docProps/app.xml            AppPart
//   docProps/core.xml           CorePart
//   xl/workbook.xml             WorkbookPart
//   xl/_rels/workbook.xml.rels  WorkbookRelationshipsPart
//   xl/styles.xml               StylesPart
//   [Content_Types].xml         ContentTypesPart
//   _rels/.rels                 PackageRelationshipsPart
// (each worksheet's part: platform/spreadsheet/xlsx/worksheet_part.h).
#include <ctime>
#include <string>
#include <vector>

namespace velmora::xlsx {

// The application's properties: the sheets' count and names.
std::string AppPart(const std::vector<std::string>& sheet_names);
// The document's properties: made and changed at created (UTC, to the
// second).
std::string CorePart(std::time_t created);
// The sheets in order, by name, each with its relationship rIdN.
std::string WorkbookPart(const std::vector<std::string>& sheet_names);
// rId1..rIdN the worksheets, rIdN+1 the style sheet.
std::string WorkbookRelationshipsPart(std::size_t sheets);
// The number formats as file codes (cell formats 1 to N, platform/spreadsheet/xlsx/
// cell_formats.h), numbered from 164, the first the file's own may have.
std::string StylesPart(const std::vector<std::string>& format_codes);
// Each part's content type.
std::string ContentTypesPart(std::size_t sheets);
// The package's relationships: the workbook and both properties.
std::string PackageRelationshipsPart();

}  // namespace velmora::xlsx
