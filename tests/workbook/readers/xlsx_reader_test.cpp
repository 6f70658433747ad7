// The xlsx reader's part readers and load sequence: their error texts, the sheet
// drawing and table readers, and packages built here entry by entry.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "library/zip_archives.h"
#include "workbook/sheet_parts_reader.h"
#include "workbook/workbook_registry.h"
#include "workbook/xlsx_reader.h"

namespace {

using zyl::ExcelWorkbook;
namespace fs = std::filesystem;

// Turns the outcome of a step into text for comparison: the what() of a std::exception, or the
// fixed words "no error" when nothing is thrown. PackageLoad::load tests for exactly those words,
// so the two must change together. Anything thrown that does not derive from std::exception passes
// through and fails the calling test.
std::string errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// The caller owns the document. Most tests pass xml(...).get() straight into a reader, which works
// because the temporary lives until the end of that full expression; a pointer stored for a later
// statement would dangle. Malformed text throws from here, which the "<a>" case below relies on.
std::unique_ptr<tinyxml2::XMLDocument> xml(const std::string& text) {
  return zyl::ParsePartText("part", text);
}

TEST(XlsxReader, ErrorTexts) {
  ExcelWorkbook book;
  // With one sheet, index 0 is valid and index 1 is the first one out of range, which the
  // ParseSheetTableRels cases use.
  book.sheets.resize(1);
  zyl::ExcelTable table("Imported", "");
  // Has Id and Type but no Target. Both relationship readers get the same text, so the cases show
  // that each reports it with its own wording.
  const std::string rel = "<Relationships><Relationship Id=\"rId1\" Type=\"t\"/></Relationships>";
  const struct {
    std::function<void()> step;
    const char* error;
  } cases[] = {
      {[&] { zyl::ParseContentTypes(xml("<Typex/>").get(), book); },
       "[Content_Types].xml is invalid or missing <Types> root element."},
      {[&] { zyl::ParseRelsFile(nullptr, book); }, "Invalid XML document for relationships."},
      {[&] { zyl::ParseRelsFile(xml("<Rels/>").get(), book); },
       "Invalid or missing Relationships root element."},
      {[&] { zyl::ParseRelsFile(xml(rel).get(), book); },
       "Malformed Relationship element in .rels file."},
      {[&] { zyl::ParseWorkbookRelsFile(nullptr, book); },
       "Invalid XML document for workbook relationships."},
      {[&] { zyl::ParseWorkbookRelsFile(xml(rel).get(), book); },
       "Malformed Relationship element in workbook .rels file."},
      {[&] { zyl::ParseSharedStrings(nullptr, book); }, "Invalid XML document for shared strings."},
      {[&] { zyl::ParseSharedStrings(xml("<sstx/>").get(), book); },
       "Invalid or missing sst root element in shared strings file."},
      {[&] { zyl::ParseAppXML(nullptr, book); }, "Invalid XML document for app.xml."},
      {[&] { zyl::ParseAppXML(xml("<Props/>").get(), book); },
       "Invalid or missing Properties root element."},
      {[&] { zyl::ParseAppXML(xml("<Properties/>").get(), book); },
       "Missing TitlesOfParts element in app.xml."},
      {[&] {
         // The vector differs from the one PartReaders accepts both in its name, which has no vt
         // prefix, and in its baseType, which is variant and not lpstr.
         zyl::ParseAppXML(xml("<Properties><TitlesOfParts><vector baseType=\"variant\"/>"
                              "</TitlesOfParts></Properties>").get(), book);
       },
       "Invalid or missing vector element in TitlesOfParts."},
      {[&] { zyl::ParseDrawingXML(xml("<wsDrx/>").get(), "", book.sheets[0], book); },
       "Invalid drawing XML format."},
      {[&] { zyl::ParseDrawingRels(xml("<Rels/>").get(), book.sheets[0], book); },
       "Invalid drawing .rels file."},
      {[&] { zyl::PopulateTableFromXML(xml("<tablex/>").get(), table); },
       "Invalid table XML: Missing <table> root element"},
      {[&] { zyl::ParseSheetTableRels(xml("<Relationships/>").get(), book, 1); },
       "ParseSheetTableRels: Invalid sheet index"},
      {[&] { zyl::ParseSheetTableRels(xml("<Rels/>").get(), book, 0); },
       "Invalid sheet rels XML: Missing <Relationships> root element"},
      {[&] {
         // Id is present here, so the absent Target alone is enough to bring up the message that
         // names both attributes.
         zyl::ParseSheetTableRels(
             xml("<Relationships><Relationship Type=\"http://schemas.openxmlformats.org/"
                 "officeDocument/2006/relationships/table\" Id=\"rId1\"/></Relationships>").get(),
             book, 0);
       },
       "Invalid <Relationship>: Missing required attributes (Id, Target)"},
      {[&] { xml("<a>"); }, "Failed to parse XML content: "},
      {[&] { zyl::ResolvePartTarget("xl/workbook.xml", "../../x.xml"); },
       "Relationship target leaves the package: ../../x.xml"},
  };
  for (const auto& c : cases) {
    // Only the beginning is compared, cut to the length of the expected text, because the XML
    // parse error goes on with details after its colon. An error shorter than expected, or "no
    // error", still fails, since substr then returns the whole shorter text.
    const std::string error = errorOf(c.step);
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
  }
  std::vector<zyl::ArchiveObject> archives;
  // The archive list is empty as well, so this also fixes which problem is reported: the bad index
  // and not the lack of an archive.
  EXPECT_EQ(errorOf([&] { zyl::Excel_LoadWorkbook(archives, -1); }), "Invalid workbook index.");
}

TEST(XlsxReader, PathsAndNames) {
  // The first argument is a folder, and a leading ".." does not climb out of it: "xl" with
  // "../drawings/drawing1.xml" stays below xl. Without the "..", the target is simply appended, so
  // a target that already starts with xl gets the folder twice.
  EXPECT_EQ(zyl::NormalizeZipPath("xl", "../drawings/drawing1.xml"), "xl/drawings/drawing1.xml");
  EXPECT_EQ(zyl::NormalizeZipPath("xl", "drawings/drawing1.xml"), "xl/xl/drawings/drawing1.xml");
  // Here the first argument is the part that holds the relationship, not a folder. Its file name
  // is dropped first: xl/worksheets/sheet1.xml gives xl/worksheets, ".." goes up to xl, and
  // drawings/d.xml is added.
  EXPECT_EQ(zyl::ResolvePartTarget("xl/worksheets/sheet1.xml", "../drawings/d.xml"), "xl/drawings/d.xml");
  // A leading slash means the package root, so the folder of the source part plays no role.
  EXPECT_EQ(zyl::ResolvePartTarget("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(zyl::ResolvePartTarget("xl/workbook.xml", "./styles.xml"), "xl/styles.xml");
  // An empty source stands for the package itself. Targets then resolve from the root, and the
  // matching relationships part is _rels/.rels, as checked below.
  EXPECT_EQ(zyl::ResolvePartTarget("", "xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(zyl::RelationshipsPartOf("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_EQ(zyl::RelationshipsPartOf(""), "_rels/.rels");

  // Prefixed elements bound to the main namespace read as plain names; others keep theirs.
  const auto doc = xml("<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:o=\"urn:other\"><x:si><x:t>a</x:t></x:si><o:si/>"
                       "<x:si><x:r><x:t>b</x:t></x:r><x:r><x:rPr/><x:t>c</x:t></x:r><x:rPh><x:t>p</x:t></x:rPh></x:si></x:sst>");
  ExcelWorkbook book;
  zyl::ParseSharedStrings(doc.get(), book);
  // Three items are written but o:si belongs to another namespace and takes no index, so the rich
  // text lands at 1 and not at 2. Counting foreign items would shift each later string index.
  ASSERT_EQ(book.sharedStrings.size(), 2u);
  EXPECT_EQ(book.sharedStrings[1], "bc");  // every run, no phonetic text
}

TEST(XlsxReader, PartReaders) {
  ExcelWorkbook book;
  // The three children cover the three kinds of entry. An Override without ContentType is accepted
  // with an empty type, and an element of unknown name is kept as a copy.
  zyl::ParseContentTypes(xml("<Types><Default Extension=\"png\" ContentType=\"image/png\"/>"
                             "<Override PartName=\"/a\"/><Ext a=\"1\" b=\"2\">text<c/></Ext></Types>").get(), book);
  ASSERT_EQ(book.contentTypes.size(), 3u);
  EXPECT_EQ(book.contentTypes[0].extension, "png");
  EXPECT_EQ(book.contentTypes[1].partName, "/a");
  EXPECT_EQ(book.contentTypes[1].contentType, "");
  // The second argument turns on compact output. Without it the printer adds line breaks and
  // indentation, and the exact comparison would fail.
  tinyxml2::XMLPrinter printer(nullptr, true);
  book.contentTypes[2].keptElement->Print(&printer);
  // The copy holds the attributes and the text of the element, but not its child element c.
  EXPECT_EQ(std::string(printer.CStr()), "<Ext a=\"1\" b=\"2\">text</Ext>");

  // The relationships come with the Ids out of order and the app part first, so each path has to
  // be found by its Type and not by position or Id.
  zyl::ParseRelsFile(xml("<Relationships><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                         "officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>").get(), book);
  EXPECT_EQ(book.appPartPath, "docProps/app.xml");
  EXPECT_EQ(book.workbookPartPath, "xl/workbook.xml");

  // The reader returns the sheet entries with their relationship ids, and writes the date system
  // and the defined names into the workbook as it goes.
  const auto sheets = zyl::ParseWorkbookFile(
      xml("<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<workbookPr date1904=\"true\"/><sheets><sheet name=\"S\" r:id=\"rId7\"/></sheets><definedNames>"
          "<definedName name=\"a\" hidden=\"true\">S!A1</definedName><definedName name=\"b\" hidden=\"1\" "
          "localSheetId=\"0\">S!B1</definedName><definedName name=\"c\"/></definedNames></workbook>").get(), book);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].relId, "rId7");
  EXPECT_TRUE(book.date1904);
  // Three names are written and two are stored: "c" has no text, so there is nothing for it to
  // refer to.
  ASSERT_EQ(book.definedNames.size(), 2u);
  EXPECT_FALSE(book.definedNames[0].hidden);
  // -1 marks a name without localSheetId, one that belongs to the whole workbook. It has to differ
  // from 0, which is the first sheet, as the next name shows.
  EXPECT_EQ(book.definedNames[0].localSheetId, -1);
  EXPECT_TRUE(book.definedNames[1].hidden);
  EXPECT_EQ(book.definedNames[1].localSheetId, 0);

  // Titles are given to sheets that already exist, by position, so the sheets are made first. With
  // two sheets the third title, "Range", has no sheet to go to and is left over.
  book.sheets.resize(2);
  zyl::ParseAppXML(xml("<Properties xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                       "<TitlesOfParts><vt:vector baseType=\"lpstr\"><vt:lpstr>One</vt:lpstr><vt:lpstr/>"
                       "<vt:lpstr>Range</vt:lpstr></vt:vector></TitlesOfParts></Properties>").get(), book);
  EXPECT_EQ(book.sheets[0].name, "One");
  // An empty title still uses up its position. If it were skipped, "Range" would become the name
  // of the second sheet.
  EXPECT_EQ(book.sheets[1].name, "");
}

// Kept anchors are written back under a root that binds the drawing namespace to "xdr":
// whatever prefix (or default namespace) the file used, the copies use "xdr", and
// elements of other namespaces keep their names. The other prefixes declared above an
// anchor are declared on its copy, unless it declares them itself.
TEST(SheetPartsReader, KeptAnchorsUseTheDrawingPrefix) {
  const std::string ns = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
  // The cases are a default namespace, another prefix, an absolute anchor, and extra declarations
  // on the root. In the last one the anchor's own r="R2" wins over the root's "R", c is copied
  // down because the chart needs it, and neither the drawing prefix d nor the default namespace
  // "D" appears on the copy.
  const struct {
    std::string drawing;
    const char* kept;
  } cases[] = {
      {"<wsDr xmlns=\"" + ns + "\"><oneCellAnchor><from><col>1</col><row>2</row></from>"
       "<graphicFrame><a:graphic xmlns:a=\"a\"><x xmlns=\"other\"><y/></x></a:graphic></graphicFrame>"
       "</oneCellAnchor></wsDr>",
       "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>2</xdr:row></xdr:from><xdr:graphicFrame>"
       "<a:graphic xmlns:a=\"a\"><x xmlns=\"other\"><y/></x></a:graphic></xdr:graphicFrame></xdr:oneCellAnchor>"},
      {"<d:wsDr xmlns:d=\"" + ns + "\"><d:twoCellAnchor><d:from><d:col>0</d:col><d:row>0</d:row></d:from>"
       "</d:twoCellAnchor></d:wsDr>",
       "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from></xdr:twoCellAnchor>"},
      {"<wsDr xmlns=\"" + ns + "\"><absoluteAnchor><pos x=\"1\" y=\"2\"/><ext cx=\"3\" cy=\"4\"/><sp/>"
       "<clientData/></absoluteAnchor></wsDr>",
       "<xdr:absoluteAnchor><xdr:pos x=\"1\" y=\"2\"/><xdr:ext cx=\"3\" cy=\"4\"/><xdr:sp/><xdr:clientData/>"
       "</xdr:absoluteAnchor>"},
      {"<d:wsDr xmlns:d=\"" + ns + "\" xmlns:c=\"C\" xmlns:r=\"R\" xmlns=\"D\">"
       "<d:oneCellAnchor xmlns:r=\"R2\"><c:chart r:id=\"rId1\"/></d:oneCellAnchor></d:wsDr>",
       "<xdr:oneCellAnchor xmlns:r=\"R2\" xmlns:c=\"C\"><c:chart r:id=\"rId1\"/></xdr:oneCellAnchor>"},
  };
  for (const auto& c : cases) {
    ExcelWorkbook book;
    zyl::ExcelSheet sheet;
    // Parsed with tinyxml2 directly, so that the reader gets the prefixes exactly as the case
    // writes them.
    tinyxml2::XMLDocument drawing;
    ASSERT_EQ(drawing.Parse(c.drawing.c_str()), tinyxml2::XML_SUCCESS);
    zyl::ParseDrawingXML(&drawing, "xl/drawings/drawing1.xml", sheet, book);
    ASSERT_EQ(sheet.drawings.size(), 1u) << c.drawing;
    tinyxml2::XMLPrinter printer(nullptr, true);
    sheet.drawings[0].keptAnchor->Print(&printer);
    EXPECT_EQ(std::string(printer.CStr()), c.kept);
  }
}

TEST(SheetPartsReader, DrawingsAndTables) {
  ExcelWorkbook book;
  zyl::ExcelSheet sheet;
  // Five anchors: a picture with both corners, a picture with only a start, a chart without any
  // corner, a bare shape, and an absolute picture. The xdr prefix is bound to "d" here, and the
  // anchors are still recognised.
  const std::string anchors =
      "<xdr:wsDr xmlns:xdr=\"d\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:c=\"c\">"
      "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:row>1</xdr:row></xdr:from>"
      "<xdr:to><xdr:col>4</xdr:col><xdr:row>9</xdr:row></xdr:to><xdr:pic><xdr:blipFill><a:blip r:embed=\"rId1\"/>"
      "</xdr:blipFill></xdr:pic></xdr:twoCellAnchor>"
      "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from><xdr:pic><xdr:blipFill>"
      "<a:blip r:embed=\"rId2\"/></xdr:blipFill></xdr:pic></xdr:oneCellAnchor>"
      "<xdr:twoCellAnchor><xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"rId3\"/></a:graphicData>"
      "</a:graphic></xdr:graphicFrame></xdr:twoCellAnchor><xdr:twoCellAnchor><xdr:sp/></xdr:twoCellAnchor>"
      "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9525\" cy=\"9525\"/><xdr:pic><xdr:blipFill>"
      "<a:blip r:embed=\"rId4\"/></xdr:blipFill></xdr:pic><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
  tinyxml2::XMLDocument drawing;
  ASSERT_EQ(drawing.Parse(anchors.c_str()), tinyxml2::XML_SUCCESS);
  zyl::ParseDrawingXML(&drawing, "xl/drawings/drawing1.xml", sheet, book);
  const std::string image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  // Has to run after ParseDrawingXML: it finds the placements by the relId recorded there and
  // fills in target, type and image index. The rId8 entry has an unrelated type and no Target, and
  // must be passed over without an error.
  zyl::ParseDrawingRels(
      xml("<Relationships><Relationship Id=\"rId1\" Type=\"" + image + "\" Target=\"../media/image1.png\"/>"
          "<Relationship Id=\"rId2\" Type=\"" + image + "\" Target=\"../media/image1.png\"/>"
          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "chart\" Target=\"../charts/chart1.xml\"/><Relationship Id=\"rId4\" Type=\"" + image +
          "\" Target=\"../media/image3.png\"/><Relationship Id=\"rId9\" Type=\"" + image +
          "\" Target=\"../media/image2.png\"/><Relationship Id=\"rId8\" Type=\"x\"/></Relationships>").get(),
      sheet, book);
  // Five come from the anchors, and the sixth is added for the image relationship rId9.
  ASSERT_EQ(sheet.drawings.size(), 6u);
  const zyl::DrawingObjectPlacement& picture = sheet.drawings[0];
  EXPECT_EQ(picture.type, zyl::DrawingObjectPlacement::Image);
  EXPECT_EQ(picture.row, 1);
  EXPECT_EQ(picture.column, 1);
  // Both corner cells count: columns 1 to 4 give 4 - 1 + 1 = 4, and rows 1 to 9 give 9.
  EXPECT_EQ(picture.width, 4.0);
  EXPECT_EQ(picture.height, 9.0);
  EXPECT_EQ(picture.objectIndex, 0);
  EXPECT_EQ(picture.relType, image);
  ASSERT_TRUE(picture.keptAnchor);
  EXPECT_STREQ(picture.keptAnchor->RootElement()->Name(), "xdr:twoCellAnchor");
  EXPECT_EQ(sheet.drawings[1].objectIndex, 0);  // same image, one entry
  // A one-cell anchor has no end corner, so its size falls back to one cell.
  EXPECT_EQ(sheet.drawings[1].width, 1.0);
  EXPECT_EQ(sheet.drawings[2].type, zyl::DrawingObjectPlacement::Chart);
  EXPECT_EQ(sheet.drawings[2].target, "../charts/chart1.xml");
  // -1 says that the placement has no entry in book.images; a chart is reached through its target
  // alone.
  EXPECT_EQ(sheet.drawings[2].objectIndex, -1);
  // An anchor with neither picture nor chart is still listed, so that its kept copy has a place,
  // but it has no relationship to look up.
  EXPECT_EQ(static_cast<int>(sheet.drawings[3].type), 3);
  EXPECT_EQ(sheet.drawings[3].relId, "");
  // An absolute anchor is kept like the others, at the first cell, one cell large.
  const zyl::DrawingObjectPlacement& absolute = sheet.drawings[4];
  EXPECT_EQ(absolute.type, zyl::DrawingObjectPlacement::Image);
  EXPECT_EQ(absolute.relId, "rId4");
  EXPECT_EQ(absolute.target, "../media/image3.png");
  // Images are numbered as they are first met, not by the digits in their file names: image1.png
  // is 0 for both of its users, image3.png is 1, and image2.png, met last through rId9, is 2.
  EXPECT_EQ(absolute.objectIndex, 1);
  EXPECT_EQ(absolute.row, 0);
  EXPECT_EQ(absolute.width, 1.0);
  ASSERT_TRUE(absolute.keptAnchor);
  EXPECT_STREQ(absolute.keptAnchor->RootElement()->Name(), "xdr:absoluteAnchor");
  EXPECT_FALSE(absolute.skip);
  EXPECT_TRUE(sheet.drawings[5].skip);  // rId9: no anchor uses it
  EXPECT_EQ(sheet.drawings[5].objectIndex, 2);
  ASSERT_EQ(book.images.size(), 3u);
  EXPECT_TRUE(book.images[0].embedded);

  zyl::ExcelTable table("Imported", "");
  // The XML has no displayName and no showRowStripes, so this also checks the fallbacks: the
  // display name comes from name, and row stripes stay on.
  zyl::PopulateTableFromXML(
      xml("<table id=\"3\" name=\"T\" ref=\"A1:B3\" totalsRowShown=\"0\"><autoFilter ref=\"A1:B3\"/>"
          "<tableColumns><tableColumn name=\"K\"/><tableColumn name=\"V\"/></tableColumns>"
          "<tableStyleInfo name=\"TableStyleLight1\" showFirstColumn=\"1\"/></table>").get(),
      table);
  EXPECT_EQ(table.displayName, "T");
  EXPECT_EQ(table.id, 3);
  EXPECT_EQ(table.style, "TableStyleLight1");
  EXPECT_TRUE(table.showFirstColumn);
  EXPECT_TRUE(table.showRowStripes);
  EXPECT_EQ(table.columnNames, (std::vector<std::string>{"K", "V"}));
}

// Whole packages written entry by entry and loaded.
class PackageLoad : public ::testing::Test {
 protected:
  // The random number in the folder name keeps test runs that go on at the same time out of each
  // other's packages.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("zyl-package-reader-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
  }
  // The archives are closed before the folder is removed, since Windows does not delete a file
  // that is still open.
  void TearDown() override {
    zyl::close_all_archives(archives);
    for (int32_t slot : slots) zyl::Excel_FreeWorkbook(slot);
    fs::remove_all(folder);
  }

  // Loads a package of `parts`; the error text, or "" and the workbook in `book`.
  std::string load(const std::map<std::string, std::string>& parts, ExcelWorkbook** book) {
    // The file number is the count of slots so far, and each load adds one: p0.xlsx, p1.xlsx and
    // so on. A test that loads several times therefore doesn't write over a package that is still
    // open in archives.
    const std::string path = (folder / ("p" + std::to_string(slots.size()) + ".xlsx")).string();
    {
      // The package is written through a list of its own and closed before it is read. A zip's
      // central directory comes at its end, so the file cannot be read as an archive until the
      // writer has finished.
      zyl::ArchiveList writer;
      const std::string prefix = zyl::open_zip(writer, path, zyl::ZipOpenMode::Replace);
      for (const auto& [name, text] : parts) writer[0].zip->add_entry(name, text, "source");
      zyl::close_zip(writer, prefix);
    }
    const int32_t id = zyl::Excel_OpenWorkbook(nullptr, path, "r");
    // Recorded before the load step, so TearDown also frees the workbook when the load fails. The
    // handle and the slot are different numbers: the loader takes the handle, while the registry
    // is indexed by slot.
    slots.push_back(zyl::slotOfHandle(id));
    ExcelWorkbook& workbook = zyl::workbookVector[static_cast<size_t>(zyl::slotOfHandle(id))];
    *book = &workbook;
    // Has to be set before the load. The archives of earlier loads are still in the list, and this
    // prefix ties the workbook to its own one.
    workbook.zipPrefix = zyl::open_zip(archives, path, zyl::ZipOpenMode::ReadOnly);
    // A failing load is returned as text and not thrown, and *book is already set by then.
    const std::string error = errorOf([&] { zyl::Excel_LoadWorkbook(archives, id); });
    return error == "no error" ? "" : error;
  }

  fs::path folder;
  // Holds the archives opened for reading; they pile up over the loads of a test and are closed
  // together in TearDown.
  zyl::ArchiveList archives;
  std::vector<int32_t> slots;
};

// Builds the smallest package the tests load. With 4, the sheets are rId1, rId2, rId3 and rId10;
// with 1, only rId1. The workbook part has no sheet list, so the order of the sheets has to come
// from the relationships.
std::map<std::string, std::string> basePackage(int sheets) {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string rels = "<Relationships>";
  // Written out of order on purpose of the test below: neither file order (3, 1, 10, 2) nor text
  // order (1, 10, 2, 3) gives the expected 1, 2, 3, 10.
  for (int id : {3, 1, 10, 2})
    if (id <= sheets || (sheets == 4 && id == 10))
      rels += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + ns +
              "worksheet\" Target=\"worksheets/s" + std::to_string(id) + ".xml\"/>";
  rels += "<Relationship Id=\"rId20\" Type=\"" + ns + "styles\" Target=\"styles.xml\"/></Relationships>";
  std::map<std::string, std::string> parts = {
      {"[Content_Types].xml", "<Types/>"},
      {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + ns +
                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook/>"},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/styles.xml",
       "<styleSheet><fonts><font/></fonts><fills><fill/></fills><borders><border/></borders>"
       "<cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"},
  };
  // All four sheet parts are written whatever the count; the ones without a relationship are
  // simply not loaded. Cell A1 holds the id, so a test can tell which part a sheet came from.
  for (int id : {1, 2, 3, 10})
    parts["xl/worksheets/s" + std::to_string(id) + ".xml"] =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>" + std::to_string(id) + "</v></c></row></sheetData></worksheet>";
  return parts;
}

TEST_F(PackageLoad, SheetOrderTitlesAndOptionalParts) {
  ExcelWorkbook* book = nullptr;
  auto parts = basePackage(4);
  // No relationship in _rels/.rels points to this part, yet its titles are used, so the loader
  // also finds it by this path. There are five titles for four sheets, and "e" is left over.
  parts["docProps/app.xml"] =
      "<Properties xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<TitlesOfParts><vt:vector baseType=\"lpstr\"><vt:lpstr>a</vt:lpstr><vt:lpstr>b</vt:lpstr><vt:lpstr>c"
      "</vt:lpstr><vt:lpstr>d</vt:lpstr><vt:lpstr>e</vt:lpstr></vt:vector></TitlesOfParts></Properties>";
  ASSERT_EQ(load(parts, &book), "");
  ASSERT_EQ(book->sheets.size(), 4u);
  const double expected[] = {1, 2, 3, 10};  // rId1, rId2, rId3, rId10 without a sheet list
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(book->sheets[i].cells[0][0].number, expected[i]);
  EXPECT_EQ(book->sheets[3].name, "d");
  EXPECT_TRUE(book->sharedStrings.empty());

  parts.erase("docProps/app.xml");  // no app part: the load still succeeds
  ASSERT_EQ(load(parts, &book), "");
  EXPECT_EQ(book->sheets[0].name, "");

  // Once there is a sheet list, it decides both which sheets are loaded and their order: rId10
  // comes first, and rId2 and rId3 are left out although their relationships remain.
  parts["xl/workbook.xml"] =
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"Ten\" r:id=\"rId10\"/><sheet name=\"One\" r:id=\"rId1\"/></sheets></workbook>";
  ASSERT_EQ(load(parts, &book), "");
  ASSERT_EQ(book->sheets.size(), 2u);
  EXPECT_EQ(book->sheets[0].name, "Ten");
  EXPECT_EQ(book->sheets[0].cells[0][0].number, 10.0);
  EXPECT_EQ(book->sheets[1].name, "One");

  // A row given twice: the formula of the first one's cells goes with them.
  auto twice = basePackage(1);
  // The second row 1 replaces the first, so E1 no longer exists. A formula left behind would
  // belong to a cell that is gone.
  twice["xl/worksheets/s1.xml"] =
      "<worksheet><sheetData><row r=\"1\"><c r=\"E1\"><f>A1*2</f><v>2</v></c></row>"
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
  ASSERT_EQ(load(twice, &book), "");
  EXPECT_TRUE(book->sheets[0].formulas.empty());

  auto noStyles = basePackage(1);
  noStyles["xl/_rels/workbook.xml.rels"] = "<Relationships/>";
  // Nothing follows the colon because the path looked up is empty: without relationships there is
  // no styles target.
  EXPECT_EQ(load(noStyles, &book), "File does not exists in ZIP archive: ");
  auto noSheet = basePackage(1);
  noSheet.erase("xl/worksheets/s1.xml");
  // The relationship is still there and only the entry is gone, so the message can name the
  // resolved path.
  EXPECT_EQ(load(noSheet, &book), "File does not exists in ZIP archive: xl/worksheets/s1.xml");
}

// The shared strings are read as they inflate, with what the tree reader gives: every
// run of a rich text, prefixes of the main namespace dropped, entities, sections and
// blanks as written; a wrong root, a broken item or a broken tail fail the load.
TEST_F(PackageLoad, SharedStringsReadAsTheyInflate) {
  ExcelWorkbook* book = nullptr;
  auto parts = basePackage(1);
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Inserted just before the closing tag, so that the relationships already in the text stay as
  // they are.
  parts["xl/_rels/workbook.xml.rels"].insert(
      parts["xl/_rels/workbook.xml.rels"].size() - std::string("</Relationships>").size(),
      "<Relationship Id=\"rId9\" Type=\"" + ns + "sharedStrings\" Target=\"strings.xml\"/>");
  parts["xl/worksheets/s1.xml"] =
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row></sheetData></worksheet>";
  // 20000 items come to over half a million bytes, enough to make the reader work through the part
  // in pieces. They are written without the x prefix, and are counted like the prefixed ones.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "<si><t>item " + std::to_string(i) + "</t></si>\n";
  // Puts a byte order mark, a declaration and a comment in front of the root, all of which must be
  // passed over. The count of 9 is far from the real number of items, and the reader must not
  // depend on it.
  const std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<x:sst xmlns:x=\""
      "http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:o=\"urn:other\" count=\"9\">";
  parts["xl/strings.xml"] =
      head + "<x:si><x:t>a &amp; b</x:t></x:si><o:si><x:t>other</x:t></o:si>"
      "<x:si><x:r><x:t>rich </x:t></x:r><x:r><x:rPr/><x:t xml:space=\"preserve\"> runs</x:t></x:r>"
      "<x:rPh><x:t>p</x:t></x:rPh></x:si><!-- between -->\n<x:si><x:t><![CDATA[<kept>]]></x:t></x:si>"
      "<x:si><x:t>  \r\n  </x:t></x:si><x:si/>" + many + "</x:sst>\n<!-- after -->";
  ASSERT_EQ(load(parts, &book), "");
  // Five of the items written by hand count, as o:si is left out, and 20000 follow: "item 0" is at
  // index 5 and "item 19999" at 20004.
  ASSERT_EQ(book->sharedStrings.size(), 20005u);
  // The two blanks in "rich  runs" are the end of one run and the start of the next. The \r\n
  // becomes \n, as XML requires of line ends, while the blanks around it stay. The empty item
  // still takes an index.
  const std::vector<std::string> expected = {"a & b", "rich  runs", "<kept>", "  \n  ", ""};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(book->sharedStrings[i], expected[i]) << i;
  EXPECT_EQ(book->sharedStrings[20004], "item 19999");
  EXPECT_EQ(book->sheets[0].cells[0][0].sharedStringIndex, 3);

  // In order: a root whose name merely starts with sst, a tag closed wrongly inside an item, a
  // root that is never closed, and a comment left open after the root. The last one shows that the
  // text behind the root is checked too.
  const struct {
    const char* part;
    const char* error;
  } broken[] = {
      {"<sstx><si><t>a</t></si></sstx>", "Invalid or missing sst root element in shared strings file."},
      {"<sst><si><t>a</si></sst>", "Failed to parse XML content: "},
      {"<sst><si><t>a</t></si>", "Failed to parse XML content: "},
      {"<sst><si><t>a</t></si></sst><!-- open", "Failed to parse XML content: "},
  };
  for (const auto& c : broken) {
    parts["xl/strings.xml"] = c.part;
    // rfind with position 0 looks only at the start, so it is 0 exactly when the error begins with
    // the expected text. The load in the message runs only when the check fails, and then builds a
    // further package.
    EXPECT_EQ(load(parts, &book).rfind(c.error, 0), 0u) << c.part << ": " << load(parts, &book);
  }
}

TEST_F(PackageLoad, MissingTablePartLeavesTheImportedTable) {
  ExcelWorkbook* book = nullptr;
  auto parts = basePackage(1);
  // The chain is complete up to its last link: the tablePart names rId5, and the sheet's
  // relationships lead from there to xl/tables/table1.xml, which the package does not hold.
  parts["xl/worksheets/s1.xml"] =
      "<worksheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData/>"
      "<tableParts><tablePart r:id=\"rId5\"/></tableParts></worksheet>";
  parts["xl/worksheets/_rels/s1.xml.rels"] =
      "<Relationships><Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/table\" Target=\"../tables/table1.xml\"/></Relationships>";
  // Unlike a missing sheet part, a missing table part does not fail the load.
  ASSERT_EQ(load(parts, &book), "");
  ASSERT_EQ(book->sheets[0].tables.size(), 1u);
  // The table was created before its part was looked for, so it stays in the list with its initial
  // name and no range. Code that goes through the tables has to cope with an empty ref.
  EXPECT_EQ(book->sheets[0].tables[0].name, "Imported");
  EXPECT_EQ(book->sheets[0].tables[0].ref, "");
  EXPECT_EQ(book->tableReferences.size(), 1u);
}

}  // namespace
