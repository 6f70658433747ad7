// Loads workbooks of 100,000 and 1,000,000 cells (rows of ten columns: a number, five
// texts that are all distinct, a number, a formula with its cached result, a date and a
// number), written by python3 xlsxwriter in the set-up. A ZYL script opens each with
// excel_open through the plug-in (zylhost), beside python3 openpyxl's read-only load of
// the same file (every cell visited). Every side is a process of its own; its CPU time
// (the fastest of three runs) and peak memory are the kernel's account, start-up
// included; "start-up and install" is the plug-in's process with an empty call. At the
// end the largest file is loaded once more in this process by the C++ reader, as
// excel_open does, for the reader's own time and peak.
// Usage: bench_xlsx_load [folder]   (default: a new folder below /tmp)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/process_runs.h"
#include "bench/python_peer.h"
#include "library/zip_archives.h"
#include "workbook/workbook_registry.h"
#include "workbook/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
using bench::ProcessRun;

constexpr int kRounds = 3;

constexpr const char* kWriter = R"PY(
import sys, datetime, xlsxwriter
rows = int(sys.argv[2])
book = xlsxwriter.Workbook(sys.argv[1])
sheet = book.add_worksheet('Data')
date = book.add_format({'num_format': 'dd.mm.yyyy'})
day = datetime.datetime(2024, 1, 1)
for r in range(rows):
    sheet.write_number(r, 0, r)
    for c in range(1, 6):
        sheet.write_string(r, c, 'name %d %d' % (r, c))
    sheet.write_number(r, 6, r * 0.25)
    sheet.write_formula(r, 7, '=A%d*2' % (r + 1), None, r * 2)
    sheet.write_datetime(r, 8, day, date)
    sheet.write_number(r, 9, r + 9)
book.close()
)PY";

constexpr const char* kReader = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
cells = 0
for row in book.worksheets[0].iter_rows(values_only=True):
    cells += len(row)
print(cells)
)PY";

constexpr const char* kScript = R"ZYL(package xlsxload;

function open_cells(string path)
  int b = excel_open(path, "r");
  int s = excel_getsheetid(b, 1);
  int rows = excel_getrowcount(s);
  int cells = rows * excel_getcolcount(s);
  string last = excel_getcell(s, rows, 6);
  excel_close(b);
  return cells + " " + last;
end

function idle()
  return 0;
end
)ZYL";

uint64_t partBytes(const std::string& file, const char* name) {
  zyl::ArchiveList archives;
  zyl::open_zip(archives, file, zyl::ZipOpenMode::ReadOnly);
  const int64_t index = archives[0].zip->locate(name);
  // Counted piece by piece, so that the count does not raise the peak of the load below.
  uint64_t size = 0;
  if (index >= 0) {
    auto next = archives[0].zip->read_entry_pieces(index, uint64_t{1} << 40);
    for (std::string piece; next(piece); piece.clear()) size += piece.size();
  }
  zyl::close_all_archives(archives);
  return size;
}

void printRun(const char* name, const ProcessRun& run) {
  if (run.ran)
    std::printf("  %-34s %8.3f %9.1f\n", name, run.cpu, run.peakMb);
  else
    std::printf("  %-34s failed\n", name);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() /
                                         ("zyl-bench-xlsx-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string python = bench::pythonWith("xlsxwriter");
  if (python.empty()) {
    std::fprintf(stderr, "bench_xlsx_load: python3 with xlsxwriter is missing\n");
    return 1;
  }
  const bench::PluginPackage package(folder, "xlsxload", kScript);
  if (!package.compiled()) {
    std::fprintf(stderr, "bench_xlsx_load: the ZYL script does not compile\n");
    return 1;
  }
  std::ofstream(folder / "write.py") << kWriter;
  const std::string openpyxl = bench::pythonWith("openpyxl");
  if (!openpyxl.empty()) std::ofstream(folder / "read.py") << kReader;

  const ProcessRun idle = bench::bestOf(kRounds, [&] { return package.call("idle", {}); });
  int failures = 0;
  std::string largest;
  for (const int rows : {10000, 100000}) {
    const std::string file = (folder / ("cells" + std::to_string(rows) + ".xlsx")).string();
    if (!fs::exists(file) &&
        !bench::runProcess({python, (folder / "write.py").string(), file, std::to_string(rows)}).ran) {
      std::fprintf(stderr, "bench_xlsx_load: xlsxwriter could not write %s\n", file.c_str());
      return 1;
    }
    largest = file;
    const double cellData = static_cast<double>(partBytes(file, "xl/worksheets/sheet1.xml") +
                                                partBytes(file, "xl/sharedStrings.xml")) / 1e6;
    std::printf("\nxlsx load, %d cells (%d distinct texts), file %.1f MB, cell data (sheet + shared "
                "strings) %.1f MB\n",
                rows * 10, rows * 5, static_cast<double>(fs::file_size(file)) / 1e6, cellData);
    std::printf("  %-34s %8s %9s\n", "", "CPU s", "peak MB");
    const std::string expected = std::to_string(rows * 10) + " name " + std::to_string(rows - 1) + " 5";
    const ProcessRun zyl = bench::bestOf(kRounds, [&] {
      ProcessRun run = package.call("open_cells", {file});
      if (run.output.find(expected) == std::string::npos) run.ran = false;
      return run;
    });
    printRun("excel_open through the plug-in", zyl);
    printRun("  (start-up and install alone)", idle);
    failures += zyl.ran ? 0 : 1;
    if (zyl.ran && cellData > 0)
      std::printf("  %-34s %18.2f\n", "  peak over start-up / cell data", (zyl.peakMb - idle.peakMb) / cellData);
    if (!openpyxl.empty()) {
      const ProcessRun peer = bench::bestOf(kRounds, [&] {
        ProcessRun run = bench::runProcess({openpyxl, (folder / "read.py").string(), file});
        if (run.output.find(std::to_string(rows * 10)) == std::string::npos) run.ran = false;
        return run;
      });
      printRun("openpyxl read-only (every cell)", peer);
      if (zyl.ran && peer.ran && peer.cpu > 0)
        std::printf("  ZYL / openpyxl: CPU %.2f, peak memory %.2f\n", zyl.cpu / peer.cpu,
                    zyl.peakMb / peer.peakMb);
    } else {
      std::printf("  %-34s not measured (python3 with openpyxl is missing)\n",
                  "openpyxl read-only (every cell)");
    }
  }

  // The C++ reader in this process, on the largest file.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const int32_t id = zyl::Excel_OpenWorkbook(nullptr, largest, "r");
  zyl::ArchiveList archives;
  zyl::workbookVector[static_cast<size_t>(zyl::slotOfHandle(id))].zipPrefix =
      zyl::open_zip(archives, largest, zyl::ZipOpenMode::ReadOnly);
  zyl::Excel_LoadWorkbook(archives, id);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  zyl::close_all_archives(archives);
  std::printf("\n  C++ reader alone (largest file):   %.3f s, peak memory %.1f MB (%.1f MB before)\n",
              seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<double>(before.ru_maxrss) / 1024.0);
  if (argc <= 1) fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
