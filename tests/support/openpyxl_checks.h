// Python put in front of the scripts that read workbooks with openpyxl: from then on
// openpyxl.load_workbook fails (exit status 1, with the path) when the workbook has no
// active sheet among its sheets, which is what openpyxl makes of a book view whose
// active tab lies past the last sheet. So every check of a written workbook also checks
// that a program opening it shows one of its sheets. The text holds no single quote, so
// it can stand in a shell's single-quoted `python3 -c` argument.
#pragma once

namespace test_support {

inline constexpr const char kOpenpyxlChecks[] = R"PY(
import openpyxl as _openpyxl
def _load_workbook_with_active_sheet(path, *args, _load=_openpyxl.load_workbook, **kwargs):
    book = _load(path, *args, **kwargs)
    if book.active is None:
        raise SystemExit("openpyxl finds no active sheet in %s" % path)
    return book
_openpyxl.load_workbook = _load_workbook_with_active_sheet
)PY";

}  // namespace test_support
