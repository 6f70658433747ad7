// The spreadsheet operation table and the operations on whole workbooks, sheets, column
// widths and row heights; cell values go to workbook/cell_values.
#include "workbook/spreadsheet_dispatcher.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/excel_functions.h"
#include "core/value_types.h"
#include "core/zero_bytes.h"
#include "library/date_time.h"
#include "library/zip_archives.h"
#include "workbook/cell_values.h"
#include "workbook/chart_options.h"
#include "workbook/conditional_formats.h"
#include "workbook/drawings.h"
#include "workbook/row_column_editing.h"
#include "workbook/sheet_protection.h"
#include "workbook/sheet_queries.h"
#include "workbook/style_options.h"
#include "workbook/tables.h"
#include "workbook/workbook_registry.h"
#include "workbook/xlsx_reader.h"
#include "workbook/xlsx_writer.h"

namespace zyl {

namespace {

// Looks at the array's declared element type only, so one test settles the whole array before a
// width or height is applied. A bool array does not count as numeric. The elements themselves are
// read later by elementAsDouble.
bool isNumericElementType(int32_t type) {
  return type == TYPE_INT || type == TYPE_LONG || type == TYPE_DOUBLE;
}

// The arguments of one call, taken from the top (the last argument first) as the stack
// protocol of each operation reads them.
class Arguments {
 public:
  // Starts past the last value, so that the first take() gives the last script argument. With
  // three values left_ starts at 3, and the takes read indexes 2, 1 and 0.
  explicit Arguments(std::span<const SheetValue> values) : values_(values), left_(values.size()) {}

  std::size_t left() const { return left_; }

  // Every other take function goes through here, so this one check keeps all of them inside the
  // span. The reference points into the caller's values and not into a copy, so it stays valid
  // while further arguments are taken, but not beyond the call.
  const SheetValue& take() {
    if (left_ == 0) throw std::runtime_error("Spreadsheet operation: too few arguments");
    return values_[--left_];
  }
  // An int argument: the int field of an int or bool cell; a value of another type
  // (a long or double handle the compiler let through) is converted, so that its
  // number and not a stale field is used.
  int32_t takeInt() {
    const SheetValue& value = take();
    if (value.type == TYPE_INT || value.type == TYPE_BOOL) return value.integer;
    return getIntValue(value);
  }
  // Differs from takeInt for a bool: getIntValue turns any nonzero bool into 1, while takeInt
  // hands the integer field on as it is. For an int both give the same number.
  int32_t takeConvertedInt() { return getIntValue(take()); }
  double takeDouble() { return getDoubleValue(take()); }
  // The text is copied, so the result no longer depends on the caller's view. No conversion is
  // tried: a number where a text is expected is an error, and `what` names the argument in its
  // message.
  std::string takeText(std::string_view what) {
    const SheetValue& value = take();
    if (value.type != TYPE_STRING)
      throw std::runtime_error("Spreadsheet operation: " + std::string(what) + " must be a text");
    return std::string(value.text);
  }
  // Returns the array value itself without copying its elements. Only the tag is checked here;
  // which element types are acceptable is left to the operation, as the width and height setters
  // show.
  const SheetValue& takeArray(std::string_view what) {
    const SheetValue& value = take();
    if (value.type != TYPE_ARRAY)
      throw std::runtime_error("Spreadsheet operation: " + std::string(what) + " must be an array");
    return value;
  }

