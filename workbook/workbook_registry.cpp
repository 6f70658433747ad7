// The registry of open workbooks: slots, handles, creating, opening and releasing.
#include "workbook/workbook_registry.h"

#include <ctime>
#include <stdexcept>
#include <system_error>
#include <filesystem>
#include <utility>

#include "core/zero_bytes.h"
#include "library/zip_archives.h"

namespace zyl {

// Each create or open call fills a local record, runs its checks, and only then passes the record
// to placeWorkbook, which chooses the slot that goes into the returned handle. Later calls go back
// from handle or slot to the record and test `inUse`, because a released record stays in the deque
// as an empty place. That keeps the slot numbers of the other workbooks, and so their handles,
// unchanged. Closing empties the record in place, and the next placement overwrites it.
std::deque<ExcelWorkbook> workbookVector;

namespace {

constexpr const char* kDefaultAuthor = "ZYL-Plugin for FileMaker";

// Puts a prepared record into the first released slot, or appends it; returns the slot.
int32_t placeWorkbook(ExcelWorkbook&& record) {
  // The lowest free slot wins: with slots 0 to 2 filled and 1 released, the next workbook gets 1,
  // and an old handle to slot 1 then names that new workbook.
  for (size_t slot = 0; slot < workbookVector.size(); ++slot) {
    if (!workbookVector[slot].inUse) {
      // The assignment replaces the whole record, its flag included, so `inUse` has to be set
      // after it.
      workbookVector[slot] = std::move(record);
      workbookVector[slot].inUse = true;
      return static_cast<int32_t>(slot);
    }
  }
  // Reached only when no slot is free. The last slot, 32767, gives the handle 2147418112; one more
  // would turn the sign, and negative handles are refused.
  if (workbookVector.size() >= static_cast<size_t>(kMaxWorkbookSlots))
    throw std::runtime_error("Too many open workbooks: close a workbook before opening another.");
  workbookVector.push_back(std::move(record));
  workbookVector.back().inUse = true;
  return static_cast<int32_t>(workbookVector.size() - 1);
}

bool isRegularFile(const std::string& path) {
  // With an error code, a missing or unreadable path gives false instead of an exception.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// The text from the last "." of the file name on; empty when the name has none.
std::string fileExtension(const std::string& path) {
  const size_t nameStart = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot in a directory name does not count: "/a.b/book" has its last dot before its last slash
  // and yields an empty text.
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return {};
  return path.substr(dot);
}

// Removes the temporary files of the workbook's container images (errors ignored).
void removeTemporaryImages(const ExcelWorkbook& workbook) {
  for (const ExcelImages& image : workbook.images) {
    if (!image.temporary) continue;
    std::error_code ignored;
    std::filesystem::remove(image.path, ignored);
  }
}

}  // namespace

ExcelWorkbook* liveWorkbook(int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= workbookVector.size()) return nullptr;
  ExcelWorkbook& workbook = workbookVector[slot];
  return workbook.inUse ? &workbook : nullptr;
}

int32_t findOrCreateWorkbookEntry() { return placeWorkbook(ExcelWorkbook{}); }

ExcelSheet& GetSheetFromSheetID(int32_t sheetID) {
  const int32_t slot = slotOfHandle(sheetID);
  // For example, handle 131075 (0x00020003) is slot 2, position 3. A negative handle shifts to a
  // negative slot, so the sign is tested before the slot is used as an index.
  if (sheetID < 0 || static_cast<size_t>(slot) >= workbookVector.size())
    throw std::runtime_error("Invalid Workbook Index");
  ExcelWorkbook& workbook = workbookVector[slot];
  if (!workbook.inUse) throw std::runtime_error("Excel archive inactive");
  const size_t position = static_cast<size_t>(positionOfHandle(sheetID));
  if (position >= workbook.sheets.size()) throw std::runtime_error("Invalid Sheet Index");
  return workbook.sheets[position];
}

int64_t GetCurrentTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // At 12:00 UTC in a zone two hours ahead, the fields read 14:00 and the result is 7200 more than
  // `now`.
  return static_cast<int64_t>(timegm(&local));
}

