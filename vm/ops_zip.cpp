// ZIPFUNCTION: opening and closing the running package's ZIP archives.
#include <stdexcept>
#include <string>

#include "library/zip_archives.h"
#include "packages/package_state.h"
#include "vm/handlers_files.h"
#include "vm/runtime.h"

using H = FileHandlers;

namespace {

zyl::ArchiveList& running_archive_list(ZYL_Runtime& rt) {
  if (rt.package == nullptr) throw std::runtime_error("ZIP archives need a running package");
  return rt.package->archives.get();
}

}  // namespace

// Operand 0: path -> prefix ("ZIP<n>:"). Operand 1: prefix -> nothing, the archive
// written and closed. Other operands do nothing.
void H::op_ZIPFUNCTION(R& rt, int operand_count) {
  if (operand_count < 1) return;
  const int operation = rt.operand(1);
  if (operation != 0 && operation != 1) return;
  rt.__stackcheck(1, rt.pc);
  zyl::ArchiveList& archives = running_archive_list(rt);
  if (operation == 0) {
    rt.set_result_text(1, zyl::open_zip(archives, rt.getstringfromstack(rt.sp)));
    return;
  }
  zyl::close_zip(archives, rt.getstringfromstack(rt.sp));
  rt.pop(1);
}
