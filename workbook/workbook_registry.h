// The registry of open workbooks and the handles the language passes around.
//
// `workbookVector` is the process-wide list of workbook records. A record's position is
// its slot; the list never shrinks and never moves its records (references to a record
// or one of its sheets stay valid while further workbooks are created). A released slot
// keeps its place with `inUse` false and is reused by the next workbook created or
// opened. The list is empty at start-up; at shutdown every slot is released. It is not guarded:
// every caller runs on the host's calling thread.
//
// Handles are signed 32-bit integers: Excel_ID = slot << 16, SheetID = slot << 16 | sheet
// position, ImageID = slot << 16 | image position; the position is cut to its low 16
// bits. The Excel_ID of a workbook is the SheetID of its first sheet.
//
// Failures are std::runtime_error with the texts given at each function.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "workbook/workbook_model.h"

namespace zyl {

enum class ZipOpenMode : int32_t;  // library/zip_archives.h

// Process-wide registry of workbooks (see above).
extern std::deque<ExcelWorkbook> workbookVector;

// Highest number of slots a handle can address (slot << 16 must stay positive).
inline constexpr int32_t kMaxWorkbookSlots = 32768;

// Handle encoding.
constexpr int32_t makeExcelID(int32_t slot) {
  return static_cast<int32_t>(static_cast<uint32_t>(slot) << 16);
}
constexpr int32_t makeSheetID(int32_t slot, int32_t position) {
  return makeExcelID(slot) | (position & 0xFFFF);
}
constexpr int32_t makeImageID(int32_t slot, int32_t position) { return makeSheetID(slot, position); }
constexpr int32_t slotOfHandle(int32_t handle) { return handle >> 16; }
constexpr int32_t positionOfHandle(int32_t handle) { return handle & 0xFFFF; }

// The live workbook in `slot`; null for a negative slot, one outside the registry or a
// released one.
ExcelWorkbook* liveWorkbook(int32_t slot);

// The first released slot, reset to a new record in use, or a new record appended.
int32_t findOrCreateWorkbookEntry();

// The sheet a SheetID names. Throws "Invalid Workbook Index" (negative handle, slot
// outside the registry), "Excel archive inactive" (released slot) and "Invalid Sheet
// Index".
ExcelSheet& GetSheetFromSheetID(int32_t sheetID);

// Seconds since 1970 of the current local wall-clock time, counted as if it were UTC.
int64_t GetCurrentTimeStamp();

// A new workbook with one style ("Default", Arial 11, black) and its first sheet;
// returns its Excel_ID. With `replace`, an existing ".xlsx" file at the (expanded) path
// is deleted first ("Could not remove file before creating new: " + path); any other
// existing file throws "Can only remove files with extention '.xlsx' with this
// function: " + path. The registry is unchanged when it fails. The record keeps
// `archives` (the list its archive will be opened in) as its owner list.
int32_t Excel_CreateWorkbook(std::vector<ArchiveObject>* archives, const std::string& path,
                             bool replace, const std::string& sheetName);

// Appends a sheet and returns its position. Throws "Invalid workbook index." for a slot
// that is not live, and CheckSheetName's error for a name other programs refuse.
int32_t Excel_AddSheet(int32_t slot, const std::string& name);

// Throws "Invalid sheet name: " + name for a name spreadsheet programs refuse: empty,
// longer than 31 characters (counted as UTF-16 units), holding one of / \ ? * [ ] :, or
// starting or ending with an apostrophe.
void CheckSheetName(const std::string& name);

// A new read-only record for an existing file, returning its Excel_ID; the contents are
// read afterwards. Throws "This version of the ZYL-plugin allows import only. Access mode
// must be 'r'." unless `mode` is exactly "r", and "No such file: " + expanded path. The
// record keeps `archives` as its owner list.
int32_t Excel_OpenWorkbook(std::vector<ArchiveObject>* archives, const std::string& path,
                           const std::string& mode);

// Releases a slot: the temporary files of container images are removed; images,
// sheets, styles, shared strings, relationship targets, path, author and times are
// emptied and the slot marked free. A released slot is left alone; a slot
// outside the registry throws "Invalid workbook index.".
void Excel_FreeWorkbook(int32_t slot);

// Releases every live slot as Excel_FreeWorkbook does, so no temporary picture file of a
// workbook the language never closed outlives the plug-in. Called at shutdown, before
// the packages that hold the workbooks' archives are dropped; the archives themselves
// are not closed here. Never fails.
void Excel_ReleaseAllWorkbooks() noexcept;

// Opens (creating when missing) the ZIP archive at `path` in the first closed record of
// `archives` (the archive list of the package whose code runs), or a new one, and
// returns its prefix "ZIP<n>:". Throws "ZIP archives need a running package" when
// `archives` is null; the archive errors pass through unchanged.
// `mode` as library/zip_archives.h describes it: a workbook read from a file opens its
// archive ReadOnly, a created workbook and a save-as target Replace.
std::string OpenZIPFile(std::vector<ArchiveObject>* archives, const std::string& path,
                        ZipOpenMode mode = ZipOpenMode{});

}  // namespace zyl