int32_t Excel_CreateWorkbook(std::vector<ArchiveObject>* archives, const std::string& path,
                             bool replace, const std::string& sheetName) {
  check_no_zero_byte(path, "Path");
  CheckSheetName(sheetName);  // before an existing file is removed
  ExcelWorkbook record;
  record.path = path;
  record.ownerArchives = archives;
  record.author = kDefaultAuthor;
  record.lastModifiedBy = kDefaultAuthor;
  record.created = record.modified = GetCurrentTimeStamp();

  const std::string expanded = expandPath(path);
  // A directory at the path, or a file when `replace` is false, passes this step untouched.
  if (replace && isRegularFile(expanded)) {
    if (fileExtension(expanded) != ".xlsx")
      throw std::runtime_error(
          "Can only remove files with extention '.xlsx' with this function: " + expanded);
    std::error_code failure;
    // A file that vanished since the check makes remove return false without an error code, and
    // this counts as a failure too.
    if (!std::filesystem::remove(expanded, failure) || failure)
      throw std::runtime_error("Could not remove file before creating new: " + expanded);
  }

  record.styles.emplace_back("Default", "Arial", "000000", 11, "", "");
  const int32_t slot = placeWorkbook(std::move(record));
  // The name has already passed the same check above, so a bad one cannot leave a workbook without
  // a sheet in the registry.
  const int32_t position = Excel_AddSheet(slot, sheetName);
  return makeSheetID(slot, position);
}

int32_t Excel_AddSheet(int32_t slot, const std::string& name) {
  ExcelWorkbook* workbook = liveWorkbook(slot);
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");
  CheckSheetName(name);
  workbook->sheets.emplace_back();
  workbook->sheets.back().name = name;
  return static_cast<int32_t>(workbook->sheets.size() - 1);
}

void CheckSheetName(const std::string& name) {
  constexpr size_t kMaxSheetNameUnits = 31;
  size_t units = 0;
  // Counts UTF-16 units from UTF-8 bytes: a two-byte letter adds 1, a four-byte character 2, so 15
  // of the latter fit (30) and 16 do not (32).
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if (byte >= 0xF0) ++units;           // beyond the basic plane: two UTF-16 units
  }
  // The zero test comes first because front() and back() must not run on an empty name.
  if (units == 0 || units > kMaxSheetNameUnits ||
      name.find_first_of("/\\?*[]:") != std::string::npos || name.front() == '\'' ||
      name.back() == '\'')
    throw std::runtime_error("Invalid sheet name: " + name);
}

int32_t Excel_OpenWorkbook(std::vector<ArchiveObject>* archives, const std::string& path,
                           const std::string& mode) {
  check_no_zero_byte(path, "Path");
  if (mode != "r")
    throw std::runtime_error(
        "This version of the ZYL-plugin allows import only. Access mode must be 'r'.");
  ExcelWorkbook record;
  record.path = path;
  record.readOnly = true;
  record.ownerArchives = archives;
  const std::string expanded = expandPath(path);
  if (!isRegularFile(expanded)) throw std::runtime_error("No such file: " + expanded);
  return makeExcelID(placeWorkbook(std::move(record)));
}

void Excel_FreeWorkbook(int32_t slot) {
  // liveWorkbook would return null both for a slot out of range and for a released one, but here
  // the first throws and the second is ignored.
  if (slot < 0 || static_cast<size_t>(slot) >= workbookVector.size())
    throw std::runtime_error("Invalid workbook index.");
  ExcelWorkbook& workbook = workbookVector[slot];
  if (!workbook.inUse) return;
  // Must precede the clearing of `images`, which holds the paths to delete.
  removeTemporaryImages(workbook);
  workbook.images.clear();
  workbook.sheets.clear();
  workbook.styles.clear();
  workbook.sharedStrings.clear();
  workbook.relationshipTargets.clear();
  workbook.path.clear();
  workbook.author.clear();
  workbook.lastModifiedBy.clear();
  workbook.created = 0;
  workbook.modified = 0;
  workbook.inUse = false;
}

void Excel_ReleaseAllWorkbooks() noexcept {
  // The loop stays within the list, so the index error, which would end the process under
  // noexcept, cannot arise.
  for (size_t slot = 0; slot < workbookVector.size(); ++slot)
    Excel_FreeWorkbook(static_cast<int32_t>(slot));
}

std::string OpenZIPFile(std::vector<ArchiveObject>* archives, const std::string& path, ZipOpenMode mode) {
  // Creating and opening store the list pointer without testing it, so a null one is reported only
  // here, before it is dereferenced.
  if (archives == nullptr) throw std::runtime_error("ZIP archives need a running package");
  return open_zip(*archives, path, mode);
}

}  // namespace zyl
