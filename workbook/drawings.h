// Pictures on sheets and the drawing parts that anchor them.
//
// excel_addimage registers a picture file (or the picture of a container value, first
// written to a temporary file) with a workbook and answers an ImageID: the workbook's
// slot in the high 16 bits, the image's position in the low 16 bits. excel_placeimage
// anchors an image on a sheet at a cell with a size and offsets. When the workbook is
// saved, every sheet with placements gets the drawing part "xl/drawings/drawingN.xml",
// one two-cell anchor per placement, and its relationships part, which ties each anchor
// to its media or chart part.
//
// Sizes and offsets of placements are in user units: horizontally a column counts its
// width in the sheet's width list (10 for a column without one), vertically a row counts
// its height in points / 6.5 (16 points for a row without one). The drawing part
// measures in EMU at 96 pixels an inch (9525 EMU a pixel), with the cells as wide and
// high as spreadsheet programs draw them: a length of user units within a cell is its
// share of the cell's pixels, so the cells an anchor names and its extent agree. A
// picture without a size is drawn at its own size in pixels; a chart without one is 480
// by 288 pixels.
//
// Objects of other kinds plug into the drawing writer through an AnchorContentWriter:
// the writer computes the anchor of every placement (cells, offsets and extent) and
// hands the anchor element to the writer of the placement's kind, which appends the
// object's element (a picture's `xdr:pic`, a chart's `xdr:graphicFrame`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/workbook_model.h"

namespace tinyxml2 {
class XMLElement;
}

namespace zyl {

// --- units -------------------------------------------------------------------------------

double PixelsToPoints(int pixels);           // pixels * 72 / 96
int PointsToPixels(double points);           // points * 96 / 72, truncated
int64_t PixelsToEMUs(int pixels);            // pixels * 9525
int EMUsToPixels(int64_t emus);              // emus / 9525, truncated toward zero
int UserUnitsToPixels(double units);         // units / 10 * 72, truncated
double PixelsToUserUnits(int pixels);        // pixels * 10 / 72
int UserUnitToColumns(double units);         // units / 10, truncated
double ColumnsToUserUnit(int columns);       // columns * 10
int UserUnitToRows(double units);            // units / 2.2083333333333335, truncated
double RowsToUserUnit(int rows);             // rows * 2.2083333333333335
double UserUnitsToPoints(double units);      // units * 6.5
double PointsToUserUnits(double points);     // points / 6.5

// --- anchors -----------------------------------------------------------------------------

// One end of an anchor: 0-based cell and the offset into it in EMU.
struct AnchorPoint {
  int32_t column = 0;
  int32_t columnOffset = 0;
  int32_t row = 0;
  int32_t rowOffset = 0;
};

struct DrawingAnchor {
  AnchorPoint from;
  AnchorPoint to;
  int64_t cx = 0;  // extent in EMU
  int64_t cy = 0;
};

// The size an object is drawn with: the placement's, in user units, with a width or
// height of 0 (magnitude below 0.0001) derived: a chart is 480 by 288 pixels; an image
// with both 0 is drawn at its own pixel size (1024 pixels for an unknown dimension),
// with one of them 0 the other follows its aspect ratio in pixels.
struct ObjectSize {
  double width = 0.0;
  double height = 0.0;
  bool widthInPixels = false;  // else user units
  bool heightInPixels = false;
  double widthPerHeight = 0.0;  // when above 0: width in pixels = height in pixels * this
  double heightPerWidth = 0.0;  // when above 0: height in pixels = width in pixels * this
};
ObjectSize DrawingObjectSize(const ExcelWorkbook& workbook, const DrawingObjectPlacement& placement);

// The cells and offsets the object spans and its extent: the offsets are carried into
// the following (or, when negative, preceding) columns and rows, an offset equal to a
// cell's length staying in that cell; an object ending within 0.001 past a boundary
// ends at the far edge of the cell before it.
DrawingAnchor ComputeDrawingAnchor(const ExcelSheet& sheet, const DrawingObjectPlacement& placement,
                                   ObjectSize size);

// Appends the element of one placement to its `xdr:twoCellAnchor` (before the
// anchor's `xdr:clientData`); `number` is the placement's 1-based position in the
// drawing, the object's id in the drawing.
using AnchorContentWriter = void (*)(tinyxml2::XMLElement* anchor, const DrawingObjectPlacement& placement,
                                     int32_t number, const DrawingAnchor& at);

// The sheet's drawing part, without XML declaration: anchors read from a file copied as
// they were, skipped placements left out, images as pictures, charts through
// `chartFrame` (a chart placement is left out while no chart writer is given).
std::string GenerateDrawingXML(const ExcelWorkbook& workbook, const ExcelSheet& sheet,
                               AnchorContentWriter chartFrame = nullptr);

// The drawing's relationships part: one relationship per distinct relationship id of
// the placements that have a target and are not skipped, or are skipped but named by a
// kept anchor.
std::string GenerateDrawingRelsXML(const ExcelSheet& sheet);

// --- images ------------------------------------------------------------------------------

// The text after the last "." of `path`; empty without ".".
std::string GetFileExtension(std::string_view path);
// A new path in the user's temporary folder: "img_" + a random UUID + "." + extension.
std::string GenerateTempFilePath(std::string_view extension);
// True for an extension the package has a content type for (png, jpg, jpeg, gif, bmp,
// pdf; ASCII case ignored).
bool IsSupportedImageExtension(std::string_view extension);

// What excel_addimage receives: a path, or a container's file name, bytes and packed
// picture size (width in the low, height in the high 16 bits).
struct ImageSource {
  enum Kind { Path, Container, Other } kind = Other;
  std::string_view path;
  std::string_view fileName;
  std::string_view data;
  uint32_t packedSize = 0;
};

// Registers the image with the workbook `excelID` and answers its ImageID. A container's
// picture is written to a temporary file (removed when the workbook is released) and
// announced on the console buffer. A file that cannot be read as a picture (missing,
// unreadable, no known picture format; a PDF that does not start as one) fails with
// "Cannot read image file: " + path + " (" + reason + ")". Fails also with "Invalid
// workbook index.", "Failed to
// extract data from container.", "Invalid image file name: " + name, "Unsupported image
// type: " + extension, "Failed to create temporary image file.", "Image path is
// empty.", "Too many images in the workbook." and "Invalid parameter type for image.
// Expected STRING or CONTAINER.".
int32_t Excel_AddImage(int32_t excelID, const ImageSource& source);

// Anchors image `imageID` on sheet `sheetID` at (row, column), both from 1. Fails with
// "ImageID belongs to a different workbook.", "Invalid SheetID.", "Invalid ImageID.",
// "Invalid image position: row and column must be from 1 to the sheet's last.",
// "Invalid image size or offset." (not finite, a negative size, or beyond a sheet's
// extent) and the protected-sheet error.
void Excel_PlaceImage(int32_t sheetID, int32_t imageID, int32_t row, int32_t column, double width,
                      double height, double offsetX = 0.0, double offsetY = 0.0, double scaleX = 1.0,
                      double scaleY = 1.0);

}  // namespace zyl
