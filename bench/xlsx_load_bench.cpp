// Loads a workbook of 1,000,000 cells (100,000 rows of 10 columns: numbers, shared
// texts, formulas with cached results, dates) as excel_open reads it, and prints the
// time and the process's peak memory beside python3 openpyxl's read-only load of the
// same file (every cell visited). The file is written by xlsxwriter in the set-up.
// Usage: bench_xlsx_load [folder]   (default: a new folder below /tmp)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "python_peer.h"
#include "library/zip_archives.h"
#include "workbook/package_reader.h"
#include "workbook/workbook_registry.h"

namespace {

using bench::capture;
using bench::pythonWith;

constexpr const char* kWriter = R"PY(
import sys, datetime, xlsxwriter
book = xlsxwriter.Workbook(sys.argv[1])
sheet = book.add_worksheet('Data')
date = book.add_format({'num_format': 'dd.mm.yyyy'})
day = datetime.datetime(2024, 1, 1)
for r in range(100000):
    sheet.write_number(r, 0, r)
    sheet.write_string(r, 1, 'name %d' % (r % 5000))
    sheet.write_number(r, 2, r * 0.25)
    sheet.write_formula(r, 3, '=A%d*2' % (r + 1), None, r * 2)
    sheet.write_datetime(r, 4, day, date)
    for c in range(5, 10):
        sheet.write_number(r, c, r + c)
book.close()
)PY";

constexpr const char* kReader = R"PY(
import sys, time, resource, openpyxl
start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
cells = 0
for row in book.worksheets[0].iter_rows(values_only=True):
    cells += len(row)
elapsed = time.perf_counter() - start
print('%d %.3f %d' % (cells, elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)PY";

uint64_t partBytes(const std::string& file, const char* name) {
  zyl::ArchiveList archives;
  const std::string prefix = zyl::open_zip(archives, file, zyl::ZipOpenMode::ReadOnly);
  const int64_t index = archives[0].zip->locate(name);
  // Counted piece by piece, so that the count does not raise the peak the load reports.
  uint64_t size = 0;
  if (index >= 0) {
    auto next = archives[0].zip->read_entry_pieces(index, uint64_t{1} << 40);
    for (std::string piece; next(piece); piece.clear()) size += piece.size();
  }
  zyl::close_all_archives(archives);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() /
                                         ("zyl-bench-xlsx-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "million.xlsx").string();
  const std::string python = pythonWith("xlsxwriter");
  if (python.empty()) {
    std::cerr << "bench_xlsx_load: python3 with xlsxwriter is missing\n";
    return 1;
  }
  if (!fs::exists(file)) {
    std::ofstream(folder / "write.py") << kWriter;
    if (std::system((python + " '" + (folder / "write.py").string() + "' '" + file + "'").c_str()) != 0)
      return 1;
  }
  const uint64_t cellData = partBytes(file, "xl/worksheets/sheet1.xml") +
                            partBytes(file, "xl/sharedStrings.xml");

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const int32_t id = zyl::Excel_OpenWorkbook(nullptr, file, "r");
  zyl::ArchiveList archives;
  zyl::workbookVector[static_cast<size_t>(zyl::slotOfHandle(id))].zipPrefix =
      zyl::open_zip(archives, file, zyl::ZipOpenMode::ReadOnly);
  zyl::Excel_LoadWorkbook(archives, id);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  size_t cells = 0;
  for (const auto& row : zyl::workbookVector[static_cast<size_t>(zyl::slotOfHandle(id))].sheets[0].cells)
    cells += row.size();
  zyl::close_all_archives(archives);

  std::printf("xlsx load, %zu cells, file %.1f MB, cell data (sheet + shared strings) %.1f MB\n",
              cells, static_cast<double>(fs::file_size(file)) / 1e6, static_cast<double>(cellData) / 1e6);
  std::printf("  excel_open reader:  %.3f s, peak memory %.1f MB (%.1f MB before the load)\n",
              seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<double>(before.ru_maxrss) / 1024.0);
  const std::string openpyxl = pythonWith("openpyxl");
  if (openpyxl.empty()) {
    std::printf("  openpyxl read-only: not measured (python3 with openpyxl is missing)\n");
    return 0;
  }
  std::ofstream(folder / "read.py") << kReader;
  unsigned long long read = 0, peak = 0;
  double elapsed = 0;
  const std::string line = capture(openpyxl + " '" + (folder / "read.py").string() + "' '" + file + "'");
  if (std::sscanf(line.c_str(), "%llu %lf %llu", &read, &elapsed, &peak) == 3)
    std::printf("  openpyxl read-only: %.3f s, peak memory %.1f MB (%llu cells)\n", elapsed,
                static_cast<double>(peak) / 1024.0, read);
  return 0;
}