 private:
  std::span<const SheetValue> values_;
  // Number of values not yet taken, and at the same time the index just past the next one to take.
  // It only goes down, so an argument cannot be put back or read twice.
  std::size_t left_;
};

// `count` is the script's argument count and selects the form of an operation; `args` holds the
// values really passed. The two can differ: the array form of the row heights has count 2 but
// three values. Decide on optional arguments by `count`, then take them from `args`.
struct Call {
  ArchiveList* archives;  // of the package whose code runs; null when none runs
  int32_t count;
  Arguments args;
  std::string_view dateFormat;
};

using Operation = SpreadsheetResult (*)(Call&);

// For operations that only change the workbook: the result keeps its default state, with no kind
// set here.
SpreadsheetResult none() { return {}; }
SpreadsheetResult textResult(std::string text) {
  SpreadsheetResult result;
  result.kind = SpreadsheetResult::Text;
  result.text = std::move(text);
  return result;
}
SpreadsheetResult textArrayResult(std::vector<std::string> texts) {
  SpreadsheetResult result;
  result.kind = SpreadsheetResult::TextArray;
  result.texts = std::move(texts);
  return result;
}
// The JSON value is moved into a heap object the result owns, so nothing in the result refers back
// to the workbook or to the arguments.
SpreadsheetResult jsonResult(nlohmann::json value) {
  SpreadsheetResult result;
  result.kind = SpreadsheetResult::Json;
  result.json = std::make_unique<nlohmann::json>(std::move(value));
  return result;
}
SpreadsheetResult intResult(int32_t value) {
  SpreadsheetResult result;
  result.kind = SpreadsheetResult::Int;
  result.integer = value;
  return result;
}

// Builds the error without throwing it, so the `throw` stays visible at the caller and the
// compiler sees that control ends there.
std::runtime_error wrongArgumentCount(const ExcelOperation& operation, int32_t count) {
  return std::runtime_error("Wrong number of arguments for " + std::string(operation.word) + ": " +
                            std::to_string(count));
}

// The workbook an Excel_ID names when it is live; null otherwise.
ExcelWorkbook* workbookOfID(int32_t excelID) {
  // Checked before the handle is split, because a negative number is no handle and must not be
  // turned into a slot. Since the slot sits in the upper 16 bits, a SheetID works here too:
  // 0x00030002 names slot 3, and its sheet position 2 plays no part.
  if (excelID < 0) return nullptr;
  return liveWorkbook(slotOfHandle(excelID));
}

// An element of an array of numbers; an element without a number (a nested row) is 0.
double elementAsDouble(const SheetValue& element) {
  // The tag of each element decides which field is read, since only the field belonging to the tag
  // holds the number. A long beyond 2^53 may lose its last digits in the conversion to double.
  if (element.type == TYPE_DOUBLE) return element.number;
  if (element.type == TYPE_LONG) return static_cast<double>(element.wide);
  return element.type == TYPE_INT ? static_cast<double>(element.integer) : 0.0;
}

// The style name of the operations whose last, optional argument is one.
std::string optionalStyle(Call& call, int32_t countWithStyle) {
  // Must run before any other take of the operation, because the optional style is the last
  // argument and so lies on top. With `countWithStyle` 5, a call with 4 arguments takes nothing
  // here and leaves the cell value on top.
  return call.count >= countWithStyle ? call.args.takeText("the style name") : "Default";
}

// --- workbooks and sheets ------------------------------------------------------------

// Reads an xlsx file into a new read-only workbook. A file that cannot be read releases
// the slot and discards the archive, and fails with "Invalid workbook file: " + why.
SpreadsheetResult openWorkbook(Call& call) {
  // The mode is the last argument and therefore comes off first. It is checked before a slot or an
  // archive exists, so a refused mode has nothing to clean up.
  const std::string mode = call.args.takeText("the mode");
  const std::string path = call.args.takeText("the path");
  if (mode != "r")
    throw std::runtime_error(
        "This version of the ZYL-plugin allows import only, access mode must be 'r'");
  // Stands outside the try block: if this throws, there is no handle yet whose slot the handler
  // could free. From here on every failure has to go through the handler below.
  const int32_t excelID = Excel_OpenWorkbook(call.archives, path, mode);
  const int32_t slot = slotOfHandle(excelID);
  std::string prefix;
  try {
    // `prefix` is declared outside the try block and set only when the archive has been opened.
    // The handler can thus tell a failed opening (still empty, nothing to discard) from a failed
    // load (archive open, must be discarded).
    prefix = OpenZIPFile(call.archives, path, ZipOpenMode::ReadOnly);
    workbookVector[static_cast<std::size_t>(slot)].zipPrefix = prefix;
    Excel_LoadWorkbook(*call.archives, excelID);
  } catch (const std::exception& failure) {
    if (!prefix.empty()) discard_zip(*call.archives, prefix);
    Excel_FreeWorkbook(slot);
    // The message is copied and its trailing line breaks are cut off, so that the new error ends
    // in plain text: "bad entry\n" becomes "Invalid workbook file: bad entry".
    std::string why = failure.what();
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw std::runtime_error("Invalid workbook file: " + why);
  }
  return intResult(excelID);
}

// Creating over an existing workbook file: the old file stays in place until the new
// workbook is written by closing it, into a new archive that replaces the old file
// once complete; only a file that is no workbook is refused.
SpreadsheetResult createWorkbook(Call& call) {
  // The lambda runs at once and takes its arguments from the top: the third if present, then the
  // sheet name. It has to finish before the path is taken, as the path lies below both. With one
  // argument nothing is taken here and the sheet is called "Sheet1".
  const std::string sheetName = call.count >= 2 ? [&] {
    if (call.count >= 3) call.args.take();  // the compiler's third, bool argument
    return call.args.takeText("the sheet name");
  }() : std::string("Sheet1");
  const std::string path = call.args.takeText("the path");
  check_no_zero_byte(path, "Path");  // before the file at the path is looked at

  // The test needs the expanded path, since the file system does not know the script's shorthand.
  // The error code overload does not throw: a path that does not exist or cannot be examined
  // counts as no regular file and passes on to the creation. The extension is compared exactly, so
  // an existing "a.XLSX" is refused.
  const std::string expanded = expandPath(path);
  std::error_code failure;
  if (std::filesystem::is_regular_file(expanded, failure) &&
      std::filesystem::path(expanded).extension() != ".xlsx")
    throw std::runtime_error("Can only remove files with extention '.xlsx' with this function: " +
                             expanded);

  // The workbook gets its slot first and its archive second, because the archive's prefix is
  // stored in the slot's entry. The try block covers the gap between the two steps.
  const int32_t excelID = Excel_CreateWorkbook(call.archives, path, false, sheetName);
  const int32_t slot = slotOfHandle(excelID);
  try {
    workbookVector[static_cast<std::size_t>(slot)].zipPrefix =
        OpenZIPFile(call.archives, path, ZipOpenMode::Replace);
  } catch (...) {
    Excel_FreeWorkbook(slot);  // the handle is never returned: nothing else could free it
    throw;
  }
  return intResult(excelID);
}

// The open archive record of the running package with this prefix; null when none.
ArchiveObject* openArchiveWithPrefix(ArchiveList* archives, const std::string& prefix) {
  if (archives == nullptr) return nullptr;
  // A closed record is passed over even when its prefix matches. The pointer refers to an element
  // of the archive list, so it must not be kept across a call that can add or remove archives; the
  // callers here only compare it with null.
  for (ArchiveObject& record : *archives)
    if (record.is_open && record.prefix == prefix) return &record;
  return nullptr;
}

// Saves (unless read-only) into the workbook's own archive, writes the archive file and
// releases the slot. The slot is released whether or not the file could be written: a
// failure drops the archive unwritten (libzip writes a temporary file beside the old
// one and renames it only once complete, so the old file stays as it was) and is raised.
SpreadsheetResult closeWorkbook(Call& call) {
  const int32_t excelID = call.args.takeInt();
  ExcelWorkbook* workbook = workbookOfID(excelID);
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");
  // Copied before anything can fail, because the handler needs the prefix to discard the archive
  // and must not depend on the workbook's entry for it.
  const std::string prefix = workbook->zipPrefix;
  try {
    // A read-only workbook skips the saving but still goes through the closing of its archive
    // below. The null test stands before the list is dereferenced for saving.
    if (!workbook->readOnly) {
      if (call.archives == nullptr) throw std::runtime_error("ZIP archives need a running package");
      Excel_SaveWorkbook(*call.archives, excelID);
    }
    // Also covers a missing archive list: the search returns null for it, so the dereference in
    // the next step is reached only with a list that holds this open archive.
    if (openArchiveWithPrefix(call.archives, prefix) == nullptr)
      throw std::runtime_error("Excel_Close: Active ZIP prefix not found: " + prefix);
    close_zip(*call.archives, prefix);
  } catch (...) {
    // Reached for a failure in saving, in the search or in writing the file. The archive is
    // dropped first and the slot freed second, then the original error goes on unchanged. The free
    // after the try block serves the successful path only, so the slot is freed once on either
    // way.
    if (call.archives != nullptr) discard_zip(*call.archives, prefix);
    Excel_FreeWorkbook(slotOfHandle(excelID));
    throw;
  }
  Excel_FreeWorkbook(slotOfHandle(excelID));
  return none();
}

// Writes the workbook into the archive at `path` and writes that file; the workbook
// stays open with its own archive. A failure, also in writing the file, drops the
// target archive: the file it would have replaced stays as it was.
SpreadsheetResult saveAsWorkbook(Call& call) {
  const std::string path = call.args.takeText("the path");
  const int32_t excelID = call.args.takeInt();
  // Checked before the target archive is opened, so a wrong Excel_ID leaves no archive behind that
  // would need discarding.
  if (workbookOfID(excelID) == nullptr) throw std::runtime_error("Invalid workbook index.");
  // This prefix belongs to the target archive and is not stored in the workbook, whose zipPrefix
  // keeps naming its own archive. That is why the handler discards by this local prefix and leaves
  // the slot alone.
  const std::string prefix = OpenZIPFile(call.archives, path, ZipOpenMode::Replace);
  try {
    Excel_SaveAsWorkbook(*call.archives, excelID, prefix);
    if (openArchiveWithPrefix(call.archives, prefix) == nullptr)
      throw std::runtime_error("Excel_SaveAsWorkbook: Active ZIP prefix not found: " + path);
    close_zip(*call.archives, prefix);
  } catch (...) {
    discard_zip(*call.archives, prefix);
    throw;
  }
  return none();
}

// "Created"/"Changed": seconds, or a "%Y-%m-%d %H:%M:%S" text (-1 when it does not parse).
void setTime(const nlohmann::json& metadata, const char* key, int64_t& target) {
  // A missing member leaves the target as it was, and so does a member that is neither an integer
  // nor a text, such as 1.5 or true. Calls can therefore change one time without touching the
  // other.
  const auto member = metadata.find(key);
  if (member == metadata.end()) return;
  if (member->is_number_integer())
    target = member->get<int64_t>();
  else if (member->is_string())
    target = to_time_t(member->get_ref<const std::string&>(), "%Y-%m-%d %H:%M:%S");
}

// Only a JSON string is taken over; a missing member or one of another type keeps the present
// text. An empty string is a string and does replace it.
void setText(const nlohmann::json& metadata, const char* key, std::string& target) {
  const auto member = metadata.find(key);
  if (member != metadata.end() && member->is_string()) target = member->get<std::string>();
}

SpreadsheetResult setMetaData(Call& call) {
  const SheetValue& metadataValue = call.args.take();
  if ((metadataValue.type != TYPE_JSON && metadataValue.type != TYPE_JSONREF) ||
      metadataValue.json == nullptr)
    throw std::runtime_error("Excel_SetMetaData with wrong datatype, should be JSON");
  const nlohmann::json& metadata = *metadataValue.json;
  ExcelWorkbook* workbook = workbookOfID(call.args.takeInt());
  if (workbook == nullptr) throw std::runtime_error("Invalid Excel_ID or workbook is not active.");

  // JSON that is not an object, such as an array, sets no members and is no error; the defaults
  // below are still filled in.
  if (metadata.is_object()) {
    setText(metadata, "Author", workbook->author);
    setText(metadata, "ChangedBy", workbook->lastModifiedBy);
    setTime(metadata, "Created", workbook->created);
    setTime(metadata, "Changed", workbook->modified);
  }
  // The defaults come after the members, so they fill only what is still unset, whether by this
  // call or an earlier one. With just "Author" given on a fresh workbook, the same name also
  // becomes the last modifier. A time of 0 means unset, so "Created": 0 ends up as the current
  // time.
  if (workbook->lastModifiedBy.empty()) workbook->lastModifiedBy = workbook->author;
  if (workbook->created == 0) workbook->created = GetCurrentTimeStamp();
  if (workbook->modified == 0) workbook->modified = GetCurrentTimeStamp();
  return none();
}

SpreadsheetResult addWorksheet(Call& call) {
  const std::string name = call.args.takeText("the sheet name");
  const int32_t excelID = call.args.takeInt();
  // The two checks are kept apart, instead of using workbookOfID, because each has its own error
  // text: one for a handle that never fitted the registry, one for a slot that has been released.
  // The range check must come first, as the second one indexes the registry.
  const int32_t slot = slotOfHandle(excelID);
  if (excelID < 0 || static_cast<std::size_t>(slot) >= workbookVector.size())
    throw std::runtime_error("Excel ID out of range");
  if (!workbookVector[static_cast<std::size_t>(slot)].inUse)
    throw std::runtime_error("Excel ID not opened anymore");
  const int32_t position = Excel_AddSheet(slot, name);
  // Puts the new sheet's position into the lower 16 bits of the workbook's handle. Excel_ID
  // 0x00020000 and position 1 give 0x00020001, which is 131073. The work is done unsigned, so the
  // mask acts on plain bits.
  return intResult(static_cast<int32_t>((static_cast<uint32_t>(excelID) & 0xFFFF0000u) |
                                        (static_cast<uint32_t>(position) & 0xFFFFu)));
}

// --- named styles ----------------------------------------------------------------------

SpreadsheetResult setStyleOptions(Call& call) {
  // The options are checked before the name and the Excel_ID are taken, so wrong options are
  // reported first when several arguments are wrong. The JSON is used through the caller's pointer
  // and not copied.
  const SheetValue& options = call.args.take();
  if ((options.type != TYPE_JSON && options.type != TYPE_JSONREF) || options.json == nullptr)
    throw std::runtime_error("Excel_SetStyleOptions with wrong datatype, should be JSON");
  const std::string name = call.args.takeText("the style name");
  ExcelWorkbook* workbook = workbookOfID(call.args.takeInt());
  if (workbook == nullptr) throw std::runtime_error("Invalid Excel_ID or workbook is not active.");
  SetExcelStyleOptions(*workbook, name, *options.json);
  return none();
}

// A released slot is refused like one outside the registry: it has no styles to clean.
SpreadsheetResult cleanUnusedStyles(Call& call) {
  ExcelWorkbook* workbook = workbookOfID(call.args.takeInt());
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook ID");
  CleanUnusedStyles(*workbook);
  return none();
}

// --- widths and heights --------------------------------------------------------------

SpreadsheetResult setColumnWidths(Call& call) {
  int32_t sheetID = 0;
  int32_t lastColumn = 0;
  // The count tells the two forms apart: three arguments are SheetID, column and width, two are
  // SheetID and an array whose first element belongs to column 1. The handle and the column go
  // through the conversions here, so a text such as "3" is accepted for them.
  if (call.count == 3) {
    const double width = call.args.takeDouble();
    const int32_t column = call.args.takeConvertedInt();
    sheetID = call.args.takeConvertedInt();
    SetColumnWidth(sheetID, column, width);
    lastColumn = column;
  } else if (call.count == 2) {
    const SheetValue& widths = call.args.takeArray("the column widths");
    sheetID = call.args.takeConvertedInt();
    if (!isNumericElementType(widths.elementType))
      throw std::runtime_error("Array must contain numerical values for column widths.");
    const auto n = static_cast<int32_t>(widths.elementCount);
    // The last column is set first with a placeholder width, so if SetColumnWidth refuses that
    // column, it does so before the others have been changed. The last pass of the loop replaces
    // the 10.0. For three widths the calls are column 3, then 1, 2 and 3.
    SetColumnWidth(sheetID, n, 10.0);
    for (int32_t i = 0; i < n; ++i)
      SetColumnWidth(sheetID, i + 1, elementAsDouble(widths.elements()[static_cast<std::size_t>(i)]));
    lastColumn = n;
  } else {
    throw std::runtime_error("SetColumnWidth called using wrong number of marameters: " +
                             std::to_string(call.count));
  }
  ExcelSheet& sheet = GetSheetFromSheetID(sheetID);
  // Done only after all widths have gone through, so a failure above leaves the count alone. The
  // count is raised but never lowered: setting column 2 on a sheet with 5 columns keeps 5.
  if (sheet.columnCount < lastColumn) sheet.columnCount = lastColumn;
  return none();
}

SpreadsheetResult setRowHeights(Call& call) {
  if (call.count == 4) {
    const double height = call.args.takeDouble();
    const int32_t lastRow = call.args.takeConvertedInt();
    const int32_t firstRow = call.args.takeConvertedInt();
    const int32_t sheetID = call.args.takeConvertedInt();
    // The last row is set ahead of the loop, so a last row that SetRowHeight refuses stops the
    // call before the rows above it are changed. The loop then sets it once more with the same
    // height.
    SetRowHeight(sheetID, lastRow, height);
    for (int32_t row = firstRow; row <= lastRow; ++row) SetRowHeight(sheetID, row, height);
  } else if (call.count == 3) {
    const double height = call.args.takeDouble();
    const int32_t row = call.args.takeConvertedInt();
    SetRowHeight(call.args.takeConvertedInt(), row, height);
  } else if (call.count == 2) {
    // The array form: SheetID, first row and the array (three values).
    const SheetValue& heights = call.args.takeArray("the row heights");
    const int32_t firstRow = call.args.takeConvertedInt();
    const int32_t sheetID = call.args.takeConvertedInt();
    if (!isNumericElementType(heights.elementType))
      throw std::runtime_error("Array must contain numerical values for row heights.");
    const auto n = static_cast<int32_t>(heights.elementCount);
    // The last row of the range comes first, as in the range form. With first row 4 and three
    // heights this is row 6; the loop then sets 4, 5 and 6 and replaces the 0.0.
    SetRowHeight(sheetID, firstRow + n - 1, 0.0);
    for (int32_t i = 0; i < n; ++i)
      SetRowHeight(sheetID, firstRow + i,
                   elementAsDouble(heights.elements()[static_cast<std::size_t>(i)]));
  } else {
    throw std::runtime_error("Excel_SetRowHeights called using wrong number of marameters: " +
                             std::to_string(call.count));
  }
  return none();
}

// --- cells ---------------------------------------------------------------------------

SpreadsheetResult setCell(Call& call) {
  // Arguments are taken in separate statements because C++ leaves the evaluation order of function
  // arguments open. Only the last take, the SheetID, stands inside the call below; a second one
  // there could swap the two values. The other cell operations follow the same pattern.
  const std::string style = optionalStyle(call, 5);
  const SheetValue& value = call.args.take();
  const int32_t column = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  SetCell(call.args.takeInt(), row, column, value, style);
  return none();
}

SpreadsheetResult setCellsInRow(Call& call) {
  const std::string style = optionalStyle(call, 5);
  // The elements are passed on as a view of the caller's array, in order, so element 0 goes to the
  // first column. This form has no check of the element type; the values are judged further down,
  // where the cells are set.
  const SheetValue& values = call.args.takeArray("the values");
  const int32_t firstColumn = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  SetCellsInRow(call.args.takeInt(), row, firstColumn, values.elements(), style);
  return none();
}

SpreadsheetResult setCellsInColumn(Call& call) {
  const std::string style = optionalStyle(call, 5);
  const SheetValue& values = call.args.takeArray("the values");
  // Row and column change roles compared with setCellsInRow: here the column is fixed and the row
  // is the start, but the order on the stack stays SheetID, row, column.
  const int32_t column = call.args.takeInt();
  const int32_t firstRow = call.args.takeInt();
  SetCellsInColumn(call.args.takeInt(), firstRow, column, values.elements(), style);
  return none();
}

// The formula is a text, or a JSON value: a JSON string gives its text, anything else
// its JSON text.
SpreadsheetResult setCellFormula(Call& call) {
  // An absent style leaves the formula on top. A JSON number 5 gives the formula text "5", and the
  // JSON string "A1" gives A1 without quotes, which dump() would have kept. A value that is
  // neither a text nor JSON has no JSON pointer and is refused.
  const std::string style = optionalStyle(call, 5);
  const SheetValue& formulaValue = call.args.take();
  std::string formula;
  if (formulaValue.type == TYPE_STRING)
    formula = std::string(formulaValue.text);
  else if (formulaValue.json != nullptr)
    formula = formulaValue.json->is_string() ? formulaValue.json->get<std::string>()
                                             : formulaValue.json->dump();
  else
    throw std::runtime_error("Spreadsheet operation: the formula must be a text");
  const int32_t column = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  SetFormula(call.args.takeInt(), row, column, formula, style);
  return none();
}

// --- queries, style cloning, grid lines and merges ----------------------------------------

DateTimeText dateTimeTextOf(const Call& call) {
  // The format is copied into the closure, because the Call only holds a view of it. The returned
  // function can then be passed around without depending on the Call.
  const std::string format(call.dateFormat);
  return [format](int64_t seconds, int32_t type) {
    return ConvertDateTimeToString(seconds, type, format);
  };
}

SpreadsheetResult addStyle(Call& call) {
  // The third argument is examined before the others are taken, and its type picks the work: JSON
  // goes to SetExcelStyleOptions, a text names the source style to copy, and no argument means a
  // copy of "Default". A JSON value with a null pointer is refused here, so the dereference
  // further down has a value.
  const SheetValue* third = call.count >= 3 ? &call.args.take() : nullptr;
  if (third != nullptr && third->type != TYPE_STRING &&
      !((third->type == TYPE_JSON || third->type == TYPE_JSONREF) && third->json != nullptr))
    throw std::runtime_error(
        "Excel_AddStyle with wrong datatype for third parameter, should be JSON or string.");
  const std::string name = call.args.takeText("the style name");
  const int32_t excelID = call.args.takeInt();
  if (third != nullptr && third->type != TYPE_STRING) {
    ExcelWorkbook* workbook = workbookOfID(excelID);
    if (workbook == nullptr) throw std::runtime_error("Invalid Excel_ID or workbook is not active.");
    SetExcelStyleOptions(*workbook, name, *third->json);
  } else {
    Excel_AddStyle(excelID, name, third != nullptr ? std::string(third->text) : "Default");
  }
  return none();
}

SpreadsheetResult getStyleOptions(Call& call) {
  const std::string name = call.args.takeText("the style name");
  return jsonResult(Excel_GetStyleOptions(call.args.takeInt(), name));
}

SpreadsheetResult listStyles(Call& call) { return textArrayResult(Excel_ListStyles(call.args.takeInt())); }
SpreadsheetResult getRowCount(Call& call) { return intResult(Excel_GetRowCount(call.args.takeInt())); }
SpreadsheetResult getColumnCount(Call& call) {
  return intResult(Excel_GetColumnCount(call.args.takeInt()));
}
SpreadsheetResult countSheets(Call& call) { return intResult(Excel_CountSheets(call.args.takeInt())); }
SpreadsheetResult countTables(Call& call) { return intResult(Excel_CountTables(call.args.takeInt())); }
SpreadsheetResult getSheetName(Call& call) {
  return textResult(Excel_GetSheetName(call.args.takeInt()));
}

// A cell of the sheet: column, row and SheetID taken from the top.
struct CellAddress {
  int32_t sheetID, row, column;
};
// The order of the takes is the reverse of the script's order. The take inside the braces is the
// only one left at that point, so it gets the SheetID. Callers with arguments after the column,
// such as mergeCells, must take those first.
CellAddress takeCellAddress(Call& call) {
  const int32_t column = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  return {call.args.takeInt(), row, column};
}

SpreadsheetResult getCell(Call& call) {
  const CellAddress at = takeCellAddress(call);
  // The sheet's cells hold seconds for dates and times, so the script's date format has to travel
  // along as a printing function; the formula and style queries need none.
  return textResult(Excel_GetCell(at.sheetID, at.row, at.column, dateTimeTextOf(call)));
}
SpreadsheetResult getCellFormula(Call& call) {
  const CellAddress at = takeCellAddress(call);
  return textResult(Excel_GetCellFormula(at.sheetID, at.row, at.column));
}
SpreadsheetResult getCellStyle(Call& call) {
  const CellAddress at = takeCellAddress(call);
  return textResult(Excel_GetCellStyle(at.sheetID, at.row, at.column));
}

// excel_getrows / excel_getcolumns: without the last index the range runs to the sheet's
// last row (column).
SpreadsheetResult getRows(Call& call) {
  // An optional keeps "not given" apart from every number a script could pass, including 0 and
  // negative ones. It cannot be resolved here, because the sheet's row count needs the SheetID,
  // which lies at the bottom and is taken last.
  const std::optional<int32_t> last =
      call.count >= 4 ? std::optional<int32_t>(call.args.takeInt()) : std::nullopt;
  const int32_t first = call.args.takeInt();
  const int32_t column = call.args.takeInt();
  const int32_t sheetID = call.args.takeInt();
  // The argument of value_or is evaluated in any case, so the sheet is looked up, with its errors,
  // even when the script gave a last row. A sheet with 10 rows and first row 8 gives the texts of
  // rows 8 to 10.
  return textArrayResult(Excel_GetRows(sheetID, column, first,
                                       last.value_or(GetSheetFromSheetID(sheetID).rowCount),
                                       dateTimeTextOf(call)));
}
SpreadsheetResult getColumns(Call& call) {
  const std::optional<int32_t> last =
      call.count >= 4 ? std::optional<int32_t>(call.args.takeInt()) : std::nullopt;
  const int32_t first = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  const int32_t sheetID = call.args.takeInt();
  // Here the default for the end is the sheet's column count and not the length of the one row, so
  // a short row yields empty texts for the columns it does not have.
  return textArrayResult(Excel_GetColumns(sheetID, row, first,
                                          last.value_or(GetSheetFromSheetID(sheetID).columnCount),
                                          dateTimeTextOf(call)));
}

SpreadsheetResult getSheetID(Call& call) {
  // The type of the argument chooses the search: a text looks for a name, a number for a position
  // counted from 1. A long is passed in its full width, so a large number is judged by the range
  // check and not cut down to a small one that would match.
  const SheetValue& sheet = call.args.take();
  const int32_t excelID = call.args.takeInt();
  if (sheet.type == TYPE_STRING) return intResult(Excel_GetSheetIDByName(excelID, sheet.text));
  return intResult(Excel_GetSheetIDByNumber(excelID, sheet.type == TYPE_LONG ? sheet.wide
                                                                              : sheet.integer));
}

// Forms by count: 2 row, column; 3 name, row, column; 4 row, column, last row, last
// column; 5 name and the four.
SpreadsheetResult sheetAddress(Call& call) {
  int32_t lastRow = 0;
  int32_t lastColumn = 0;
  // The last row and column lie above the first pair, so they must come off before it. The name
  // lies at the bottom and is taken at the end, only for the odd counts 3 and 5. For count 4 the
  // takes are last column, last row, column, row.
  if (call.count >= 4) {
    lastColumn = call.args.takeInt();
    lastRow = call.args.takeInt();
  }
  const int32_t column = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  const std::string name =
      call.count == 3 || call.count == 5 ? call.args.takeText("the sheet name") : std::string();
  return textResult(Excel_SheetAddress(call.count, name, row, column, lastRow, lastColumn));
}

SpreadsheetResult setGridLines(Call& call) {
  // The switch is the second argument and comes off first; taken as an int, it also accepts a
  // bool, whose field is used directly.
  const int32_t show = call.args.takeInt();
  Excel_SetGridLines(call.args.takeInt(), show);
  return none();
}

SpreadsheetResult mergeCells(Call& call) {
  // The size lies above the cell address, columns on top of rows, so both are taken before
  // takeCellAddress. The call then passes rows before columns, the reverse of the order in which
  // they were taken.
  const int32_t columns = call.args.takeInt();
  const int32_t rows = call.args.takeInt();
  const CellAddress at = takeCellAddress(call);
  Excel_MergeCells(at.sheetID, at.row, at.column, rows, columns);
  return none();
}

// excel_sheetprotection: SheetID, new password, then the optional old password and spin count.
SpreadsheetResult protectSheet(Call& call) {
  // Each optional argument is tested from the highest count down, which matches the stack. A
  // script that wants its own spin count must therefore also pass an old password.
  const int32_t spinCount = call.count >= 4 ? call.args.takeInt() : kDefaultProtectionSpinCount;
  const std::string oldPassword =
      call.count >= 3 ? call.args.takeText("the old password") : std::string();
  const std::string newPassword = call.args.takeText("the new password");
  handleExcelSheetProtection(GetSheetFromSheetID(call.args.takeInt()), newPassword, oldPassword,
                             spinCount);
  return none();
}

// --- conditional formats, tables, images and charts---------------------------------------------

const nlohmann::json& takeJson(Call& call, const char* wrongType) {
  // `wrongType` is the full error text, so each operation keeps its own message. The reference
  // leads to the caller's JSON value, which lives for the whole call; callers may go on taking
  // arguments while they hold it.
  const SheetValue& value = call.args.take();
  if ((value.type != TYPE_JSON && value.type != TYPE_JSONREF) || value.json == nullptr)
    throw std::runtime_error(wrongType);
  return *value.json;
}

SpreadsheetResult setConditionalFormatting(Call& call) {
  const nlohmann::json& options =
      takeJson(call, "Excel_SetConditionalFormatting with wrong datatype, should be JSON");
  SetConditionalFormatting(call.args.takeInt(), options);
  return none();
}

SpreadsheetResult defineTable(Call& call) {
  const nlohmann::json& options = takeJson(call, "Excel_DefineTable with wrong datatype, should be JSON");
  const int32_t sheetID = call.args.takeInt();
  // The workbook's slot is taken from the SheetID's upper half, so no separate Excel_ID is needed.
  // The position from the lower half is checked against the sheet list before it is used as an
  // index. The protection check comes before DefineTable, so a protected sheet stops the call with
  // nothing defined.
  ExcelWorkbook* workbook = workbookOfID(sheetID);
  if (workbook == nullptr) throw std::runtime_error("Invalid SheetID or workbook is not active.");
  const int32_t position = positionOfHandle(sheetID);
  if (static_cast<std::size_t>(position) >= workbook->sheets.size())
    throw std::runtime_error("Invalid SheetID");
  verifySheetNotProtected(workbook->sheets[static_cast<std::size_t>(position)]);
  DefineTable(*workbook, position, options);
  return none();
}

SpreadsheetResult addImage(Call& call) {
  const SheetValue& value = call.args.take();
  // The views for path, file name and data point into the caller's value and are not copied, so
  // the source is good only during this call. An argument of another type leaves the source at its
  // defaults and is passed on like that.
  ImageSource source;
  if (value.type == TYPE_STRING) {
    source.kind = ImageSource::Path;
    source.path = value.text;
  } else if (value.type == TYPE_CONTAINER) {
    source.kind = ImageSource::Container;
    source.fileName = value.containerName;
    source.data = value.containerData;
    source.packedSize = value.containerSize;
  }
  return intResult(Excel_AddImage(call.args.takeInt(), source));
}

// SheetID, ImageID, row, column, width, height, then optionally offsetX, offsetY,
// scaleX and scaleY.
SpreadsheetResult placeImage(Call& call) {
  const ExcelOperation& operation = excelOperation(ExcelRTFunctions::excel_placeimage);
  // The count is tested before the first take, because the defaults below rely on it: with too few
  // arguments the fixed takes would read the wrong positions. Too few and too many have different
  // error texts.
  if (call.count < operation.min_args)
    throw std::runtime_error("Excel_PlaceImage - Wrong number of parameters: " + std::to_string(call.count));
  if (call.count > operation.max_args) throw wrongArgumentCount(operation, call.count);
  // Takes the optional arguments from the last to the first, each only if the count reaches it.
  // With 8 arguments both scales stay 1.0, offsetY and offsetX are taken, and the height is on top
  // for the fixed part. Changing the order of these lines would shift every value.
  const double scaleY = call.count >= 10 ? call.args.takeDouble() : 1.0;
  const double scaleX = call.count >= 9 ? call.args.takeDouble() : 1.0;
  const double offsetY = call.count >= 8 ? call.args.takeDouble() : 0.0;
  const double offsetX = call.count >= 7 ? call.args.takeDouble() : 0.0;
  const double height = call.args.takeDouble();
  const double width = call.args.takeDouble();
  const int32_t column = call.args.takeInt();
  const int32_t row = call.args.takeInt();
  const int32_t imageID = call.args.takeInt();
  const int32_t sheetID = call.args.takeInt();
  Excel_PlaceImage(sheetID, imageID, row, column, width, height, offsetX, offsetY, scaleX, scaleY);
  return none();
}

// excel_placechart: SheetID, then the chart options.
SpreadsheetResult placeChart(Call& call) {
  const nlohmann::json& options = takeJson(call, "Excel_PlaceChart with wrong datatype, should be JSON");
  const int32_t sheetID = call.args.takeInt();
  // Same path as for tables: workbook by the SheetID's upper half, position by its lower half,
  // bounds, then protection, each with the chart's own error text. The chart is built only after
  // all of these have passed.
  ExcelWorkbook* workbook = workbookOfID(sheetID);
  if (workbook == nullptr)
    throw std::runtime_error("PlaceChart: Invalid SheetID or workbook is not active.");
  const int32_t position = positionOfHandle(sheetID);
  if (static_cast<std::size_t>(position) >= workbook->sheets.size())
    throw std::runtime_error("PlaceChart:Invalid SheetID");
  verifySheetNotProtected(workbook->sheets[static_cast<std::size_t>(position)]);
  DefineChart(*workbook, position, options);
  return none();
}

// --- row and column editing -------------------------------------------------------------

// excel_insertrows / excel_insertcolumns: the optional flag and count come first.
template <void (*Insert)(int32_t, int32_t, int32_t, bool)>
SpreadsheetResult insertLines(Call& call) {
  // The flag can only be given together with a count. Without either, one line is inserted with
  // the flag false. `Insert` is a template argument, so each use gives a plain function that fits
  // the operation table.
  const bool flag = call.count >= 4 ? call.args.takeInt() != 0 : false;
  const int32_t count = call.count >= 3 ? call.args.takeInt() : 1;
  const int32_t at = call.args.takeInt();
  Insert(call.args.takeInt(), at, count, flag);
  return none();
}

template <void (*Delete)(int32_t, int32_t, int32_t)>
SpreadsheetResult deleteLines(Call& call) {
  // Both bounds are passed on as given; an empty or reversed range is not examined here.
  const int32_t last = call.args.takeInt();
  const int32_t first = call.args.takeInt();
  Delete(call.args.takeInt(), first, last);
  return none();
}

template <bool Left>
SpreadsheetResult shiftColumns(Call& call) {
  // The direction is fixed by the template argument, so left and right share this one argument
  // order: SheetID, column, number of columns, first row, last row.
  const int32_t toRow = call.args.takeInt();
  const int32_t fromRow = call.args.takeInt();
  const int32_t columns = call.args.takeInt();
  const int32_t column = call.args.takeInt();
  Excel_ShiftLeftRight(call.args.takeInt(), column, columns, fromRow, toRow, Left);
  return none();
}

// --- the table -------------------------------------------------------------------------

// An operation whose work is not part of this library yet: raises "Instruction not
// available: " + its word.
SpreadsheetResult notAvailable(Call&) { return none(); }

using E = ExcelRTFunctions;
// The table is indexed by the enum's number, and the enum does not convert by itself.
constexpr std::size_t at(E operation) { return static_cast<std::size_t>(operation); }

// One entry more than the last number, since the numbers start at 0 and the last one is included.
// The table is filled first, so a number without a line below still has a valid function pointer.
// The lines may stand in any order, but a new operation needs one here or it stays unavailable.
constexpr std::array<Operation, kLastExcelFunction + 1> makeTable() {
  std::array<Operation, kLastExcelFunction + 1> table{};
  table.fill(notAvailable);
  table[at(E::excel_create)] = createWorkbook;
  table[at(E::excel_setmetadata)] = setMetaData;
  table[at(E::excel_close)] = closeWorkbook;
  table[at(E::excel_saveasworkbook)] = saveAsWorkbook;
  table[at(E::excel_add_worksheet)] = addWorksheet;
  table[at(E::excel_setcolumnwidth)] = setColumnWidths;
  table[at(E::excel_setcell)] = setCell;
  table[at(E::excel_setcolumns)] = setCellsInRow;
  table[at(E::excel_setcellformula)] = setCellFormula;
  table[at(E::excel_setrows)] = setCellsInColumn;
  table[at(E::excel_setstyleoptions)] = setStyleOptions;
  table[at(E::excel_cleanunusedstyles)] = cleanUnusedStyles;
  table[at(E::excel_setrowheights)] = setRowHeights;
  table[at(E::excel_addstyle)] = addStyle;
  table[at(E::excel_getstyleoptions)] = getStyleOptions;
  table[at(E::excel_liststyles)] = listStyles;
  table[at(E::excel_getrowcount)] = getRowCount;
  table[at(E::excel_getcolcount)] = getColumnCount;
  table[at(E::excel_getcell)] = getCell;
  table[at(E::excel_getrows)] = getRows;
  table[at(E::excel_getcolumns)] = getColumns;
  table[at(E::excel_getsheetid)] = getSheetID;
  table[at(E::excel_countsheets)] = countSheets;
  table[at(E::excel_getsheetname)] = getSheetName;
  table[at(E::excel_sheetaddress)] = sheetAddress;
  table[at(E::excel_mergecells)] = mergeCells;
  table[at(E::excel_getcellstyle)] = getCellStyle;
  table[at(E::excel_insertrows)] = insertLines<InsertRows>;
  table[at(E::excel_insertcolumns)] = insertLines<InsertColumns>;
  table[at(E::excel_deleterows)] = deleteLines<DeleteRows>;
  table[at(E::excel_deletecolumns)] = deleteLines<DeleteColumns>;
  table[at(E::excel_shiftright)] = shiftColumns<false>;
  table[at(E::excel_shiftleft)] = shiftColumns<true>;
  table[at(E::excel_getcellformula)] = getCellFormula;
  table[at(E::excel_setgridlines)] = setGridLines;
  table[at(E::excel_counttables)] = countTables;
  table[at(E::excel_sheetprotection)] = protectSheet;
  table[at(E::excel_open)] = openWorkbook;
  table[at(E::excel_setconditionalformatting)] = setConditionalFormatting;
  table[at(E::excel_definetable)] = defineTable;
  table[at(E::excel_addimage)] = addImage;
  table[at(E::excel_placeimage)] = placeImage;
  table[at(E::excel_placechart)] = placeChart;
  return table;
}

// The work of each operation, indexed by its number.
constexpr std::array<Operation, kLastExcelFunction + 1> kOperations = makeTable();

// Most arguments an operation that selects its form by the count is given; the
// operation refuses the counts that name no form below that.
constexpr int32_t kMaxFormArguments = 16;

// The counts the dispatcher lets through to the operation.
bool countAccepted(const ExcelOperation& operation, int32_t count) {
  // Operations of the Count kind are held to their own limits. The others choose a form by the
  // count or have a fixed number of values, so only a rough limit applies: a count of 7 for the
  // column widths gets through here and is refused by setColumnWidths with its own text.
  if (operation.values == ExcelValues::Count)
    return count >= operation.min_args && count <= operation.max_args;
  return count >= 0 && count <= kMaxFormArguments;
}

// Both public entry points use the number as an index into the operation arrays, so this has to
// run before either array is touched.
void checkOperation(int32_t operation) {
  if (operation < 0 || operation > kLastExcelFunction)
    throw std::runtime_error("Unknown Excel function encountered in ExecuteEXCELfunction.");
}

// Being marked as not returning, it lets the conversions below end a branch with an error without
// a dummy return value or a break after it.
[[noreturn]] void throwConversion(const std::string& text) { throw std::runtime_error(text); }

}  // namespace

// These are defaulted here, where nlohmann/json.hpp is included, because destroying or moving the
// owned JSON value needs its complete type. Code that only sees the forward declaration could not
// generate them.
SpreadsheetResult::SpreadsheetResult() = default;
SpreadsheetResult::SpreadsheetResult(SpreadsheetResult&&) noexcept = default;
SpreadsheetResult& SpreadsheetResult::operator=(SpreadsheetResult&&) noexcept = default;
SpreadsheetResult::~SpreadsheetResult() = default;

// Tells how many values belong to a call, which is not always the script's count. Opening a
// workbook takes 2 whatever the count says; an array form with count 2 takes 3; otherwise it is
// the count, with negative ones taken as 0. The executor checks against the same function, so a
// caller that collects this many values matches it.
int32_t SpreadsheetValuesTaken(int32_t operation, int32_t count) {
  checkOperation(operation);
  switch (kExcelOperations[static_cast<std::size_t>(operation)].values) {
    case ExcelValues::PathAndMode: return 2;
    case ExcelValues::ArrayForm:
      if (count == 2) return 3;
      break;
    case ExcelValues::Count:
    case ExcelValues::Forms: break;
  }
  return count < 0 ? 0 : count;
}

// The checks run from the general to the particular: known number, available work, accepted count,
// matching number of values. The operation starts only when all have passed, so none of these
// errors leaves a change behind. Errors of the operation itself go through to the caller as
// exceptions.
SpreadsheetResult ExecuteSpreadsheetOperation(std::vector<ArchiveObject>* archives, int32_t operation,
                                              int32_t count, std::span<const SheetValue> values,
                                              std::string_view dateFormat) {
  checkOperation(operation);
  const Operation run = kOperations[static_cast<std::size_t>(operation)];
  const ExcelOperation& row = kExcelOperations[static_cast<std::size_t>(operation)];
  const std::string_view word = row.word;
  // Compares function pointers: the filler entry serves as a mark and is not run, the error is
  // raised here. The test stands before the count check, so an unavailable operation reports that
  // and not its argument count.
  if (run == notAvailable)
    throw std::runtime_error("Instruction not available: " + std::string(word));
  if (!countAccepted(row, count)) throw wrongArgumentCount(row, count);
  // The operations rely on this when they take by count: once the sizes agree, a missing optional
  // argument cannot make them read a neighbour's value.
  if (values.size() != static_cast<std::size_t>(SpreadsheetValuesTaken(operation, count)))
    throw std::runtime_error("Spreadsheet operation " + std::string(word) +
                             ": the argument values do not match the count");
  Call call{archives, count, Arguments(values), dateFormat};
  return run(call);
}

// --- conversions -----------------------------------------------------------------------

int32_t getIntValue(const SheetValue& value) {
  switch (value.type) {
    case TYPE_INT: return value.integer;
    case TYPE_BOOL: return value.integer != 0 ? 1 : 0;
    case TYPE_LONG:
      // The limits are compared in 64 bits before the cast, so 2147483648 is an error and does not
      // wrap round to a negative number.
      if (value.wide < INT32_MIN || value.wide > INT32_MAX)
        throwConversion("Long value out of range for conversion to int: " +
                        std::to_string(value.wide));
      return static_cast<int32_t>(value.wide);
    case TYPE_STRING: {
      const std::string text(value.text);
      std::size_t used = 0;
      int32_t result = 0;
      try {
        result = std::stoi(text, &used, 10);
      } catch (const std::out_of_range&) {
        throwConversion("String value out of range for conversion to int: " + text);
      } catch (const std::invalid_argument&) {
        throwConversion("Invalid string value for conversion to int: " + text);
      }
      // std::stoi stops at the first character that does not belong to the number, so the whole
      // text must have been used: "42" is accepted, "42x", "4.2" and "42 " are refused. Blanks in
      // front are skipped by std::stoi and count as used.
      if (used != text.size()) throwConversion("Invalid string value for conversion to int: " + text);
      return result;
    }
    case TYPE_DOUBLE: {
      // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
      // The range is tested after rounding, so 2147483647.4 still fits and 2147483647.5 does not.
      // Written as a negated condition, the test also catches NaN, for which every comparison is
      // false.
      const double rounded = std::round(value.number);
      if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        // "%f" prints all digits before the point; the largest double needs 309 of them, plus
        // sign, point and six decimals, which fits.
        char printed[512];
        std::snprintf(printed, sizeof printed, "%f", value.number);
        throwConversion("Float value out of range for conversion to int: " + std::string(printed));
      }
      return static_cast<int32_t>(rounded);
    }
    default: throwConversion("Unsupported type for conversion to int.");
  }
}

