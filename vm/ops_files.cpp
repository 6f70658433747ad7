// The open-file table and the file and folder instructions.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/text.h"
#include "core/file_info_types.h"
#include "library/file_operations.h"
#include "library/open_files.h"
#include "library/zip_archives.h"
#include "packages/package_state.h"
#include "vm/handlers_files.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using H = FileHandlers;
using ::FileInfoTypes;

namespace {

// The archives of the running package; null when no package runs.
zyl::ArchiveList* running_archives(ZYL_Runtime& rt) {
  return rt.package != nullptr ? &rt.package->archives.get() : nullptr;
}

// The text of stack cell i: the cell's own text when it is a text cell, otherwise its
// text form in `scratch`. Spares a copy of long texts (WRITE).
const std::string& text_at(ZYL_Runtime& rt, int i, std::string& scratch) {
  const vstack& cell = rt.stack[static_cast<size_t>(i)];
  if (cell.type == TYPE_STRING) return cell.text;
  scratch = rt.getstringfromstack(i);
  return scratch;
}

// A FileMaker calculation evaluated in the calling environment, as UTF-8.
std::string evaluate_in_host(const ZYL_Runtime& rt, const std::string& calculation) {
  if (rt.loop.env == nullptr)
    throw std::runtime_error("No FileMaker environment to evaluate: " + calculation);
  fmx::Text expression;
  expression.assign_with_length(calculation.data(), calculation.size());
  fmx::Data result;
  rt.loop.env->Evaluate(expression, result);
  return result.get_as_text().utf8();
}

// Leaves a timestamp holding `seconds` in the slot of the deepest of n arguments.
void set_result_timestamp(ZYL_Runtime& rt, int n, int64_t seconds) {
  vstack& slot = rt.result_slot(n);
  slot.type = TYPE_TIMESTAMP;
  slot.lval = seconds;
}

// Leaves a bool with an empty text in the slot of the deepest of n arguments.
void set_result_flag(ZYL_Runtime& rt, int n, bool value) {
  rt.set_result_bool(n, value);
  rt.top().text.clear();
}

void move_or_copy(ZYL_Runtime& rt, bool move) {
  rt.__stackcheck(2, rt.pc);
  const std::string destination = rt.getstringfromstack(rt.sp);
  const std::string source = rt.getstringfromstack(rt.sp - 1);
  rt.set_result_text(2, zyl::file_move_or_copy(source, destination, move, running_archives(rt)));
}

}  // namespace

// path, mode -> handle.
void H::op_OPEN_FILE(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const std::string mode = rt.getstringfromstack(rt.sp);
  const std::string path = rt.getstringfromstack(rt.sp - 1);
  rt.set_result_int(2, filetable.open_file(path, mode, running_archives(rt)));
}

// handle -> text. Without an operand word the whole file; with one, 0 reads one line
// and any other value the whole file.
void H::op_READ(R& rt, int operand_count) {
  rt.__stackcheck(1, rt.pc);
  const zyl::ReadAmount amount = (operand_count >= 1 && rt.operand(1) == 0)
                                     ? zyl::ReadAmount::Line
                                     : zyl::ReadAmount::WholeFile;
  const int64_t handle = rt.getlongfromstack(rt.sp);
  rt.set_result_text(1, filetable.read_file(handle, amount));
}

// handle, text -> bool: false when the write failed, true after it succeeded.
void H::op_WRITE(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const int64_t handle = rt.getlongfromstack(rt.sp - 1);
  std::string scratch;
  const std::string& text = text_at(rt, rt.sp, scratch);
  vstack& result = rt.stack[static_cast<size_t>(rt.sp - 1)];
  result.setType(TYPE_BOOL);
  result.ival = 0;
  filetable.write_file(handle, text);
  rt.pop(1);
  rt.top().ival = 1;
}

// handle -> nothing.
void H::op_CLOSE_FILE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const int64_t handle = rt.getlongfromstack(rt.sp);
  rt.pop(1);
  filetable.close_file(handle);
}

