// Image sizes and anchors, the drawing part and its relationships, and the image
// operations on the model.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/consolle.h"
#include "tests/workbook/model/workbook_test_support.h"
#include "workbook/drawings.h"
#include "workbook/sheet_protection.h"

namespace {

using zyl::DrawingObjectPlacement;

// Pixels in EMU, as the drawing part writes them (96 pixels an inch).
int32_t px(double pixels) { return static_cast<int32_t>(std::llround(pixels * 9525)); }

// On a sheet without widths and heights a column is 10 units and 80 pixels wide, a row
// 16 / 6.5 units and 21 pixels high.
TEST(DrawingAnchors, SizesAndCellsOfPlacements) {
  // The first number of a placement is an index into these images: 0 is a picture of 144 by 72
  // pixels, 1 one whose size is not known.
  zyl::ExcelWorkbook book;
  book.images.push_back({"/p/wide.png", false, 144, 72});
  book.images.push_back({"/p/unknown.png", false, 0, 0});
  zyl::ExcelSheet sheet;
  // A row is about 2.46 units high, which makes a unit about 8.53 pixels down the sheet but 8
  // across it. Sizes in units therefore convert differently in the two directions.
  const double row = 16 / 6.5;            // units of a row
  const double rowPixel = 21 / row;       // pixels of a unit in a row
  // A placement lists image index, row, column, width, height, the two offsets and the two scales;
  // rows and columns count from 1. The expected points count cells from 0. Example for the first
  // case: 144 pixels are one column of 80 and 64 of the next, so the end lies in column 1 at 64;
  // 72 pixels are three rows of 21 and 9 more, so row 3 at 9.
  const struct {
    const char* what;
    DrawingObjectPlacement placement;
    bool chart;
    // Kept as fractions because 5 units of rows are 42.65625 pixels; rounding happens once, after
    // the conversion to EMU.
    double cx, cy;  // pixels
    // The order inside a point is column, offset in the column, row, offset in the row, with the
    // offsets in EMU.
    zyl::AnchorPoint from, to;
  } cases[] = {
      {"own size: its pixels", {0, 1, 1, 0, 0}, false, 144, 72, {0, 0, 0, 0}, {1, px(64), 3, px(9)}},
      {"width alone keeps the aspect ratio", {0, 1, 1, 40, 0}, false, 320, 160, {0, 0, 0, 0}, {3, px(80), 7, px(13)}},
      {"height below 0.0001 counts as 0", {0, 1, 1, 40, 0.00001}, false, 320, 160, {0, 0, 0, 0}, {3, px(80), 7, px(13)}},
      {"height alone keeps the aspect ratio", {0, 1, 1, 0, 4 * row}, false, 168, 84, {0, 0, 0, 0}, {2, px(8), 3, px(21)}},
      {"unknown pixel size: 1024", {1, 1, 1, 0, 0}, false, 1024, 1024, {0, 0, 0, 0}, {12, px(64), 48, px(16)}},
      {"offset 25 passes two columns", {0, 1, 1, 5, 5, 25, 0, 1, 1}, false, 40, 5 * rowPixel, {2, px(40), 0, 0}, {2, px(80), 2, px((5 - 2 * row) * rowPixel)}},
      {"an offset of a column's width stays in it", {0, 1, 1, 5, 5, 10, 0, 1, 1}, false, 40, 5 * rowPixel, {0, px(80), 0, 0}, {1, px(40), 2, px((5 - 2 * row) * rowPixel)}},
      {"the row offset passes rows too", {0, 1, 1, 5, 5, 0, 2 * row + 1, 1, 1}, false, 40, 5 * rowPixel, {0, 0, 2, px(rowPixel)}, {0, px(40), 4, px((6 - 2 * row) * rowPixel)}},
      {"negative offset goes back", {0, 2, 3, 5, 5, -15, 0, 1, 1}, false, 40, 5 * rowPixel, {0, px(40), 1, 0}, {0, px(80), 3, px((5 - 2 * row) * rowPixel)}},
      {"negative offset in the first column stays", {0, 1, 1, 5, 5, -4, 0, 1, 1}, false, 40, 5 * rowPixel, {0, px(-32), 0, 0}, {0, px(8), 2, px((5 - 2 * row) * rowPixel)}},
      {"width 30 ends at the far edge of the third column", {0, 1, 1, 30, 10}, false, 240, 10 * rowPixel, {0, 0, 0, 0}, {2, px(80), 4, px((10 - 4 * row) * rowPixel)}},
      {"within 0.001 past a boundary: the cell before, at its far edge", {0, 1, 1, 20.0005, 2 * row + 0.0005}, false, 160, 42, {0, 0, 0, 0}, {1, px(80), 1, px(21)}},
      {"a chart without size is 480 by 288 pixels", {0, 1, 1, 0, 0}, true, 480, 288, {0, 0, 0, 0}, {5, px(80), 13, px(15)}},
      {"a chart's width and height are units too: 600 by 300 is 4,800 by 2,559 pixels", {0, 1, 1, 600, 300}, true, 4800, 300 * rowPixel, {0, 0, 0, 0}, {59, px(80), 121, px((300 - 121 * row) * rowPixel)}},
  };
  for (const auto& c : cases) {
    // The table entry is constant, so the type is set on a copy. A placement built from plain
    // numbers counts as an image until then.
    DrawingObjectPlacement placement = c.placement;
    if (c.chart) placement.type = DrawingObjectPlacement::Chart;
    // Two steps: DrawingObjectSize settles the size in units from the placement and the image,
    // then ComputeDrawingAnchor walks the sheet's columns and rows to find both corners.
    const zyl::DrawingAnchor anchor =
        zyl::ComputeDrawingAnchor(sheet, placement, zyl::DrawingObjectSize(book, placement));
    // Gathering the eight numbers in one vector makes a failure print the whole anchor beside the
    // expected one, instead of one field at a time.
    const std::vector<int64_t> got{anchor.from.column, anchor.from.columnOffset, anchor.from.row,
                                   anchor.from.rowOffset, anchor.to.column, anchor.to.columnOffset,
                                   anchor.to.row, anchor.to.rowOffset};
    const std::vector<int64_t> expected{c.from.column, c.from.columnOffset, c.from.row, c.from.rowOffset,
                                        c.to.column, c.to.columnOffset, c.to.row, c.to.rowOffset};
    EXPECT_EQ(got, expected) << c.what;
    EXPECT_EQ(anchor.cx, std::llround(c.cx * 9525)) << c.what;
    EXPECT_EQ(anchor.cy, std::llround(c.cy * 9525)) << c.what;
  }

  // The sheet's widths and heights count, in units and in the pixels they are drawn
  // with: a column of width w is trunc((256 w + 18) / 256 * 7) pixels, a row of h points
  // trunc(h * 4 / 3). An offset equal to a column's width stays in it.
  sheet.columnWidths = {25, 5, 10, 15};  // 175, 35, 80 (the default) and 105 pixels
  sheet.rowHeights = {13};               // 2 units, 17 pixels
  // The size is given directly in units here, 26 wide and 3 high, so the result depends on the
  // sheet's widths and heights and not on an image.
  const zyl::DrawingAnchor wide = zyl::ComputeDrawingAnchor(sheet, {0, 1, 1, 26, 3, 20, 0, 1, 1}, {26, 3});
  EXPECT_EQ(wide.from.column, 0);
  EXPECT_EQ(wide.from.columnOffset, px(140));  // 20 of 25 units
  EXPECT_EQ(wide.to.column, 3);                // 5 units of A, 5 of B, 10 of C, 6 of D
  EXPECT_EQ(wide.to.columnOffset, px(42));
  // The width in pixels is summed over the columns covered: 5 of A's 25 units are 35 pixels, B
  // gives 35, C 80, and 6 of D's 15 units are 42. C shows that a stored width of 10 is drawn with
  // the default 80 pixels, where the formula would give 70.
  EXPECT_EQ(wide.cx, px(35 + 35 + 80 + 42));
  EXPECT_EQ(wide.to.row, 1);  // 2 units of row 1, 1 of row 2
  // Row 2 has no height of its own, so its one unit is measured with the default row and not with
  // the 8.5 pixels a unit that row 1 would give.
  EXPECT_EQ(wide.to.rowOffset, px(rowPixel));
  EXPECT_EQ(wide.cy, std::llround((17 + rowPixel) * 9525));
  // The offset 15 equals the width of D, so the start stays at D's far edge and D adds nothing to
  // the picture's width. The 144 pixels are 18 units at the default 8 pixels a unit: 10 fill E and
  // the other 8 reach 64 pixels into F.
  const DrawingObjectPlacement atEdge{0, 1, 4, 0, 0, 15, 0, 1, 1};
  const zyl::DrawingAnchor edge =
      zyl::ComputeDrawingAnchor(sheet, atEdge, zyl::DrawingObjectSize(book, atEdge));
  EXPECT_EQ(edge.from.column, 3);
  EXPECT_EQ(edge.from.columnOffset, px(105));
  EXPECT_EQ(edge.to.column, 5);  // 144 pixels on: the rest of D, 80 of E, 64 of F
  EXPECT_EQ(edge.to.columnOffset, px(64));
}

// These converters use fixed factors and do not look at a sheet. They take 7.2 pixels for a unit,
// so 144 pixels are 20 units here but 18 in the anchors above; the two scales must not be mixed.
TEST(DrawingAnchors, UnitConverters) {
  EXPECT_EQ(zyl::PixelsToPoints(96), 72.0);
  // 10 points are 13.33 pixels, and the fraction is cut off.
  EXPECT_EQ(zyl::PointsToPixels(10), 13);
  EXPECT_EQ(zyl::PixelsToEMUs(3), 28575);
  // Negative values are cut towards zero: -19049 / 9525 is just short of -2 and gives -1, where
  // rounding down would give -2.
  EXPECT_EQ(zyl::EMUsToPixels(-19049), -1);
  EXPECT_EQ(zyl::UserUnitsToPixels(15), 108);
  EXPECT_NEAR(zyl::PixelsToUserUnits(144), 20.0, 1e-12);
  // Whole columns of 10 units are counted, so 29.9 units hold two and the rest is dropped.
  EXPECT_EQ(zyl::UserUnitToColumns(29.9), 2);
  EXPECT_EQ(zyl::ColumnsToUserUnit(3), 30.0);
  EXPECT_EQ(zyl::UserUnitToRows(4.5), 2);
  // A row counts as about 2.21 units here, not the 16 / 6.5 of the anchor tests. By the same
  // factor the 4.5 units above hold two full rows.
  EXPECT_EQ(zyl::RowsToUserUnit(2), 2 * 2.2083333333333335);
  EXPECT_EQ(zyl::UserUnitsToPoints(2), 13.0);
  EXPECT_EQ(zyl::PointsToUserUnits(13), 2.0);
}

// Joins the attributes in document order with a space after each one. Comparisons with this text
// therefore check the order as well as the values, and expected texts end in a space.
std::string attributes(const tinyxml2::XMLElement* element) {
  std::string text;
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
    text += std::string(a->Name()) + "=" + a->Value() + " ";
  return text;
}

TEST(DrawingParts, AnchorsAndRelationships) {
  zyl::ExcelWorkbook book;
  book.images.push_back({"/p/a.png", false, 144, 72});
  zyl::ExcelSheet sheet;
  // Row 2, column 2 and no size: the picture keeps its own 144 by 72 pixels, which the extent
  // check further down relies on.
  sheet.drawings.emplace_back(0, 2, 2, 0, 0);
  sheet.drawings.back().relId = "rId1";
  sheet.drawings.back().target = "../media/image1.png";
  sheet.drawings.emplace_back(0, 5, 1, 10, 0);
  sheet.drawings.back().relId = "rId1";  // the same id: one relationship
  sheet.drawings.emplace_back(0, 9, 1, 10, 0);
  // A skipped placement must leave no trace: neither an anchor in the part nor a relationship for
  // rId7.
  sheet.drawings.back().skip = true;
  sheet.drawings.back().relId = "rId7";
  sheet.drawings.emplace_back(0, 9, 1, 10, 0);
  sheet.drawings.back().type = DrawingObjectPlacement::Chart;  // no chart writer given
  // Without a writer the chart gets no anchor, yet its relationship is still listed. No target is
  // set here, so the chart1.xml expected below is made by the relationship writer.
  sheet.drawings.back().relId = "rId2";
  // An anchor read from a file comes back as it was.
  auto kept = std::make_shared<tinyxml2::XMLDocument>();
  kept->Parse("<xdr:oneCellAnchor><xdr:from><xdr:col>4</xdr:col></xdr:from><xdr:sp/></xdr:oneCellAnchor>");
  // This constructor takes the relationship's id and target directly, as there is no image index
  // behind the placement. The parsed anchor is shared with the placement and supplies the content
  // to be written.
  sheet.drawings.emplace_back(DrawingObjectPlacement::Image, "rId3", "../media/image9.gif");
  sheet.drawings.back().keptAnchor = kept;

  tinyxml2::XMLDocument doc;
  // The text is parsed again so that structure is compared, not spacing. ASSERT stops the test on
  // broken XML, because the pointers taken below would be null.
  ASSERT_EQ(doc.Parse(zyl::GenerateDrawingXML(book, sheet).c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* root = doc.RootElement();
  EXPECT_STREQ(root->Name(), "xdr:wsDr");
  EXPECT_EQ(attributes(root),
            "xmlns:xdr=http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing "
            "xmlns:a=http://schemas.openxmlformats.org/drawingml/2006/main "
            "xmlns:r=http://schemas.openxmlformats.org/officeDocument/2006/relationships "
            "xmlns:a14=http://schemas.microsoft.com/office/drawing/2010/main "
            "xmlns:a16=http://schemas.microsoft.com/office/drawing/2014/main ");
  std::vector<std::string> names;
  for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    names.push_back(child->Name());
  // Five placements give three anchors, in the order of the drawings: the skipped one and the
  // chart are missing, and the last keeps its one-cell form instead of being rebuilt with two
  // corners.
  EXPECT_EQ(names, (std::vector<std::string>{"xdr:twoCellAnchor", "xdr:twoCellAnchor", "xdr:oneCellAnchor"}));
  // The shape inside shows that the anchor's content survived too; a rebuilt image anchor would
  // hold a picture element in its place.
  EXPECT_NE(root->LastChildElement()->FirstChildElement("xdr:sp"), nullptr);

  const tinyxml2::XMLElement* first = root->FirstChildElement();
  EXPECT_EQ(attributes(first), "editAs=oneCell ");
  std::vector<std::string> parts;
  for (const tinyxml2::XMLElement* child = first->FirstChildElement(); child; child = child->NextSiblingElement())
    parts.push_back(child->Name());
  // The drawing schema fixes this sequence: the two corners, then the object, then the client
  // data.
  EXPECT_EQ(parts, (std::vector<std::string>{"xdr:from", "xdr:to", "xdr:pic", "xdr:clientData"}));
  // The part counts columns from 0, so the placement's column 2 is written as 1.
  EXPECT_STREQ(first->FirstChildElement("xdr:from")->FirstChildElement("xdr:col")->GetText(), "1");
  const tinyxml2::XMLElement* pic = first->FirstChildElement("xdr:pic");
  EXPECT_EQ(attributes(pic->FirstChildElement("xdr:nvPicPr")->FirstChildElement("xdr:cNvPr")), "id=1 name=Image1 ");
  // The embed id ties the picture to the relationship of the same id, which is where the image
  // file is named.
  EXPECT_EQ(attributes(pic->FirstChildElement("xdr:blipFill")->FirstChildElement("a:blip")),
            "xmlns:r=http://schemas.openxmlformats.org/officeDocument/2006/relationships r:embed=rId1 cstate=print ");
  EXPECT_EQ(attributes(pic->FirstChildElement("xdr:spPr")->FirstChildElement("a:xfrm")->FirstChildElement("a:ext")),
            "cx=" + std::to_string(144 * 9525) + " cy=" + std::to_string(72 * 9525) + " ");
  // Numbers and names follow the anchors and not the images: both pictures show image 0, but the
  // second is still Image2. Object ids in one drawing have to differ.
  EXPECT_EQ(attributes(first->NextSiblingElement()->FirstChildElement("xdr:pic")->FirstChildElement("xdr:nvPicPr")
                           ->FirstChildElement("xdr:cNvPr")),
            "id=2 name=Image2 ");

  tinyxml2::XMLDocument rels;
  ASSERT_EQ(rels.Parse(zyl::GenerateDrawingRelsXML(sheet).c_str()), tinyxml2::XML_SUCCESS);
  std::vector<std::string> relationships;
  for (const tinyxml2::XMLElement* r = rels.RootElement()->FirstChildElement(); r; r = r->NextSiblingElement())
    relationships.push_back(attributes(r));
  // The second use of rId1 has no target of its own, so the entry carries the target of the first.
  // A relationships part may not hold the same id twice, and the entries come in the order of the
  // drawings.
  EXPECT_EQ(relationships,
            (std::vector<std::string>{
                "Id=rId1 Type=http://schemas.openxmlformats.org/officeDocument/2006/relationships/image "
                "Target=../media/image1.png ",
                "Id=rId2 Type=http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart "
                "Target=../charts/chart1.xml ",
                "Id=rId3 Type=http://schemas.openxmlformats.org/officeDocument/2006/relationships/image "
                "Target=../media/image9.gif ",
            }));
}

// The chart module plugs its frame into the anchors the drawing writer makes.
TEST(DrawingParts, ChartFramesComeFromTheirWriter) {
  // The workbook holds no images, so the size cannot come from one: a chart without width and
  // height falls back to 480 by 288 pixels.
  zyl::ExcelWorkbook book;
  zyl::ExcelSheet sheet;
  sheet.drawings.emplace_back(0, 2, 3, 0, 0);
  sheet.drawings.back().type = DrawingObjectPlacement::Chart;
  sheet.drawings.back().relId = "rId4";
  // The callback receives the open anchor, the placement, the object's running number and the
  // computed corners and extent. It adds its own element to the anchor and returns nothing.
  const zyl::AnchorContentWriter frame = [](tinyxml2::XMLElement* anchor, const DrawingObjectPlacement& placement,
                                            int32_t number, const zyl::DrawingAnchor& at) {
    // tinyxml2 nodes belong to the document that made them and cannot be inserted into another
    // one, so the element has to come from the anchor's own document.
    tinyxml2::XMLElement* element = anchor->GetDocument()->NewElement("xdr:graphicFrame");
    element->SetAttribute("number", number);
    element->SetAttribute("id", placement.relId.c_str());
    element->SetAttribute("cx", at.cx);
    anchor->InsertEndChild(element);
  };
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(zyl::GenerateDrawingXML(book, sheet, frame).c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* anchor = doc.RootElement()->FirstChildElement("xdr:twoCellAnchor");
  ASSERT_NE(anchor, nullptr);
  // The frame must sit directly after the end corner and before the client data, so the callback
  // has to run between the writing of those two.
  const tinyxml2::XMLElement* graphic = anchor->FirstChildElement("xdr:to")->NextSiblingElement();
  EXPECT_EQ(attributes(graphic), "number=1 id=rId4 cx=" + std::to_string(480 * 9525) + " ");
  EXPECT_STREQ(graphic->NextSiblingElement()->Name(), "xdr:clientData");
  EXPECT_STREQ(anchor->FirstChildElement("xdr:from")->FirstChildElement("xdr:col")->GetText(), "2");
}

class ImageOperations : public WorkbookTest {};

TEST_F(ImageOperations, AddingAndPlacingImages) {
  const int32_t slot = newWorkbook();
  const int32_t excelID = zyl::makeExcelID(slot);
  // This refers to an entry of the global workbookVector, so no other workbook is created while
  // the reference is in use.
  zyl::ExcelWorkbook& book = zyl::workbookVector[static_cast<size_t>(slot)];
  const std::string picture = ZYL_SOURCE_DIR "/tests/fixtures/picture_144x72.png";
  // The workbook's first image has index 0, and its ID is then the same number as the workbook's
  // ID. The size 144 by 72 is read from the file itself.
  EXPECT_EQ(zyl::Excel_AddImage(excelID, {zyl::ImageSource::Path, picture, "", "", 0}), excelID);
  EXPECT_EQ(book.images[0].width, 144);
  EXPECT_EQ(book.images[0].height, 72);

  // Empties the console so that the text taken below holds the report of the container image
  // alone.
  consolle_clear();
  // The last number packs the size, width in the low 16 bits and height above them: 200 | (100 <<
  // 16) means 200 by 100. With a size given, the bytes need not be a readable picture.
  zyl::ImageSource container{zyl::ImageSource::Container, "", "photo.JPG", "not really a jpeg", 200 | (100u << 16)};
  const int32_t photo = zyl::Excel_AddImage(excelID, container);
  EXPECT_EQ(photo, excelID + 1);
  const zyl::ExcelImages& saved = book.images[1];
  EXPECT_TRUE(saved.temporary);
  EXPECT_EQ(saved.width, 200);
  EXPECT_EQ(saved.height, 100);
  EXPECT_EQ(consolle_take(), "\nAddImageFromContainer: photo.JPG\nSize:200,100\nSavedAs:" + saved.path + "\n");
  // The extension keeps its spelling in the saved name, capitals included.
  EXPECT_EQ(saved.path.substr(saved.path.size() - 4), ".JPG");
  EXPECT_NE(saved.path.find("/img_"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(saved.path));

  // Row 2, column 3, width 30, no height, then the offsets 1 across and 2 down. The scales are
  // left out and default to 1.
  zyl::Excel_PlaceImage(zyl::makeSheetID(slot, 0), photo, 2, 3, 30, 0, 1, 2);
  const DrawingObjectPlacement& placed = book.sheets[0].drawings.back();
  // The image ID is reduced to its index in the workbook's list: excelID + 1 becomes 1.
  EXPECT_EQ(placed.objectIndex, 1);
  EXPECT_EQ(placed.row, 2);
  EXPECT_EQ(placed.column, 3);
  EXPECT_EQ(placed.offsetY, 2.0);
  EXPECT_EQ(placed.scaleX, 1.0);

  // Releasing the workbook removes the temporary file.
  const std::string temporary = saved.path;
  // Releasing the workbook ends the life of the image entry, so its path was copied beforehand and
  // saved must not be used after this call.
  zyl::Excel_FreeWorkbook(slot);
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(ImageOperations, RefusedImages) {
  const int32_t slot = newWorkbook();
  const int32_t excelID = zyl::makeExcelID(slot);
  // A second workbook's ID stands in for a sheet ID below, to pair an image with a workbook it
  // does not belong to.
  const int32_t other = zyl::makeExcelID(newWorkbook());
  using Source = zyl::ImageSource;
  // The name passes the check of the extension, so the refusal has to come from the content.
  const std::string text = writeFile("notes.png", "just some text");
  // Longer than the "%PDF-" signature, so that the signature itself is compared.
  const std::string paper = writeFile("paper.pdf", "%!PS-Adobe-3.0\n");
  const std::string missing = pathOf("missing.png");
  // The extension is what follows the last dot of the whole path, so "/p.d/noextension" is
  // reported as type "d/noextension". Container names are stricter: one with a path behind the
  // extension or with no extension is refused as a name, while "a.webp" is a valid name of an
  // unsupported type. A container without a name and one without bytes fail with the same message.
  const struct {
    int32_t id;
    Source source;
    std::string message;
  } adds[] = {
      {-1, {Source::Path, "a.png", "", "", 0}, "Invalid workbook index."},
      {zyl::makeExcelID(400), {Source::Path, "a.png", "", "", 0}, "Invalid workbook index."},
      {excelID, {Source::Path, "", "", "", 0}, "Image path is empty."},
      {excelID, {Source::Path, "/p/a.tiff", "", "", 0}, "Unsupported image type: tiff"},
      {excelID, {Source::Path, "/p.d/noextension", "", "", 0}, "Unsupported image type: d/noextension"},
      {excelID, {Source::Container, "", "a.png", "", 0}, "Failed to extract data from container."},
      {excelID, {Source::Container, "", "", "bytes", 0}, "Failed to extract data from container."},
      {excelID, {Source::Container, "", "a.png/../../x", "bytes", 0}, "Invalid image file name: a.png/../../x"},
      {excelID, {Source::Container, "", "a.pngpng", "bytes", 0}, "Invalid image file name: a.pngpng"},
      {excelID, {Source::Container, "", "noextension", "bytes", 0}, "Invalid image file name: noextension"},
      {excelID, {Source::Container, "", "a.webp", "bytes", 0}, "Unsupported image type: webp"},
      {excelID, {Source::Other, "", "", "", 0}, "Invalid parameter type for image. Expected STRING or CONTAINER."},
      {excelID, {Source::Path, missing, "", "", 0},
       "Cannot read image file: " + missing + " (No such file or directory)"},
      {excelID, {Source::Path, text, "", "", 0},
       "Cannot read image file: " + text + " (not a picture in a known format)"},
      {excelID, {Source::Path, paper, "", "", 0}, "Cannot read image file: " + paper + " (not a PDF document)"},
      {excelID, {Source::Container, "", "notes.png", "just some text", 0},
       "Cannot read image file: notes.png (not a picture in a known format)"},
  };
  for (const auto& c : adds) {
    try {
      zyl::Excel_AddImage(c.id, c.source);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // None of the refusals may leave an entry behind, because an image's ID depends on its place in
  // this list.
  EXPECT_TRUE(zyl::workbookVector[static_cast<size_t>(slot)].images.empty());

  // A valid image for the placements below. It is the workbook's only one, so image + 1 points
  // past the list.
  const int32_t image = zyl::Excel_AddImage(excelID, {Source::Path, ZYL_SOURCE_DIR "/tests/fixtures/picture_144x72.png", "", "", 0});
  const int32_t sheet = zyl::makeSheetID(slot, 0);
  // The workbook part of an ID lies in its upper 16 bits. Setting them all with image | -65536
  // makes the image agree with sheet ID -1, so the case gets past the comparison of workbooks and
  // reaches the check of the sheet. Column 16385 is one past XFD, the last column. NaN needs a
  // case of its own because comparisons such as width < 0 are false for it.
  const struct {
    int32_t sheet, image, row, column;
    double width, offsetY;
    const char* message;
  } places[] = {
      {other, image, 1, 1, 0, 0, "ImageID belongs to a different workbook."},
      {-1, image | -65536, 1, 1, 0, 0, "Invalid SheetID."},
      {sheet, image + 1, 1, 1, 0, 0, "Invalid ImageID."},
      {sheet + 1, image, 1, 1, 0, 0, "Invalid SheetID."},
      {sheet, image, 0, 1, 0, 0, "Invalid image position: row and column must be from 1 to the sheet's last."},
      {sheet, image, 1, 16385, 0, 0, "Invalid image position: row and column must be from 1 to the sheet's last."},
      {sheet, image, 1, 1, -1, 0, "Invalid image size or offset."},
      {sheet, image, 1, 1, 0, 1e9, "Invalid image size or offset."},
      {sheet, image, 1, 1, std::numeric_limits<double>::quiet_NaN(), 0, "Invalid image size or offset."},
  };
  for (const auto& c : places) {
    try {
      // Width and vertical offset vary by case; height and horizontal offset stay 0, so they
      // cannot be the cause of a refusal.
      zyl::Excel_PlaceImage(c.sheet, c.image, c.row, c.column, c.width, 0, 0, c.offsetY);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // Protection is switched on after the table of cases, so it cannot hide their messages. The call
  // below has a valid sheet, image, position and size, which leaves protection as the reason for
  // its refusal.
  zyl::workbookVector[static_cast<size_t>(slot)].sheets[0].protection.isProtected = true;
  EXPECT_THROW(zyl::Excel_PlaceImage(sheet, image, 1, 1, 0, 0), std::runtime_error);
  // Covers the refused positions and the protected sheet together: no placement was appended
  // before an error was raised.
  EXPECT_TRUE(zyl::workbookVector[static_cast<size_t>(slot)].sheets[0].drawings.empty());
}

}  // namespace