int64_t getLongValue(const SheetValue& value) {
  switch (value.type) {
    case TYPE_INT: return value.integer;
    case TYPE_BOOL: return value.integer != 0 ? 1 : 0;
    case TYPE_LONG: return value.wide;
    case TYPE_STRING: {
      const std::string text(value.text);
      std::size_t used = 0;
      int64_t result = 0;
      try {
        // Same rules as for int, in 64 bits: base 10, blanks in front allowed, and the text must
        // be used up to its end.
        result = std::stoll(text, &used, 10);
      } catch (const std::out_of_range&) {
        throwConversion("String value out of range for conversion to long: " + text);
      } catch (const std::invalid_argument&) {
        throwConversion("Invalid string value for conversion to long: " + text);
      }
      if (used != text.size())
        throwConversion("Invalid string value for conversion to long: " + text);
      return result;
    }
    case TYPE_DOUBLE: {
      // Rounds as getIntValue does. The lower limit is included, because -2^63 is exact as a
      // double and is a valid long; the negated form refuses NaN here too.
      const double rounded = std::round(value.number);
      // 2^63 is the first double outside the range.
      if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        char printed[512];
        std::snprintf(printed, sizeof printed, "%f", value.number);
        throwConversion("Float value out of range for conversion to long: " + std::string(printed));
      }
      return static_cast<int64_t>(rounded);
    }
    default: throwConversion("Unsupported type for conversion to long.");
  }
}

