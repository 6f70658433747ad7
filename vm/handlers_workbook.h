// Instructions of the workbook family. Spreadsheets: EXCEL_OP.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_workbook.cpp.
#pragma once

class ZYL_Runtime;

struct WorkbookHandlers {
  using R = ZYL_Runtime;

  // EXCEL_OP operation count: one spreadsheet operation (operand word 1) on the values
  // its count (operand word 2) names; a third operand word is not read. The values are
  // removed; an operation with a result pushes it.
  static void op_EXCEL_OP(R&, int);
};
