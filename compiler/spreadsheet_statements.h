// Spreadsheet statements: the workbook operations that return nothing.
//
// Each compiles its arguments left to right (the first one deepest on the operand
// stack), checks their types on the type stack and ends with one EXCEL_OP
// instruction: operand 1 the operation, operand 2 the argument count, operand 3 (only
// excel_setcell, excel_setcellformula and excel_addstyle with a third argument) a type.
// The statement leaves nothing on either stack and leaves the cursor on its ")".
#pragma once

#include "compiler/token.h"

// Compiles the statement when `word` is a spreadsheet statement word (the word is
// current); false otherwise, with the cursor untouched.
bool compileSpreadsheetStatement(const toc& word);
