// Images, their placements, and the drawing parts and relationships of sheets.
#include "workbook/drawings.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/consolle.h"
#include "core/zero_bytes.h"
#include "library/image_size.h"
#include "library/zip_archives.h"
#include "platform/dialogs.h"
#include "services/mail_message.h"
#include "workbook/cell_references.h"
#include "workbook/workbook_registry.h"
#include "workbook/xml_namespaces.h"

namespace zyl {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr const char* kDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kDrawingMainNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kA14Namespace = "http://schemas.microsoft.com/office/drawing/2010/main";
constexpr const char* kA16Namespace = "http://schemas.microsoft.com/office/drawing/2014/main";
constexpr const char* kImageRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kChartRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
constexpr const char* kCustomXmlRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";

// The geometry of a written sheet as spreadsheet programs draw it, at 96 pixels an inch
// (9525 EMU a pixel). A column's width is counted in digits of the default font, 7
// pixels wide: a column with a width of its own is drawn trunc((256 w + 18) / 256 * 7)
// pixels wide; the others take the sheet's default (base width 10: 10 digits and 5
// pixels of padding, rounded up to a multiple of 8). A row with a height is
// trunc(points * 4 / 3) pixels high; the others take the sheet's default of 16 points.
constexpr double kEMUsPerPixel = 9525.0;
constexpr double kDefaultColumnUnits = 10.0;
constexpr double kDefaultColumnPixels = 80.0;
constexpr double kDigitPixels = 7.0;
constexpr double kDefaultRowPoints = 16.0;
constexpr double kPointsPerRowUnit = 6.5;
// The row count of the unit converters below (not a row of a sheet).
constexpr double kRowUnits = 14.354166666666668 / 6.5;  // 2.2083333333333335
constexpr int kUnknownImagePixels = 1024;
constexpr double kChartPixelWidth = 480.0;
constexpr double kChartPixelHeight = 288.0;
constexpr double kNegligibleSize = 0.0001;
constexpr double kBoundarySlack = 0.001;
// Offsets are written as 32-bit EMU counts: at most this many user units.
constexpr double kMaxOffsetUnits = 20000.0;
// Sizes beyond a whole sheet are refused (16384 columns of the widest width).
constexpr double kMaxSizeUnits = 16384.0 * 255.0;

constexpr std::array<std::string_view, 6> kImageExtensions{"png", "jpg", "jpeg", "gif", "bmp", "pdf"};

// One cell along an axis of the sheet: its length in user units and in pixels.
struct CellLength {
  double units;
  double pixels;
};

// The column with 0-based index k.
CellLength columnLength(const ExcelSheet& sheet, int64_t k) {
  if (k < 0 || static_cast<uint64_t>(k) >= sheet.columnWidths.size())
    return {kDefaultColumnUnits, kDefaultColumnPixels};
  const double width = sheet.columnWidths[static_cast<size_t>(k)];
  // A width within 0.000001 of the default gets no column element of its own.
  if (!(std::fabs(width - kDefaultColumnUnits) > 0.000001)) return {width, kDefaultColumnPixels};
  if (!(width > 0)) return {width, 0.0};
  return {width, std::trunc((256.0 * width + std::trunc(128.0 / kDigitPixels)) / 256.0 * kDigitPixels)};
}

// The row with 0-based index k.
CellLength rowLength(const ExcelSheet& sheet, int64_t k) {
  double points = kDefaultRowPoints;
  if (k >= 0 && static_cast<uint64_t>(k) < sheet.rowHeights.size() && sheet.rowHeights[static_cast<size_t>(k)] > 0)
    points = sheet.rowHeights[static_cast<size_t>(k)];
  return {points / kPointsPerRowUnit, std::trunc(points * 4.0 / 3.0)};
}

using CellLengthOf = CellLength (*)(const ExcelSheet&, int64_t);

// A place along an axis: a 0-based cell and the offset into it, in user units and in
// pixels.
struct AxisPlace {
  int64_t cell;
  double units;
  double pixels;
};

// The pixels of `units` user units into a cell.
double unitsToPixels(const CellLength& length, double units) {
  return length.units > 0 ? units * length.pixels / length.units : 0.0;
}

// Where an object starts: the offset of `units` from the start of 0-based cell `cell`,
// carried into the following cells (or, when negative, the preceding ones) until it
// lies within one; in the first cell a negative offset stays. An offset equal to a
// cell's length stays in that cell, at its far edge.
AxisPlace startPlace(const ExcelSheet& sheet, CellLengthOf lengthOf, int64_t cell, double units,
                     int64_t lastCell) {
  if (units >= 0 || cell < 1) {
    while (lengthOf(sheet, cell).units < units && cell < lastCell) {
      units -= lengthOf(sheet, cell).units;
      ++cell;
    }
  } else {
    --cell;
    units += lengthOf(sheet, cell).units;
    while (units < 0 && cell > 0) {
      --cell;
      units += lengthOf(sheet, cell).units;
    }
  }
  return {cell, units, unitsToPixels(lengthOf(sheet, cell), units)};
}

// Where an object of `length` (user units, or pixels when `inPixels`) that starts at
// `from` ends, and its length in pixels. An end within 0.001 past the far edge of a
// cell is taken as that edge.
std::pair<AxisPlace, double> endPlace(const ExcelSheet& sheet, CellLengthOf lengthOf, const AxisPlace& from,
                                      double length, bool inPixels, int64_t lastCell) {
  int64_t cell = from.cell;
  double end = (inPixels ? from.pixels : from.units) + length;
  double passedPixels = 0.0;  // pixels of the cells wholly passed
  for (;;) {
    const CellLength here = lengthOf(sheet, cell);
    const double size = inPixels ? here.pixels : here.units;
    if (!(end > size + kBoundarySlack) || cell >= lastCell) {
      end = std::min(end, size);
      const double pixels = inPixels ? end : unitsToPixels(here, end);
      const double units = inPixels ? (here.pixels > 0 ? end * here.units / here.pixels : 0.0) : end;
      return {{cell, units, pixels}, passedPixels + pixels - from.pixels};
    }
    end -= size;
    passedPixels += here.pixels;
    ++cell;
  }
}

int32_t offsetEMUs(double pixels) {
  return static_cast<int32_t>(std::clamp(std::llround(pixels * kEMUsPerPixel),
                                         static_cast<long long>(std::numeric_limits<int32_t>::min()),
                                         static_cast<long long>(std::numeric_limits<int32_t>::max())));
}

int64_t extentEMUs(double pixels) { return std::llround(pixels * kEMUsPerPixel); }

XMLElement* appendElement(XMLElement* parent, const char* name) {
  XMLElement* element = parent->GetDocument()->NewElement(name);
  parent->InsertEndChild(element);
  return element;
}

void appendNumber(XMLElement* parent, const char* name, int64_t value) {
  appendElement(parent, name)->SetText(value);
}

void appendPoint(XMLElement* anchor, const char* name, const AnchorPoint& point) {
  XMLElement* element = appendElement(anchor, name);
  appendNumber(element, "xdr:col", point.column);
  appendNumber(element, "xdr:colOff", point.columnOffset);
  appendNumber(element, "xdr:row", point.row);
  appendNumber(element, "xdr:rowOff", point.rowOffset);
}

// A picture: its name, locked aspect, the media relationship and its extent.
void appendPicture(XMLElement* anchor, const DrawingObjectPlacement& placement, int32_t number,
                   const DrawingAnchor& at) {
  XMLElement* pic = appendElement(anchor, "xdr:pic");
  XMLElement* nvPicPr = appendElement(pic, "xdr:nvPicPr");
  XMLElement* cNvPr = appendElement(nvPicPr, "xdr:cNvPr");
  cNvPr->SetAttribute("id", number);
  cNvPr->SetAttribute("name", ("Image" + std::to_string(number)).c_str());
  appendElement(appendElement(nvPicPr, "xdr:cNvPicPr"), "a:picLocks")->SetAttribute("noChangeAspect", "1");

  XMLElement* blipFill = appendElement(pic, "xdr:blipFill");
  XMLElement* blip = appendElement(blipFill, "a:blip");
  blip->SetAttribute("xmlns:r", xlsx_ns::kOfficeRelationships);
  blip->SetAttribute("r:embed", placement.relId.c_str());
  blip->SetAttribute("cstate", "print");
  appendElement(appendElement(blipFill, "a:stretch"), "a:fillRect");

  XMLElement* spPr = appendElement(pic, "xdr:spPr");
  XMLElement* xfrm = appendElement(spPr, "a:xfrm");
  XMLElement* off = appendElement(xfrm, "a:off");
  off->SetAttribute("x", "0");
  off->SetAttribute("y", "0");
  XMLElement* ext = appendElement(xfrm, "a:ext");
  ext->SetAttribute("cx", at.cx);
  ext->SetAttribute("cy", at.cy);
  XMLElement* geometry = appendElement(spPr, "a:prstGeom");
  geometry->SetAttribute("prst", "rect");
  appendElement(geometry, "a:avLst");
}

// The namespace `prefix` names at `element` of a kept copy (whose root declares every
// prefix that was in scope where it was read).
std::string_view namespaceOfPrefix(const XMLElement* element, std::string_view prefix) {
  const std::string declaration = "xmlns:" + std::string(prefix);
  for (const tinyxml2::XMLNode* node = element; node; node = node->Parent())
    if (const XMLElement* e = node->ToElement())
      if (const char* uri = e->Attribute(declaration.c_str())) return uri;
  return {};
}

// Adds to `ids` every relationship id that an element of `kept` names (r:id, r:embed,
// r:link, ... in any branch of alternate content).
void collectRelationshipIds(const XMLElement* kept, std::vector<std::string>& ids) {
  std::vector<const XMLElement*> pending{kept};
  while (!pending.empty()) {
    const XMLElement* element = pending.back();
    pending.pop_back();
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
      const std::string_view name(a->Name());
      const size_t colon = name.find(':');
      if (colon == std::string_view::npos || name.substr(0, colon) == "xmlns") continue;
      if (namespaceOfPrefix(element, name.substr(0, colon)) == xlsx_ns::kOfficeRelationships)
        ids.emplace_back(a->Value());
    }
    for (const XMLElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement())
      pending.push_back(e);
  }
}

