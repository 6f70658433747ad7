// Writes a workbook of 1,000,000 cells (100,000 rows of 10 columns: five columns of
// numbers, five of texts that are all distinct) as the language's cell operations and
// excel_close do, and prints the time and the process's peak memory beside python3
// xlsxwriter writing the same cells in its default mode.
// Usage: bench_xlsx_write [folder]   (default: a new folder below /tmp)
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "python_peer.h"
#include "library/zip_archives.h"
#include "workbook/cell_values.h"
#include "workbook/package_writer.h"
#include "workbook/workbook_registry.h"

namespace {

using bench::capture;
using bench::pythonWith;

constexpr int kRows = 100000;
constexpr int kColumns = 10;

constexpr const char* kWriter = R"PY(
import sys, time, resource, xlsxwriter
start = time.perf_counter()
book = xlsxwriter.Workbook(sys.argv[1])
sheet = book.add_worksheet('Data')
for r in range(100000):
    for c in range(5):
        sheet.write_number(r, c, r * 10 + c + 0.5)
    for c in range(5, 10):
        sheet.write_string(r, c, 'text %d %d' % (r, c))
book.close()
elapsed = time.perf_counter() - start
print('%.3f %d' % (elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)PY";

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() /
                                         ("zyl-bench-xlsx-write-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "million.xlsx").string();
  fs::remove(file);

  const auto start = std::chrono::steady_clock::now();
  zyl::ArchiveList archives;
  const int32_t slot = zyl::slotOfHandle(zyl::Excel_CreateWorkbook(nullptr, file, true, "Data"));
  zyl::workbookVector[static_cast<size_t>(slot)].zipPrefix =
      zyl::open_zip(archives, file, zyl::ZipOpenMode::Replace);
  const int32_t sheet = zyl::makeSheetID(slot, 0);
  std::array<std::string, kColumns> texts;
  std::array<zyl::CellInput, kColumns> row;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 5; ++c) row[c] = zyl::CellInput::Double(r * 10 + c + 0.5);
    for (int c = 5; c < kColumns; ++c) {
      texts[c] = "text " + std::to_string(r) + " " + std::to_string(c);
      row[c] = zyl::CellInput::Text(texts[c]);
    }
    zyl::SetCellsInRow(sheet, r + 1, 1, row);
  }
  const double filled =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  zyl::Excel_SaveWorkbook(archives, zyl::makeExcelID(slot));
  zyl::close_zip(archives, zyl::workbookVector[static_cast<size_t>(slot)].zipPrefix);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  zyl::Excel_FreeWorkbook(slot);

  std::printf("xlsx write, %d cells (half numbers, half distinct texts), file %.1f MB\n",
              kRows * kColumns, static_cast<double>(fs::file_size(file)) / 1e6);
  std::printf("  excel cells + close: %.3f s (cells %.3f s), peak memory %.1f MB\n", seconds,
              filled, static_cast<double>(usage.ru_maxrss) / 1024.0);
  const std::string python = pythonWith("xlsxwriter");
  if (python.empty()) {
    std::printf("  xlsxwriter:          not measured (python3 with xlsxwriter is missing)\n");
    return 0;
  }
  std::ofstream(folder / "write.py") << kWriter;
  double elapsed = 0;
  unsigned long long peak = 0;
  const std::string line = capture(python + " '" + (folder / "write.py").string() + "' '" +
                                   (folder / "xlsxwriter.xlsx").string() + "'");
  if (std::sscanf(line.c_str(), "%lf %llu", &elapsed, &peak) == 2)
    std::printf("  xlsxwriter default:  %.3f s, peak memory %.1f MB\n", elapsed,
                static_cast<double>(peak) / 1024.0);
  fs::remove_all(folder);
  return 0;
}