void H::op_FILEMOVE(R& rt, int) { move_or_copy(rt, true); }
void H::op_FILECOPY(R& rt, int) { move_or_copy(rt, false); }

void H::op_CREDIRS(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::create_directory(rt.getstringfromstack(rt.sp), running_archives(rt)));
}

void H::op_DELETEFILE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::delete_file(rt.getstringfromstack(rt.sp), running_archives(rt)));
}

void H::op_DELETEDIR(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, zyl::deleteDirectory(rt.getstringfromstack(rt.sp)));
}

// FILEINFO code, count. The codes that read arguments take `count` cells (at least
// one) and leave the result in the deepest; the others push their answer. Unknown
// codes leave the stack as it is.
void H::op_FILEINFO(R& rt, int operand_count) {
  if (operand_count < 1) return;
  const auto code = static_cast<FileInfoTypes>(rt.operand(1));
  const int count = operand_count >= 2 ? rt.operand(2) : 0;
  const int n = count < 1 ? 1 : count;
  const int first = rt.sp - n + 1;  // the first argument, for the codes that read one
  switch (code) {
    case FileInfoTypes::FileSizeOfPath:
      rt.__stackcheck(n, rt.pc);
      rt.set_result_long(n, zyl::file_size_of_path(rt.getstringfromstack(first)));
      return;
    case FileInfoTypes::FileSizeOfHandle:
      rt.__stackcheck(n, rt.pc);
      rt.set_result_long(n, zyl::file_size_of_handle(filetable, rt.getlongfromstack(first)));
      return;
    case FileInfoTypes::ModifiedTimeOfPath:
    case FileInfoTypes::ModifiedDateOfPath:
      rt.__stackcheck(n, rt.pc);
      set_result_timestamp(rt, n, zyl::getModifiedTimeAdjusted(rt.getstringfromstack(first)));
      return;
    case FileInfoTypes::ModifiedTimeOfHandle:
    case FileInfoTypes::ModifiedDateOfHandle:
      rt.__stackcheck(n, rt.pc);
      set_result_timestamp(rt, n, zyl::modified_time_of_handle(filetable, rt.getlongfromstack(first)));
      return;
    case FileInfoTypes::TemporaryDirectory:
    case FileInfoTypes::DesktopDirectory:
    case FileInfoTypes::DocumentsDirectory:
    case FileInfoTypes::HomeDirectory:
    case FileInfoTypes::ApplicationSupportDirectory:
      rt.push_text(zyl::standard_directory(
          code, isServer, [&rt](const std::string& calculation) { return evaluate_in_host(rt, calculation); }));
      return;
    case FileInfoTypes::FileExists:
      rt.__stackcheck(n, rt.pc);
      set_result_flag(rt, n, zyl::file_exists(rt.getstringfromstack(first), running_archives(rt)));
      return;
    case FileInfoTypes::DirectoryExists:
      rt.__stackcheck(n, rt.pc);
      set_result_flag(rt, n, zyl::directory_exists(rt.getstringfromstack(first), running_archives(rt)));
      return;
    case FileInfoTypes::ListFiles: {
      rt.__stackcheck(n, rt.pc);
      const int option = n >= 2 ? rt.getintfromstack(rt.sp) : 0;
      rt.set_result_text(n, zyl::list_files(rt.getstringfromstack(first), option, running_archives(rt)));
      return;
    }
    case FileInfoTypes::IsMac:
    case FileInfoTypes::IsWindows:
    case FileInfoTypes::IsLinux:
      rt.push_bool(zyl::platform_flag(code));
      return;
    case FileInfoTypes::IsServer:
      rt.push_bool(isServer);
      return;
    case FileInfoTypes::AppVersion:
      rt.push_text(appVersion);
      return;
    case FileInfoTypes::PluginVersion:
      rt.push_text(zyl::kPluginVersion);
      return;
  }
}