std::string printDocument(const XMLDocument& doc) {
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  return std::string(printer.CStr(), static_cast<size_t>(std::max(printer.CStrSize() - 1, 0)));
}

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Writes a container's picture to a new temporary file and returns its path.
std::string writeTemporaryImage(std::string_view extension, std::string_view data) {
  const std::string path = GenerateTempFilePath(extension);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("Failed to create temporary image file.");
  const bool written = std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw std::runtime_error("Failed to create temporary image file.");
  }
  return path;
}

// Reads the pixel size of the picture file at `path` into `image`. A PDF has no size
// that can be read; it must open and start as a PDF. False with the reason otherwise.
bool readPictureSize(const std::string& path, std::string_view extension, ExcelImages& image,
                     std::string& reason) {
  if (asciiLower(extension) == "pdf") {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
      reason = std::strerror(errno);
      return false;
    }
    char head[5] = {};
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head || std::memcmp(head, "%PDF-", 5) != 0) {
      reason = "not a PDF document";
      return false;
    }
    return true;
  }
  int width = 0;
  int height = 0;
  if (!GetImageSize(path, width, height, reason)) return false;
  image.width = width;
  image.height = height;
  return true;
}

std::string cannotReadImage(std::string_view path, const std::string& reason) {
  return "Cannot read image file: " + std::string(path) + " (" + reason + ")";
}

}  // namespace

