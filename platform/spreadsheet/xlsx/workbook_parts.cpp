/*
 * Builds the workbook's small XML parts as strings, each through an XmlWriter that appends to a
 * local string which is then returned. The functions share no state, but their output must agree.
 * The sheet at index i is number i + 1 in its sheetId, its rId, its file name and its content
 * type, and the style sheet takes the rId after the last sheet. The calls may come in any order,
 * provided they are given the same sheets.
 */
#include "platform/spreadsheet/xlsx/workbook_parts.h"

#include "platform/spreadsheet/xlsx/xml_writer.h"

namespace velmora::xlsx {

// The sheet count is written twice, once in the heading pair and once as the size of the title
// vector, and must match the number of lpstr entries in the loop. Both counts and the loop read
// the same vector, so they cannot drift apart.
std::string AppPart(const std::vector<std::string>& sheet_names) {
  std::string part;
  XmlWriter xml(part);
  xml.Raw(kXmlHead)
      .Raw(
          "<Properties "
          "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
          "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
          "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
          "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" "
          "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
          "<vt:variant><vt:i4>")
      .Number(sheet_names.size())
      .Raw("</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"")
      .Number(sheet_names.size())
      .Raw("\" baseType=\"lpstr\">");
  // The names stand here as element text, so they go through Text, not through the attribute form
  // that WorkbookPart uses.
  for (const std::string& name : sheet_names) xml.Raw("<vt:lpstr>").Text(name).Raw("</vt:lpstr>");
  xml.Raw(
      "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
      "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
      "<AppVersion>12.0000</AppVersion></Properties>");
  return part;
}

std::string CorePart(std::time_t created) {
  // The epoch stamp stays in place when gmtime_r fails, as it does for a time whose year does not
  // fit in an int, so the part still carries a well-formed date. The usual result is 20
  // characters, and 32 bytes also hold a year of ten digits with a sign.
  char stamp[32] = "1970-01-01T00:00:00Z";
  tm utc = {};
  if (gmtime_r(&created, &utc) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  }
  std::string part;
  // The temporary writer lives to the end of the whole chained statement and writes straight into
  // part, so nothing has to be flushed before the return. The same stamp serves as both the
  // created and the modified time.
  XmlWriter(part)
      .Raw(kXmlHead)
      .Raw(
          "<cp:coreProperties "
          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
          "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator></dc:creator>"
          "<cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">")
      .Raw(stamp)
      .Raw("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">")
      .Raw(stamp)
      .Raw("</dcterms:modified></cp:coreProperties>");
  return part;
}

std::string WorkbookPart(const std::vector<std::string>& sheet_names) {
  std::string part;
  XmlWriter xml(part);
  xml.Raw(kXmlHead)
      .Raw("<workbook xmlns=\"")
      .Raw(kMainNamespace)
      .Raw("\" xmlns:r=\"")
      .Raw(kRelationships)
      .Raw(
          "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
          "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" "
          "yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>");
  // The order of the sheet elements is the order of the tabs. The r:id is what leads to the
  // worksheet's file: index 0 gives rId1, which WorkbookRelationshipsPart points at
  // worksheets/sheet1.xml. Changing the numbering here means changing it there too.
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    xml.Raw("<sheet name=\"")
        .SheetName(sheet_names[i])
        .Raw("\" sheetId=\"")
        .Number(i + 1)
        .Raw("\" r:id=\"rId")
        .Number(i + 1)
        .Raw("\"/>");
  }
  // fullCalcOnLoad asks the reader to calculate the whole workbook when it opens the file.
  xml.Raw("</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
  return part;
}

// Targets are relative to the folder of the workbook part, so "worksheets/sheet1.xml" means
// /xl/worksheets/sheet1.xml, the name ContentTypesPart declares.
std::string WorkbookRelationshipsPart(std::size_t sheets) {
  std::string part;
  XmlWriter xml(part);
  xml.Raw(kXmlHead).Raw("<Relationships xmlns=\"").Raw(kPackageRelationships).Raw("\">");
  for (std::size_t i = 0; i < sheets; ++i) {
    xml.Raw("<Relationship Id=\"rId")
        .Number(i + 1)
        .Raw("\" Type=\"")
        .Raw(kRelationships)
        .Raw("/worksheet\" Target=\"worksheets/sheet")
        .Number(i + 1)
        .Raw(".xml\"/>");
  }
  // The style sheet comes after the worksheets so that their ids stay equal to their numbers: with
  // three sheets they are rId1 to rId3 and the styles rId4.
  xml.Raw("<Relationship Id=\"rId")
      .Number(sheets + 1)
      .Raw("\" Type=\"")
      .Raw(kRelationships)
      .Raw("/styles\" Target=\"styles.xml\"/></Relationships>");
  return part;
}

// A cell's style number is a position in cellXfs, and each entry there names a number format by
// id. Position 0 is the plain default, so the code at index i has id 164 + i and position i + 1.
// With two codes, style 2 leads to id 165 and so to format_codes[1]. The order of format_codes
// must therefore be the order in which the style numbers were given out.
std::string StylesPart(const std::vector<std::string>& format_codes) {
  std::string part;
  XmlWriter xml(part);
  xml.Raw(kXmlHead).Raw("<styleSheet xmlns=\"").Raw(kMainNamespace).Raw("\">");
  // With no codes the numFmts element is left out rather than written with a count of 0.
  if (!format_codes.empty()) {
    xml.Raw("<numFmts count=\"").Number(format_codes.size()).Raw("\">");
    for (std::size_t i = 0; i < format_codes.size(); ++i) {
      xml.Raw("<numFmt numFmtId=\"")
          .Number(164 + i)
          .Raw("\" formatCode=\"")
          .Attribute(format_codes[i])
          .Raw("\"/>");
    }
    xml.Raw("</numFmts>");
  }
  // The none and gray125 fills stand first because spreadsheet readers reserve the first two fill
  // positions for them. The count of cellXfs is one more than the codes, for the default entry
  // written right after it.
  xml.Raw(
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
         "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\">"
         "<border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
         "</cellStyleXfs><cellXfs count=\"")
      .Number(format_codes.size() + 1)
      .Raw("\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
  // applyNumberFormat marks the entry's number format as one to be used; font, fill and border all
  // stay at the single default set written above.
  for (std::size_t i = 0; i < format_codes.size(); ++i) {
    xml.Raw("<xf numFmtId=\"")
        .Number(164 + i)
        .Raw("\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
  }
  xml.Raw(
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
      "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
      "</styleSheet>");
  return part;
}

std::string ContentTypesPart(std::size_t sheets) {
  constexpr std::string_view kTypes = "application/vnd.openxmlformats-";
  std::string part;
  XmlWriter xml(part);
  xml.Raw(kXmlHead)
      .Raw(
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"")
      .Raw(kTypes)
      .Raw(
          "package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/>");
  // A number of 0 means that name is already the full part name; any other is appended with
  // ".xml", so "/xl/worksheets/sheet" and 2 give "/xl/worksheets/sheet2.xml". Sheet numbers start
  // at 1, which leaves 0 free for this. Each part needs its own override, since the default for
  // the xml extension says only application/xml.
  auto override_part = [&](std::string_view name, std::size_t number, std::string_view type) {
    xml.Raw("<Override PartName=\"").Raw(name);
    if (number != 0) xml.Number(number).Raw(".xml");
    xml.Raw("\" ContentType=\"").Raw(kTypes).Raw(type).Raw("\"/>");
  };
  override_part("/docProps/app.xml", 0, "officedocument.extended-properties+xml");
  override_part("/docProps/core.xml", 0, "package.core-properties+xml");
  override_part("/xl/styles.xml", 0, "officedocument.spreadsheetml.styles+xml");
  override_part("/xl/workbook.xml", 0, "officedocument.spreadsheetml.sheet.main+xml");
  for (std::size_t i = 0; i < sheets; ++i) {
    override_part("/xl/worksheets/sheet", i + 1, "officedocument.spreadsheetml.worksheet+xml");
  }
  xml.Raw("</Types>");
  return part;
}

// These targets are relative to the package's root, unlike those of the workbook's relationships.
// The core properties' type is built on the package namespace, the other two on the office
// document one.
std::string PackageRelationshipsPart() {
  std::string part;
  XmlWriter(part)
      .Raw(kXmlHead)
      .Raw("<Relationships xmlns=\"")
      .Raw(kPackageRelationships)
      .Raw("\"><Relationship Id=\"rId1\" Type=\"")
      .Raw(kRelationships)
      .Raw("/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" Type=\"")
      .Raw(kPackageRelationships)
      .Raw(
          "/metadata/core-properties\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" "
          "Type=\"")
      .Raw(kRelationships)
      .Raw("/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
  return part;
}

}  // namespace velmora::xlsx