double getDoubleValue(const SheetValue& value) {
  switch (value.type) {
    case TYPE_INT: return value.integer;
    case TYPE_BOOL: return value.integer != 0 ? 1.0 : 0.0;
    // Whole numbers up to 2^53 stay exact; beyond that the nearest double is used, so
    // 9007199254740993 becomes 9007199254740992.
    case TYPE_LONG: return static_cast<double>(value.wide);
    case TYPE_DOUBLE: return value.number;
    case TYPE_STRING: {
      const std::string text(value.text);
      try {
        // std::stod reads the number at the start of the text, so "2.5 cm" gives 2.5; only a text
        // that does not begin with a number is invalid. The decimal sign follows the C locale in
        // force.
        return std::stod(text);
      } catch (const std::out_of_range&) {
        throwConversion("String value out of range for conversion to double: " + text);
      } catch (const std::invalid_argument&) {
        throwConversion("Invalid string value for conversion to double: " + text);
      }
    }
    default: throwConversion("Unsupported type for conversion to double.");
  }
}

// A date uses the script's format alone, a time a fixed one, and any other type counts as a
// timestamp: with "%d.%m.%Y" the format becomes "%d.%m.%Y %H:%M:%S". If utc_text gives no text,
// the result is empty and no error is raised.
std::string ConvertDateTimeToString(int64_t seconds, int32_t type, std::string_view dateFormat) {
  std::string format;
  if (type == TYPE_DATE)
    format = std::string(dateFormat);
  else if (type == TYPE_TIME)
    format = "%H:%M:%S";
  else
    format = std::string(dateFormat) + " %H:%M:%S";
  return utc_text(seconds, format).value_or(std::string());
}

}  // namespace zyl