// --- units -------------------------------------------------------------------------------

double PixelsToPoints(int pixels) { return pixels * 72.0 / 96.0; }
int PointsToPixels(double points) { return static_cast<int>(points * 96.0 / 72.0); }
int64_t PixelsToEMUs(int pixels) { return static_cast<int64_t>(pixels) * 9525; }
int EMUsToPixels(int64_t emus) { return static_cast<int>(emus / 9525); }
int UserUnitsToPixels(double units) { return static_cast<int>(units / 10.0 * 72.0); }
double PixelsToUserUnits(int pixels) { return pixels * 10.0 / 72.0; }
int UserUnitToColumns(double units) { return static_cast<int>(units / 10.0); }
double ColumnsToUserUnit(int columns) { return columns * 10.0; }
int UserUnitToRows(double units) { return static_cast<int>(units / kRowUnits); }
double RowsToUserUnit(int rows) { return rows * kRowUnits; }
double UserUnitsToPoints(double units) { return units * kPointsPerRowUnit; }
double PointsToUserUnits(double points) { return points / kPointsPerRowUnit; }

// --- anchors -----------------------------------------------------------------------------

ObjectSize DrawingObjectSize(const ExcelWorkbook& workbook, const DrawingObjectPlacement& placement) {
  ObjectSize size{std::fabs(placement.width) < kNegligibleSize ? 0.0 : placement.width,
                  std::fabs(placement.height) < kNegligibleSize ? 0.0 : placement.height};
  if (placement.type == DrawingObjectPlacement::Chart) {
    if (size.width == 0.0) {
      size.width = kChartPixelWidth;
      size.widthInPixels = true;
    }
    if (size.height == 0.0) {
      size.height = kChartPixelHeight;
      size.heightInPixels = true;
    }
    return size;
  }
  if (placement.type != DrawingObjectPlacement::Image) return size;
  double pw = kUnknownImagePixels;
  double ph = kUnknownImagePixels;
  if (placement.objectIndex >= 0 && static_cast<size_t>(placement.objectIndex) < workbook.images.size()) {
    const ExcelImages& image = workbook.images[static_cast<size_t>(placement.objectIndex)];
    if (image.width > 0) pw = image.width;
    if (image.height > 0) ph = image.height;
  }
  if (size.width == 0.0 && size.height == 0.0) {
    size = {pw, ph, true, true};
  } else if (size.width == 0.0) {
    size.widthPerHeight = pw / ph;
  } else if (size.height == 0.0) {
    size.heightPerWidth = ph / pw;
  }
  return size;
}

