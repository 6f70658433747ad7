// Number formats, colour scales and merges of a workbook built by ZYL code through the
// plug-in in the host simulator, as other programs see the saved file: the written
// parts themselves, python3's openpyxl, and LibreOffice's CSV export, which shows each
// cell as its format draws it. A file written by openpyxl is read back the other way.
#include "e2e_support.h"
#include "tests/support/other_programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = R"ZYL(package formats;
function build(string path)
  int b;
  b = excel_create(path, "Data");
  excel_addstyle(b, "D", json("{\"NumFormat\": \"yyyy-mm-dd\"}"));
  excel_addstyle(b, "T", json("{\"NumFormat\": \"yyyy-mm-dd hh:mm\"}"));
  excel_addstyle(b, "H", json("{\"NumFormat\": \"h:mm\"}"));
  excel_setcell(b, 1, 1, !2024-01-03!, "D");
  excel_setcell(b, 2, 1, !2024-01-03T10:30:00!, "T");
  excel_setcell(b, 3, 1, !10:30:00!, "H");
  excel_setcell(b, 5, 1, "Title");
  excel_mergecells(b, 5, 1, 1, 7);
  excel_setcell(b, 6, 1, "x");
  excel_setcell(b, 6, 3, "y");
  excel_mergecells(b, 6, 1, 1, 4);
  excel_setcell(b, 7, 1, 2.5);
  excel_mergecells(b, 7, 1, 2, 2);
  excel_setconditionalformatting(b, json("{\"Type\": \"ThreeColorSliding\", \"MinType\": \"percent\", \"MinValue\": 10, \"MediumType\": \"percentile\", \"MediumValue\": 50, \"MaxType\": \"number\", \"MaxValue\": 90, \"TargetRange\": \"C1:C9\"}"));
  excel_close(b);
  return "saved";
end
function cells(string path)
  int b;
  string out;
  b = excel_open(path, "r");
  out = excel_getcell(b, 1, 1) + "|" + excel_getcell(b, 2, 1) + "|" + excel_getcell(b, 3, 1);
  excel_close(b);
  return out;
end
)ZYL";

// What openpyxl sees in the file, as JSON.
const std::string kReader = std::string(test_support::kOpenpyxlChecks) + R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = {"cells": [], "merged": sorted(str(r) for r in ws.merged_cells.ranges), "scales": []}
for ref in ("A1", "A2", "A3", "A5", "A6", "A7"):
    c = ws[ref]
    out["cells"].append([ref, c.number_format, str(c.value), c.is_date])
for cf in ws.conditional_formatting:
    for rule in cf.rules:
        out["scales"].append([[v.type, v.val] for v in rule.colorScale.cfvo])
print(json.dumps(out))
)PY";

const std::string kWriter = R"PY(
import datetime, sys, openpyxl
book = openpyxl.Workbook()
ws = book.active
ws["A1"] = datetime.date(2024, 1, 3)
ws["A1"].number_format = "yyyy-mm-dd"
ws["A2"] = datetime.datetime(2024, 1, 3, 10, 30)
ws["A2"].number_format = "dd/mm/yyyy hh:mm"
ws["A3"] = datetime.time(10, 30)
ws["A3"].number_format = "[h]:mm"
book.save(sys.argv[1])
)PY";

// Every minute of a day written as a time with the format hh:mm, and read back.
const std::string kMinutes = R"ZYL(package minutes;
function day(string path)
  int b = excel_create(path, "Day");
  excel_addstyle(b, "M", json("{\"NumFormat\": \"hh:mm\"}"));
  int i;
  for (i = 0, 1439)
    excel_setcell(b, i + 1, 1, time(i * 60), "M");
  endfor
  excel_close(b);
  return "saved";
end
function unequal(string path)
  int b = excel_open(path, "r");
  int i;
  string out;
  for (i = 0, 1439)
    if (excel_getcell(b, i + 1, 1) != string(time(i * 60))) then
      out = out + " " + excel_getcell(b, i + 1, 1);
    endif
  endfor
  excel_close(b);
  return "read" + out;
end
)ZYL";

class WorkbookFormats : public testing::Test {
 protected:
  std::string part(const fs::path& file, const std::string& name) {
    return test_support::unzip_entry(file, name).output;
  }

