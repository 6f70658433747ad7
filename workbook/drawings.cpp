// Images, their placements, and the drawing parts and relationships of sheets.
#include "workbook/drawings.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/consolle.h"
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

constexpr double kDefaultColumnUnits = 10.0;
constexpr double kDefaultRowUnits = 14.354166666666668 / 6.5;  // 2.2083333333333335
constexpr double kPointsPerRowUnit = 6.5;
constexpr int kUnknownImagePixels = 1024;
constexpr double kNegligibleSize = 0.0001;
constexpr double kBoundarySlack = 0.001;
// Offsets are written as 32-bit EMU counts: at most this many user units.
constexpr double kMaxOffsetUnits = 20000.0;
// Sizes beyond a whole sheet are refused (16384 columns of the widest width).
constexpr double kMaxSizeUnits = 16384.0 * 255.0;

constexpr std::array<std::string_view, 6> kImageExtensions{"png", "jpg", "jpeg", "gif", "bmp", "pdf"};

// Width in user units of the column with 0-based index k.
double columnUnits(const ExcelSheet& sheet, int64_t k) {
  if (k < 0 || static_cast<uint64_t>(k) >= sheet.columnWidths.size()) return kDefaultColumnUnits;
  return sheet.columnWidths[static_cast<size_t>(k)];
}

// Height in user units of the row with 0-based index k.
double rowUnits(const ExcelSheet& sheet, int64_t k) {
  if (k < 0 || static_cast<uint64_t>(k) >= sheet.rowHeights.size()) return kDefaultRowUnits;
  const double points = sheet.rowHeights[static_cast<size_t>(k)];
  return points > 0 ? points / kPointsPerRowUnit : kDefaultRowUnits;
}

int32_t offsetEMUs(double units) { return static_cast<int32_t>(UserUnitsToEMUs(units)); }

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

}  // namespace

// --- units -------------------------------------------------------------------------------

double PixelsToPoints(int pixels) { return pixels * 72.0 / 96.0; }
int PointsToPixels(double points) { return static_cast<int>(points * 96.0 / 72.0); }
int64_t PixelsToEMUs(int pixels) { return static_cast<int64_t>(pixels) * 12700; }
int EMUsToPixels(int64_t emus) { return static_cast<int>(emus / 9525); }
int UserUnitsToPixels(double units) { return static_cast<int>(units / 10.0 * 72.0); }
double PixelsToUserUnits(int pixels) { return pixels * 10.0 / 72.0; }
int UserUnitToColumns(double units) { return static_cast<int>(units / 10.0); }
double ColumnsToUserUnit(int columns) { return columns * 10.0; }
int UserUnitToRows(double units) { return static_cast<int>(units / kDefaultRowUnits); }
double RowsToUserUnit(int rows) { return rows * kDefaultRowUnits; }
double UserUnitsToPoints(double units) { return units * kPointsPerRowUnit; }
double PointsToUserUnits(double points) { return points / kPointsPerRowUnit; }
int64_t UserUnitsToEMUs(double units) { return static_cast<int64_t>(units / 10.0 * 72.0) * 12700; }

// --- anchors -----------------------------------------------------------------------------

ObjectSize DrawingObjectSize(const ExcelWorkbook& workbook, const DrawingObjectPlacement& placement) {
  ObjectSize size{std::fabs(placement.width) < kNegligibleSize ? 0.0 : placement.width,
                  std::fabs(placement.height) < kNegligibleSize ? 0.0 : placement.height};
  if (placement.type == DrawingObjectPlacement::Chart) {
    if (size.width == 0.0) size.width = 480.0;
    if (size.height == 0.0) size.height = 300.0;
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
    size.width = pw * 10.0 / 72.0;
    size.height = ph * 10.0 / 72.0;
  } else if (size.width == 0.0) {
    size.width = size.height * pw / ph;
  } else if (size.height == 0.0) {
    size.height = size.width * ph / pw;
  }
  return size;
}