DrawingAnchor ComputeDrawingAnchor(const ExcelSheet& sheet, const DrawingObjectPlacement& placement,
                                   ObjectSize size) {
  const AxisPlace left =
      startPlace(sheet, columnLength, int64_t{placement.column} - 1, placement.offsetX, kMaxColumn - 1);
  const AxisPlace top =
      startPlace(sheet, rowLength, int64_t{placement.row} - 1, placement.offsetY, kMaxRow - 1);
  std::pair<AxisPlace, double> right;
  std::pair<AxisPlace, double> bottom;
  if (size.widthPerHeight > 0) {
    bottom = endPlace(sheet, rowLength, top, size.height, size.heightInPixels, kMaxRow - 1);
    right = endPlace(sheet, columnLength, left, bottom.second * size.widthPerHeight, true, kMaxColumn - 1);
  } else {
    right = endPlace(sheet, columnLength, left, size.width, size.widthInPixels, kMaxColumn - 1);
    bottom = size.heightPerWidth > 0
                 ? endPlace(sheet, rowLength, top, right.second * size.heightPerWidth, true, kMaxRow - 1)
                 : endPlace(sheet, rowLength, top, size.height, size.heightInPixels, kMaxRow - 1);
  }
  DrawingAnchor anchor;
  anchor.from = {static_cast<int32_t>(left.cell), offsetEMUs(left.pixels), static_cast<int32_t>(top.cell),
                 offsetEMUs(top.pixels)};
  anchor.to = {static_cast<int32_t>(right.first.cell), offsetEMUs(right.first.pixels),
               static_cast<int32_t>(bottom.first.cell), offsetEMUs(bottom.first.pixels)};
  anchor.cx = extentEMUs(right.second);
  anchor.cy = extentEMUs(bottom.second);
  return anchor;
}