  // The lines of LibreOffice's CSV export of the first sheet of `file`, with each cell
  // as its format draws it; none when the conversion fails.
  std::vector<std::string> shownByLibreOffice(const fs::path& file) {
    const fs::path converted = home.path() / "converted";
    const auto [status, log] = test_support::convert_with_libreoffice(
        file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", converted,
        home.path() / "lo-profile", 120);
    EXPECT_EQ(status, 0) << log;
    std::ifstream csv(converted / (file.stem().string() + ".csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) lines.push_back(line);
    return lines;
  }

  e2e::ScratchHome home;
  e2e::Host host;
};

TEST_F(WorkbookFormats, CustomDateFormatsScalesAndMergesAsOtherProgramsSeeThem) {
  std::string reader;
  test_support::find_python(reader);
  if (reader.empty()) return;
  const fs::path file = home.path() / "formats.xlsx";
  host.text("ZYL_CompileText", {kProgram});
  host.take_console();
  ASSERT_EQ(host.text("ZYL_run", {"build", file.string()}), "saved");

  // A date keeps its style's date-only format; no format 14 is derived for it. The
  // date-time and the time formats are what a time stamp and a time need.
  const std::string styles = part(file, "xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"yyyy-mm-dd\""), std::string::npos) << styles;
  EXPECT_EQ(styles.find("numFmtId=\"14\""), std::string::npos) << styles;
  EXPECT_EQ(styles.find("hh:mm:ss"), std::string::npos) << styles;
  const std::string sheet = part(file, "xl/worksheets/sheet1.xml");
  // The colour scale's points keep their numbers; "number" is a value point.
  EXPECT_NE(sheet.find("<cfvo type=\"percent\" val=\"10\"/>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<cfvo type=\"percentile\" val=\"50\"/>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<cfvo type=\"num\" val=\"90\"/>"), std::string::npos) << sheet;

  const nlohmann::json read = test_support::python_json(reader, kReader, home.path() / "script.py", {file.string()});
  ASSERT_TRUE(read.is_object());
  // A merge joins only the texts it has: the title over six empty cells stays the
  // title, and a number with nothing to join stays a number.
  EXPECT_EQ(read["cells"], nlohmann::json::parse(R"([
      ["A1", "yyyy-mm-dd", "2024-01-03 00:00:00", true],
      ["A2", "yyyy-mm-dd hh:mm", "2024-01-03 10:30:00", true],
      ["A3", "h:mm", "10:30:00", true],
      ["A5", "General", "Title", false],
      ["A6", "General", "x y", false],
      ["A7", "General", "2.5", false]])"));
  EXPECT_EQ(read["merged"], nlohmann::json::parse(R"(["A5:G5", "A6:D6", "A7:B8"])"));
  EXPECT_EQ(read["scales"], nlohmann::json::parse(R"([[["percent", 10], ["percentile", 50], ["num", 90]]])"));

  // Read back, the cells are a date, a time stamp and a time.
  EXPECT_EQ(host.text("ZYL_run", {"cells", file.string()}), "03.01.2024|03.01.2024 10:30:00|10:30:00");
  // So are the same formats written by another program.
  const fs::path foreign = home.path() / "foreign.xlsx";
  const test_support::CommandResult written =
      test_support::run_python(reader, kWriter, home.path() / "script.py", {foreign.string()});
  EXPECT_EQ(written.exit_code, 0) << written.output;
  EXPECT_EQ(host.text("ZYL_run", {"cells", foreign.string()}), "03.01.2024|03.01.2024 10:30:00|10:30:00");

  // LibreOffice's CSV export, with the cells as shown, draws each by its format.
  if (!test_support::have_libreoffice()) return;
  const std::vector<std::string> lines = shownByLibreOffice(file);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "2024-01-03");
  EXPECT_EQ(lines[1], "2024-01-03 10:30");
  EXPECT_EQ(lines[2], "10:30");
  EXPECT_EQ(lines[4], "Title");
  EXPECT_EQ(lines[5], "x y");
  EXPECT_EQ(lines[6], "2.5");
}

// A time keeps its minute: LibreOffice shows each of the 1,440 minutes of a day, written
// as times with the format hh:mm, as written, and read back each is the same time.
TEST_F(WorkbookFormats, EveryMinuteOfADayShowsAsWritten) {
  const fs::path file = home.path() / "minutes.xlsx";
  host.text("ZYL_CompileText", {kMinutes});
  host.take_console();
  ASSERT_EQ(host.text("ZYL_run", {"day", file.string()}), "saved");
  EXPECT_EQ(host.text("ZYL_run", {"unequal", file.string()}), "read");
  // 11:21 is stored as the double nearest 681/1440, not one just below it.
  EXPECT_NE(part(file, "xl/worksheets/sheet1.xml").find("<v>0.47291666666666665</v>"),
            std::string::npos);

  if (!test_support::have_libreoffice()) return;
  const std::vector<std::string> shown = shownByLibreOffice(file);
  ASSERT_EQ(shown.size(), 1440u);
  int wrong = 0;
  for (int minute = 0; minute < 1440; ++minute) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02d:%02d", minute / 60, minute % 60);
    if (shown[static_cast<size_t>(minute)] != expected && ++wrong <= 5)
      ADD_FAILURE() << "row " << minute + 1 << " shows " << shown[static_cast<size_t>(minute)]
                    << ", written " << expected;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