DrawingAnchor ComputeDrawingAnchor(const ExcelSheet& sheet, const DrawingObjectPlacement& placement,
                                   ObjectSize size) {
  const int64_t R = placement.row;
  const int64_t C = placement.column;
  double ox = placement.offsetX;
  const double oy = placement.offsetY;

  // The column the object starts in, with the offset carried over whole columns. The
  // walks stop at the sheet's edge, whatever the widths.
  int64_t c = C;
  if (ox >= 0 || C < 2) {
    while (columnUnits(sheet, c - 1) < ox && c <= kMaxColumn) {
      ox -= columnUnits(sheet, c - 1);
      ++c;
    }
  } else {
    c = C - 1;
    ox += columnUnits(sheet, c - 1);
    while (ox < 0 && c > 1) {
      --c;
      ox += columnUnits(sheet, c - 1);
    }
  }

  const int64_t s = c - 1;
  const double e = size.width + ox;
  int64_t k = 0;
  double total = 0.0;
  double last = columnUnits(sheet, std::max<int64_t>(s, 0));
  if (e > 0) {
    do {
      last = columnUnits(sheet, s + k);
      total += last;
      ++k;
    } while (total < e && k <= kMaxColumn);
  }
  const double re = e - (total - last);

  const double e2 = oy + size.height;
  int64_t k2 = 0;
  double total2 = 0.0;
  double last2 = kDefaultRowUnits;
  if (e2 > 0) {
    do {
      last2 = rowUnits(sheet, R - 1 + k2);
      total2 += last2;
      ++k2;
    } while (total2 < e2 && k2 <= kMaxRow);
  }
  const double rr = e2 - (total2 - last2);

  DrawingAnchor anchor;
  anchor.from = {static_cast<int32_t>(s), offsetEMUs(ox), static_cast<int32_t>(R - 1), offsetEMUs(oy)};
  anchor.to.column = static_cast<int32_t>(c + k - 2 + (re > kBoundarySlack ? 1 : 0) - (re > 0 ? 1 : 0));
  anchor.to.columnOffset = offsetEMUs(re > kBoundarySlack ? re : last);
  anchor.to.row = static_cast<int32_t>(R + k2 - 2 - (rr <= kBoundarySlack ? 1 : 0));
  anchor.to.rowOffset = offsetEMUs(rr > kBoundarySlack ? rr : last2);
  anchor.cx = UserUnitsToEMUs(size.width);
  anchor.cy = UserUnitsToEMUs(size.height);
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
        root->InsertEndChild(kept->DeepClone(&doc));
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

  std::vector<std::string_view> written;
  for (const DrawingObjectPlacement& placement : sheet.drawings) {
    if (placement.skip || placement.relId.empty()) continue;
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
      int width = 0;
      int height = 0;
      if (GetImageSize(image.path, width, height)) {
        image.width = width;
        image.height = height;
      }
    }
    consolle << "\nAddImageFromContainer: " << source.fileName << "\nSize:" << image.width << ","
             << image.height << "\nSavedAs:" << image.path << "\n";
    consolle.flush();
  } else if (source.kind == ImageSource::Path) {
    if (source.path.empty()) throw std::runtime_error("Image path is empty.");
    const std::string extension = GetFileExtension(source.path);
    if (!IsSupportedImageExtension(extension))
      throw std::runtime_error("Unsupported image type: " + extension);
    image.path = std::string(source.path);
    int width = 0;
    int height = 0;
    if (GetImageSize(expandPath(image.path), width, height)) {
      image.width = width;
      image.height = height;
    }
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

void RemoveTemporaryImages(const ExcelWorkbook& workbook) {
  for (const ExcelImages& image : workbook.images) {
    if (!image.temporary) continue;
    std::error_code ignored;
    std::filesystem::remove(image.path, ignored);
  }
}

}  // namespace zyl