std::string GenerateDrawingXML(const ExcelWorkbook& workbook, const ExcelSheet& sheet,
                               AnchorContentWriter chartFrame) {
  XMLDocument doc;
  XMLElement* root = doc.NewElement("xdr:wsDr");
  root->SetAttribute("xmlns:xdr", kDrawingNamespace);
  root->SetAttribute("xmlns:a", kDrawingMainNamespace);
  root->SetAttribute("xmlns:r", xlsx_ns::kOfficeRelationships);
  root->SetAttribute("xmlns:a14", kA14Namespace);
  root->SetAttribute("xmlns:a16", kA16Namespace);
  doc.InsertEndChild(root);

  for (size_t u = 0; u < sheet.drawings.size(); ++u) {
    const DrawingObjectPlacement& placement = sheet.drawings[u];
    if (placement.keptAnchor) {
      if (const XMLElement* kept = placement.keptAnchor->RootElement())
        root->InsertEndChild(CloneKeptElement(*kept, doc, root));
      continue;
    }
    if (placement.skip) continue;
    AnchorContentWriter content = nullptr;
    if (placement.type == DrawingObjectPlacement::Image) content = appendPicture;
    else if (placement.type == DrawingObjectPlacement::Chart) content = chartFrame;
    if (content == nullptr) continue;

    const DrawingAnchor at =
        ComputeDrawingAnchor(sheet, placement, DrawingObjectSize(workbook, placement));
    XMLElement* anchor = appendElement(root, "xdr:twoCellAnchor");
    anchor->SetAttribute("editAs", "oneCell");
    appendPoint(anchor, "xdr:from", at.from);
    appendPoint(anchor, "xdr:to", at.to);
    content(anchor, placement, static_cast<int32_t>(u + 1), at);
    appendElement(anchor, "xdr:clientData");
  }
  return printDocument(doc);
}

std::string GenerateDrawingRelsXML(const ExcelSheet& sheet) {
  XMLDocument doc;
  XMLElement* root = doc.NewElement("Relationships");
  root->SetAttribute("xmlns", xlsx_ns::kPackageRelationships);
  doc.InsertEndChild(root);

  // A relationship no placement of its own stands for is written when a kept anchor
  // names it (a second object of the anchor, a branch of alternate content).
  std::vector<std::string> named;
  for (const DrawingObjectPlacement& placement : sheet.drawings)
    if (const XMLElement* kept = placement.keptAnchor ? placement.keptAnchor->RootElement() : nullptr)
      collectRelationshipIds(kept, named);
  std::vector<std::string_view> written;
  for (const DrawingObjectPlacement& placement : sheet.drawings) {
    if (placement.relId.empty()) continue;
    if (placement.skip && std::find(named.begin(), named.end(), placement.relId) == named.end()) continue;
    if (std::find(written.begin(), written.end(), placement.relId) != written.end()) continue;
    std::string type = placement.relType;
    if (type.empty()) {
      switch (static_cast<int32_t>(placement.type)) {
        case DrawingObjectPlacement::Image: type = kImageRelationshipType; break;
        case DrawingObjectPlacement::Chart: type = kChartRelationshipType; break;
        case 2: type = kCustomXmlRelationshipType; break;
        default: break;
      }
    }
    std::string target = placement.target;
    if (target.empty() && placement.objectIndex >= 0) {
      const std::string number = std::to_string(placement.objectIndex + 1);
      if (placement.type == DrawingObjectPlacement::Image) target = "../media/image" + number + ".png";
      else if (placement.type == DrawingObjectPlacement::Chart) target = "../charts/chart" + number + ".xml";
    }
    if (target.empty()) continue;
    XMLElement* relationship = appendElement(root, "Relationship");
    relationship->SetAttribute("Id", placement.relId.c_str());
    relationship->SetAttribute("Type", type.c_str());
    relationship->SetAttribute("Target", target.c_str());
    if (placement.externalTarget) relationship->SetAttribute("TargetMode", "External");
    written.push_back(placement.relId);
  }
  return printDocument(doc);
}

// --- images ------------------------------------------------------------------------------

std::string GetFileExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string GenerateTempFilePath(std::string_view extension) {
  std::string path = GetTempDirectory();
  path += "img_";
  path += generate_uuid();
  path += '.';
  path += extension;
  return path;
}

bool IsSupportedImageExtension(std::string_view extension) {
  const std::string lower = asciiLower(extension);
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), lower) != kImageExtensions.end();
}

