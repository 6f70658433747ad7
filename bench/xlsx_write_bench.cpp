// Writes workbooks of 100,000 and 1,000,000 cells (rows of ten columns: five of numbers,
// five of texts that are all distinct) from a ZYL script, one excel_setcell per cell and
// excel_close, run through the plug-in by zylhost. Beside it the same cells written by
// libxlsxwriter (C, default mode; xlsx_write_peer) and python3 xlsxwriter (default
// mode). Every side is a process of its own; its CPU time (the fastest of three runs)
// and peak memory are the kernel's account, start-up included. The line "start-up and
// install" is the plug-in's process with an empty call, for scale.
// Usage: bench_xlsx_write [folder]   (default: a new folder below /tmp)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/process_runs.h"
#include "bench/python_peer.h"

namespace {

namespace fs = std::filesystem;
using bench::ProcessRun;

constexpr int kRounds = 3;

constexpr const char* kScript = R"ZYL(package xlsxwrite;

function write_cells(string path, int rows)
  int b = excel_create(path, "Data");
  int r;
  int c;
  for (r = 0, rows - 1)
    for (c = 0, 4)
      excel_setcell(b, r + 1, c + 1, r * 10 + c + 0.5);
    endfor
    for (c = 5, 9)
      excel_setcell(b, r + 1, c + 1, "text " + r + " " + c);
    endfor
  endfor
  excel_close(b);
  return rows * 10;
end

function idle()
  return 0;
end
)ZYL";

constexpr const char* kPython = R"PY(
import sys, xlsxwriter
rows = int(sys.argv[2])
book = xlsxwriter.Workbook(sys.argv[1])
sheet = book.add_worksheet('Data')
for r in range(rows):
    for c in range(5):
        sheet.write_number(r, c, r * 10 + c + 0.5)
    for c in range(5, 10):
        sheet.write_string(r, c, 'text %d %d' % (r, c))
book.close()
)PY";

double fileMb(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0.0 : static_cast<double>(size) / 1e6;
}

void printRun(const char* name, const ProcessRun& run, const fs::path& file) {
  if (!run.ran) {
    std::printf("  %-34s failed\n", name);
    return;
  }
  std::printf("  %-34s %8.3f %9.1f", name, run.cpu, run.peakMb);
  if (!file.empty()) std::printf(" %9.1f", fileMb(file));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() /
                                         ("zyl-bench-xlsx-write-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const bench::PluginPackage package(folder, "xlsxwrite", kScript);
  if (!package.compiled()) {
    std::fprintf(stderr, "bench_xlsx_write: the ZYL script does not compile\n");
    return 1;
  }
  const std::string python = bench::pythonWith("xlsxwriter");
  if (!python.empty()) std::ofstream(folder / "write.py") << kPython;

  const ProcessRun idle = bench::bestOf(kRounds, [&] { return package.call("idle", {}); });
  int failures = 0;
  for (const int rows : {10000, 100000}) {
    const std::string count = std::to_string(rows);
    std::printf("\nxlsx write, %d cells (half numbers, half distinct texts), one excel_setcell each\n",
                rows * 10);
    std::printf("  %-34s %8s %9s %9s\n", "", "CPU s", "peak MB", "file MB");

    const fs::path zylFile = folder / "zyl.xlsx";
    const ProcessRun zyl = bench::bestOf(kRounds, [&] {
      fs::remove(zylFile);
      ProcessRun run = package.call("write_cells", {zylFile.string(), "num:" + count});
      if (run.output.find(std::to_string(rows * 10)) == std::string::npos) run.ran = false;
      return run;
    });
    printRun("ZYL script through the plug-in", zyl, zylFile);
    printRun("  (start-up and install alone)", idle, {});
    failures += zyl.ran ? 0 : 1;

    ProcessRun peer;
#ifdef ZYL_BENCH_LIBXLSXWRITER
    const fs::path peerFile = folder / "libxlsxwriter.xlsx";
    peer = bench::bestOf(kRounds, [&] {
      return bench::runProcess({ZYL_BENCH_LIBXLSXWRITER, peerFile.string(), count});
    });
    printRun("libxlsxwriter (C, default mode)", peer, peerFile);
#else
    std::printf("  %-34s not measured (libxlsxwriter-dev was missing at the build)\n",
                "libxlsxwriter (C, default mode)");
#endif
    if (!python.empty()) {
      const fs::path pythonFile = folder / "xlsxwriter.xlsx";
      const ProcessRun run = bench::bestOf(kRounds, [&] {
        return bench::runProcess({python, (folder / "write.py").string(), pythonFile.string(), count});
      });
      printRun("python3 xlsxwriter (default mode)", run, pythonFile);
    } else {
      std::printf("  %-34s not measured (python3 with xlsxwriter is missing)\n",
                  "python3 xlsxwriter (default mode)");
    }
    if (zyl.ran && peer.ran && peer.cpu > 0 && peer.peakMb > 0)
      std::printf("  ZYL / libxlsxwriter: CPU %.2f, peak memory %.2f\n", zyl.cpu / peer.cpu,
                  zyl.peakMb / peer.peakMb);
  }
  if (argc <= 1) fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