int32_t Excel_AddImage(int32_t excelID, const ImageSource& source) {
  ExcelWorkbook* workbook = excelID < 0 ? nullptr : liveWorkbook(slotOfHandle(excelID));
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");
  if (workbook->images.size() > 0xFFFFu)
    throw std::runtime_error("Too many images in the workbook.");

  ExcelImages image;
  if (source.kind == ImageSource::Container) {
    if (source.fileName.empty() || source.data.empty())
      throw std::runtime_error("Failed to extract data from container.");
    // The extension becomes part of a file and a media part name: letters and digits only.
    const std::string extension = GetFileExtension(source.fileName);
    if (extension.empty() || extension.size() > 5 ||
        !std::all_of(extension.begin(), extension.end(), isAsciiAlnum))
      throw std::runtime_error("Invalid image file name: " + std::string(source.fileName));
    if (!IsSupportedImageExtension(extension))
      throw std::runtime_error("Unsupported image type: " + extension);
    image.width = static_cast<int32_t>(source.packedSize & 0xFFFFu);
    image.height = static_cast<int32_t>(source.packedSize >> 16);
    image.path = writeTemporaryImage(extension, source.data);
    image.temporary = true;
    if (image.width == 0) {
      std::string reason;
      if (!readPictureSize(image.path, extension, image, reason)) {
        std::error_code ignored;
        std::filesystem::remove(image.path, ignored);
        throw std::runtime_error(cannotReadImage(source.fileName, reason));
      }
    }
    consolle << "\nAddImageFromContainer: " << source.fileName << "\nSize:" << image.width << ","
             << image.height << "\nSavedAs:" << image.path << "\n";
    consolle.flush();
  } else if (source.kind == ImageSource::Path) {
    if (source.path.empty()) throw std::runtime_error("Image path is empty.");
    check_no_zero_byte(source.path, "Path");
    const std::string extension = GetFileExtension(source.path);
    if (!IsSupportedImageExtension(extension))
      throw std::runtime_error("Unsupported image type: " + extension);
    image.path = std::string(source.path);
    std::string reason;
    if (!readPictureSize(expandPath(image.path), extension, image, reason))
      throw std::runtime_error(cannotReadImage(source.path, reason));
  } else {
    throw std::runtime_error("Invalid parameter type for image. Expected STRING or CONTAINER.");
  }

  workbook->images.push_back(std::move(image));
  return makeImageID(slotOfHandle(excelID), static_cast<int32_t>(workbook->images.size() - 1));
}

void Excel_PlaceImage(int32_t sheetID, int32_t imageID, int32_t row, int32_t column, double width,
                      double height, double offsetX, double offsetY, double scaleX, double scaleY) {
  if (slotOfHandle(sheetID) != slotOfHandle(imageID))
    throw std::runtime_error("ImageID belongs to a different workbook.");
  ExcelWorkbook* workbook = sheetID < 0 ? nullptr : liveWorkbook(slotOfHandle(sheetID));
  if (workbook == nullptr) throw std::runtime_error("Invalid SheetID.");
  const int32_t image = positionOfHandle(imageID);
  if (static_cast<size_t>(image) >= workbook->images.size()) throw std::runtime_error("Invalid ImageID.");
  const int32_t position = positionOfHandle(sheetID);
  if (static_cast<size_t>(position) >= workbook->sheets.size()) throw std::runtime_error("Invalid SheetID.");
  ExcelSheet& sheet = workbook->sheets[static_cast<size_t>(position)];
  verifySheetNotProtected(sheet);
  if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
    throw std::runtime_error("Invalid image position: row and column must be from 1 to the sheet's last.");
  const auto inRange = [](double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
  };
  if (!inRange(width, 0.0, kMaxSizeUnits) || !inRange(height, 0.0, kMaxSizeUnits) ||
      !inRange(offsetX, -kMaxOffsetUnits, kMaxOffsetUnits) ||
      !inRange(offsetY, -kMaxOffsetUnits, kMaxOffsetUnits) || !std::isfinite(scaleX) ||
      !std::isfinite(scaleY))
    throw std::runtime_error("Invalid image size or offset.");
  sheet.drawings.emplace_back(image, row, column, width, height, offsetX, offsetY, scaleX, scaleY);
}

}  // namespace zyl
