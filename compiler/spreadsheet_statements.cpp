// Spreadsheet statements: the table-driven ones (a first SheetID and a list of
// parameter rules) and those with fixed forms.
#include "compiler/spreadsheet_statements.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "compiler/builtins_catalogue.h"
#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/expressions.h"
#include "compiler/type_stack.h"
#include "core/excel_functions.h"

namespace {

using Op = ExcelRTFunctions;

// Compiles spreadsheet statements into EXCEL_OP instructions. compileSpreadsheetStatement looks
// the word up in three tables: plain parameter lists, lists with further arguments, and functions
// for the forms that fit neither. The arguments are compiled from left to right, each checked
// against a mask of accepted types, and the instruction that follows them carries the operation, a
// count and sometimes an argument's type. Errors are reported at the cursor, mostly without
// stopping, so one statement can give several messages. Static assertions hold the tables to the
// operations catalogue while the compiler itself is being built.
inline constexpr TypeMask kBool = typeBit(TYPE_BOOL);
inline constexpr TypeMask kArray = typeBit(TYPE_ARRAY);
inline constexpr TypeMask kJson = typeBit(TYPE_JSON);
inline constexpr TypeMask kJsonOrRef = kJson | typeBit(TYPE_JSONREF);
inline constexpr TypeMask kIntOrDouble = kInt | typeBit(TYPE_DOUBLE);
inline constexpr TypeMask kStringOrJson = kString | kJson;
// int, long, string, bool, double, date, time, timestamp
inline constexpr TypeMask kValue = 0x1FE;

// The range is tested first, so typeBit is not called with a type outside 0 to kLastVarType; such
// a type is refused.
bool accepted(TypeMask mask, int type) {
  return type >= 0 && type <= kLastVarType && (mask & typeBit(type)) != 0;
}

// One parameter after the first: position word, accepted types, optional, name.
struct Parameter {
  // Used only in messages. Which argument a row checks is decided by its place in the array, so
  // the rows must stand in call order.
  std::string_view position;
  TypeMask accepts;
  bool optional;
  std::string_view description;
};

// Compiles one argument expression; its type, or TYPE_UNDEFINED when it left none.
int compileArgument() {
  // The height is compared because an expression may leave no type. Popping anyway would remove
  // one that belongs to something else.
  const int before = compiler::sp;
  doEvaluate();
  return compiler::sp > before ? poptype() : TYPE_UNDEFINED;
}

// Valid only right after an argument, when the cursor stands on the token that ended it. The kind
// is tested as well, so a string literal holding a comma is not taken for a separator.
bool commaFollows() {
  const toc& current = current_token();
  return current.kind == TOK_OPERATOR && current.text == ",";
}

void fatal(const toc& at, const std::string& message) { show_error(at, message, kFatal); }
void fatalHere(const std::string& message) { fatal(current_token(), message); }

// Steps over the token after the word (taken as "(" unchecked) and compiles the first
// argument; `message` when its type is outside `accepts`, reported at that token.
void firstArgument(TypeMask accepts, const std::string& message) {
  // A copy is kept because compiling the argument moves the cursor, and the error has to point
  // back to this token.
  const toc open = next_token();
  if (!accepted(accepts, compileArgument()))
    fatal(open, message);
}

// The end-parenthesis check: by text alone, or by the token comparison that lets a
// quoted ")" pass.
void closingParenthesis(std::string_view display, bool textOnly) {
  // Only looks at the current token. The cursor stays on it, whether or not it is the parenthesis.
  const toc& current = current_token();
  const bool missing = textOnly ? current.text != ")" : current != ")";
  if (missing)
    fatalHere("Missing end-parenthesis in " + std::string(display));
}

// Must come after the arguments have been compiled, so that their values are on the stack when the
// instruction runs. The count is how the instruction learns which optional arguments were written.
void emit(Op operation, int count, std::string_view comment) {
  addMnemonics(mnemoinic::EXCEL_OP, 2, static_cast<int>(operation), count);
  addComment(std::string(comment));
}

// Adds the compile-time type of one argument as a third operand, for operations that accept
// several types in that position.
void emitTyped(Op operation, int count, int type, std::string_view comment) {
  addMnemonics(mnemoinic::EXCEL_OP, 3, static_cast<int>(operation), count, type);
  addComment(std::string(comment));
}

// One further parameter if a comma follows; the count grows with each one written.
void parseParameter2(std::string_view name, const Parameter& parameter, int& count) {
  // Arguments can be left out only from the end, since a later one is recognized by the comma
  // before it. The count also grows for an argument of a wrong type, because its value was
  // compiled all the same. A missing required argument is reported and not counted: a shift
  // statement with just a sheet and a column gives three such messages.
  if (commaFollows()) {
    const int type = compileArgument();
    ++count;
    if (!accepted(parameter.accepts, type))
      fatalHere(std::string(parameter.position) + " argument to " + std::string(name) +
                " did not evaluate to the expected type (" + std::string(parameter.description) +
                ")");
  } else if (!parameter.optional) {
    fatalHere("Missing " + std::string(parameter.position) + " parameter (" +
              std::string(parameter.description) + ") in " + std::string(name));
  }
}

// --- statements from parameter lists ----------------------------------------------------

struct ListStatement {
  Op operation;
  std::span<const Parameter> parameters;

  // The word comes from the catalogue, so a statement's spelling is kept in one place for the
  // lookup, the messages and the checks below.
  constexpr std::string_view word() const { return excelOperation(operation).word; }
};

constexpr Parameter kInsertColumns[] = {{"Second", kInt, false, "Column"},
                                        {"Third", kInt, true, "NumberOfCols"},
                                        {"Fourth", kBool, true, "insertleft"}};
// Shared by the shifts to the right and to the left, which differ only in their operation.
constexpr Parameter kShift[] = {{"Second", kInt, false, "Column"},
                                {"Third", kInt, false, "NumberOfCols"},
                                {"Fourth", kInt, false, "fromRow"},
                                {"Fifth", kInt, false, "toRow"}};
constexpr Parameter kGridLines[] = {{"Second", kBool, false, "Show"}};
constexpr Parameter kProtection[] = {{"Second", kString, false, "New Password"},
                                     {"Third", kString, true, "Old Password"},
                                     {"Fourth", kInt, true, "Spin Count"}};
constexpr Parameter kPlaceImage[] = {
    {"Second", kInt, false, "ImageID"},         {"Third", kInt, false, "Row"},
    {"Fourth", kInt, false, "Column"},          {"Fifth", kIntOrDouble, false, "Width"},
    {"Sixth", kIntOrDouble, false, "Height"},   {"Seventh", kIntOrDouble, true, "OffsetX"},
    {"Eighth", kIntOrDouble, true, "OffsetY"},  {"Ninth", kIntOrDouble, true, "ScaleX"},
    {"Tenth", kIntOrDouble, true, "ScaleY"}};

// The spans refer to the arrays above and do not copy them. Those arrays have static storage, so
// the references hold for the whole run.
constexpr ListStatement kListStatements[] = {
    {Op::excel_insertcolumns, kInsertColumns}, {Op::excel_shiftright, kShift},
    {Op::excel_shiftleft, kShift},             {Op::excel_setgridlines, kGridLines},
    {Op::excel_sheetprotection, kProtection},  {Op::excel_placeimage, kPlaceImage},
};

// The counts a statement's SheetID and parameter lists allow are its catalogue counts.
constexpr bool countsMatch(Op operation, std::span<const Parameter> parameters,
                           int requiredFurther, int optionalFurther) {
  // Starts at 1 for the SheetID, which is in no parameter list. For kPlaceImage, five required and
  // four optional rows give 6 as the least count and 10 as the most, and the catalogue row must
  // say the same.
  int required = 1;
  for (const Parameter& parameter : parameters)
    required += parameter.optional ? 0 : 1;
  const int most = 1 + static_cast<int>(parameters.size()) + requiredFurther + optionalFurther;
  const ExcelOperation& row = excelOperation(operation);
  return row.min_args == required + requiredFurther && row.max_args == most;
}

constexpr bool listCountsMatch() {
  for (const ListStatement& statement : kListStatements)
    if (!countsMatch(statement.operation, statement.parameters, 0, 0))
      return false;
  return true;
}
// Checked while the compiler is built. Adding a row or making one optional needs the matching
// change in the catalogue, or the build stops here.
static_assert(listCountsMatch(), "a parameter list disagrees with the operation's counts");

// Compiles a whole statement from its list. Errors do not end it early: the remaining parameters
// are still checked and the instruction is still written, with the number of arguments actually
// found.
void parseExcelFunction(const ListStatement& statement) {
  const std::string name(statement.word());
  firstArgument(kInt, "First argument to " + name + " did not evaluate to a number");
  int count = 1;
  for (const Parameter& parameter : statement.parameters)
    parseParameter2(name, parameter, count);
  closingParenthesis(name, true);
  emit(statement.operation, count, name);
}

// --- statements with a running count ------------------------------------------------------

// An argument after the parameter list: accepted types, message when refused, message
// when missing (empty: optional).
struct Further {
  TypeMask accepts;
  std::string_view wrong;
  std::string_view missing;
};

struct CountedStatement {
  // The mixed-case name, used for the end-parenthesis message and the listing comment. The lookup
  // uses word() instead, which comes from the catalogue.
  std::string_view display;
  Op operation;
  std::span<const Parameter> parameters;
  std::span<const Further> further;
  bool typeWord; // a third operand word: the type of the first further argument

  constexpr std::string_view word() const { return excelOperation(operation).word; }
};

constexpr Parameter kRowColumn[] = {{"Second", kInt, false, "row"},
                                    {"Third", kInt, false, "column"}};
constexpr Parameter kMerge[] = {{"Second", kInt, false, "row"},
                                {"Third", kInt, false, "column"},
                                {"Fourth", kInt, false, "rowspan"},
                                {"Fifth", kInt, false, "colspan"}};
constexpr Parameter kColumnsAt[] = {{"Second", kInt, false, "row"},
                                    {"Third", kInt, false, "startColumn"}};
constexpr Parameter kRowsAt[] = {{"Second", kInt, false, "startRow"},
                                 {"Third", kInt, false, "Column"}};
constexpr Parameter kInsertRows[] = {{"Second", kInt, false, "Row"},
                                     {"Third", kInt, true, "numberofrows"},
                                     {"Fourth", kBool, true, "insertabove"}};
constexpr Parameter kDeleteRows[] = {{"Second", kInt, false, "fromRow"},
                                     {"Third", kInt, false, "toRow"}};
constexpr Parameter kDeleteColumns[] = {{"Second", kInt, false, "fromCol"},
                                        {"Third", kInt, false, "toCol"}};

// The value has a text for its absence and is therefore required; the style name has none and is
// optional. With the sheet, row and column this allows four or five arguments.
constexpr Further kSetCell[] = {
    {kValue, "Fourth argument to Excel_setCell must be a valid value type (numeric, string, date, etc.)",
     "Missing fourth parameter (Value) in Excel_setCell"},
    {kString, "Fifth argument to Excel_setCell (style Name) must be a string", ""}};
constexpr Further kSetColumns[] = {
    {kArray, "Fourth argument to Excel_SetColumns must evaluate to an array (Values)",
     "Missing fourth parameter (Values) in Excel_SetColumns"},
    {kString, "Fifth argument to Excel_SetColumns (style Name) must evaluate to a string", ""}};
constexpr Further kSetRows[] = {
    {kArray, "Fourth argument to Excel_SetRows must evaluate to an array (Values)",
     "Missing fourth parameter (Values) in Excel_SetRows"},
    {kString, "Fifth argument to Excel_SetRows (style Name) must evaluate to a string", ""}};

// An empty pair of braces means that nothing follows the parameter list. Only Excel_setCell asks
// for the type word, since its value may have any of the types in kValue.
constexpr CountedStatement kCountedStatements[] = {
    {"Excel_setCell", Op::excel_setcell, kRowColumn, kSetCell, true},
    {"Excel_MergeCells", Op::excel_mergecells, kMerge, {}, false},
    {"Excel_SetColumns", Op::excel_setcolumns, kColumnsAt, kSetColumns, false},
    {"Excel_SetRows", Op::excel_setrows, kRowsAt, kSetRows, false},
    {"Excel_InsertRows", Op::excel_insertrows, kInsertRows, {}, false},
    {"Excel_DeleteRows", Op::excel_deleterows, kDeleteRows, {}, false},
    {"Excel_DeleteColumns", Op::excel_deletecolumns, kDeleteColumns, {}, false},
};

constexpr bool countedCountsMatch() {
  for (const CountedStatement& statement : kCountedStatements) {
    // Derives the split from the message texts. kSetCell gives one required and one optional
    // argument; with kRowColumn and the SheetID that makes a least count of 4 and a most of 5.
    // Emptying a missing text therefore also changes the counts that the catalogue must show.
    int required = 0;
    for (const Further& further : statement.further)
      required += further.missing.empty() ? 0 : 1;
    const int optional = static_cast<int>(statement.further.size()) - required;
    if (!countsMatch(statement.operation, statement.parameters, required, optional))
      return false;
  }
  return true;
}
static_assert(countedCountsMatch(), "a parameter list disagrees with the operation's counts");

// Works like parseExcelFunction, then goes through the further arguments, which bring their own
// messages. For Excel_setCell(s, 1, 2, "x") the count ends at 4 and the type operand is
// TYPE_STRING.
void compileCounted(const CountedStatement& statement) {
  const std::string word(statement.word());
  firstArgument(kInt, "First argument to " + word + " did not evaluate to a number (SheetID)");
  int count = 1;
  for (const Parameter& parameter : statement.parameters)
    parseParameter2(word, parameter, count);
  // Stays undefined when the first further argument is absent. In a statement with a type word
  // that argument is required, so an error has then been reported already.
  int firstFurtherType = TYPE_UNDEFINED;
  for (std::size_t i = 0; i < statement.further.size(); ++i) {
    const Further& further = statement.further[i];
    if (commaFollows()) {
      const int type = compileArgument();
      ++count;
      // Recorded before the type is checked, so a refused type is written to the instruction as
      // well, next to its error.
      if (i == 0)
        firstFurtherType = type;
      if (!accepted(further.accepts, type))
        fatalHere(std::string(further.wrong));
    } else if (!further.missing.empty()) {
      fatalHere(std::string(further.missing));
    }
  }
  closingParenthesis(statement.display, false);
  if (statement.typeWord)
    emitTyped(statement.operation, count, firstFurtherType, statement.display);
  else
    emit(statement.operation, count, statement.display);
}

// --- statements with fixed forms ----------------------------------------------------------

// First argument and a required second one of the given types; without a comma the
// `needs` message and straight to the emission.
void handleAndJson(Op operation, std::string_view display, TypeMask first,
                   const std::string& firstMessage, const std::string& needs, TypeMask second,
                   const std::string& secondMessage) {
  // The second argument need not be JSON: the caller's mask decides, and Excel_SaveAsWorkbook asks
  // for a string. Without a comma the parenthesis check is left out, which avoids a second message
  // for the same mistake. The count is 2 in either case.
  firstArgument(first, firstMessage);
  if (!commaFollows()) {
    fatalHere(needs);
  } else {
    if (!accepted(second, compileArgument()))
      fatalHere(secondMessage);
    closingParenthesis(display, false);
  }
  emit(operation, 2, display);
}

void setMetaData(const toc&) {
  handleAndJson(Op::excel_setmetadata, "Excel_SetMetaData", kNumeric,
                "First argument to Excel_SetMetaData did not evaluate to a number (Excel_ID)",
                "Excel_SetMetaData statement needs 2 parameters: Excel_ID and JSON metadata",
                kJsonOrRef,
                "Second argument to Excel_SetMetaData did not evaluate to a JSON (JSON metadata)");
}

void saveAsWorkbook(const toc&) {
  handleAndJson(Op::excel_saveasworkbook, "Excel_SaveAsWorkbook", kInt,
                "First argument to Excel_SaveAsWorkbook did not evaluate to an INT (Excel_ID)",
                "Excel_SaveAsWorkbook statement needs 2 parameters: Excel_ID and Path", kString,
                "Second argument to Excel_SaveAsWorkbook did not evaluate to String");
}

// The first argument is a sheet handle (the operation formats one sheet).
void setConditionalFormatting(const toc&) {
  handleAndJson(
      Op::excel_setconditionalformatting, "Excel_SetConditionalFormatting", kNumeric,
      "First argument to Excel_SetConditionalFormatting did not evaluate to a number (Sheet_ID)",
      "Excel_SetConditionalFormatting statement needs 2 parameters: Sheet_ID and JSON Options",
      kJsonOrRef,
      "Second argument to Excel_SetConditionalFormatting did not evaluate to a JSON (JSON Options)");
}

void closeWorkbook(const toc&) {
  firstArgument(kNumeric, "First argument to Excel_close did not evaluate to a number (Excel_ID)");
  closingParenthesis("Excel_close", false);
  emit(Op::excel_close, 1, "Excel_close");
}

// Has two forms, told apart by the type of the second argument: a number is a column and needs a
// width after it, while an array stands alone. The count, 3 or 2, tells the instruction which form
// it has.
void setColumnWidth(const toc&) {
  constexpr std::string_view kName = "excel_setcolumnwidth";
  firstArgument(kNumeric,
                "First argument to excel_setcolumnwidth did not evaluate to a number (sheet_ID)");
  // Here and at the other early returns of this function no instruction is written, because the
  // form is still undecided or incomplete.
  if (!commaFollows())
    return fatalHere("excel_setcolumnwidth statement needs either 2 or 3 parameters");
  const int second = compileArgument();
  if (isnumeric_type(second)) {
    if (!commaFollows())
      return fatalHere("Missing third parameter for excel_setcolumnwidth (column, width)");
    // A width of the wrong type is reported, but the form is already known, so the instruction is
    // still written.
    if (!isnumeric_type(compileArgument()))
      fatalHere("Third argument to excel_setcolumnwidth did not evaluate to a number (width)");
    closingParenthesis(kName, false);
    return emit(Op::excel_setcolumnwidth, 3, "excel_setcolumnwidth (sheet_ID, column, width)");
  }
  if (second == TYPE_ARRAY) {
    closingParenthesis(kName, false);
    return emit(Op::excel_setcolumnwidth, 2, "excel_setcolumnwidth (sheet_ID, array double)");
  }
  fatalHere("Second argument to excel_setcolumnwidth must be an array or a number");
}

// Accepts a single height for one row, an end row with a height, or an array of heights. The
// counts 3, 4 and 2 stand for these forms, so they must not be replaced by a running count.
void setRowHeights(const toc&) {
  constexpr std::string_view kName = "Excel_SetRowHeights";
  firstArgument(kNumeric,
                "First argument to Excel_SetRowHeights did not evaluate to a number (sheet_ID)");
  // A missing comma is reported and the next argument is compiled anyway, because the type of the
  // third argument is needed to choose the form.
  if (!commaFollows())
    fatalHere("Missing comma after sheet_ID in Excel_SetRowHeights");
  // Stricter than the sheet handle: the type must be exactly TYPE_INT, so a long is refused.
  if (compileArgument() != TYPE_INT)
    fatalHere("Second parameter (startRow) should be of type INT");
  if (!commaFollows())
    fatalHere("Excel_SetRowHeights statement needs at least 3 parameters");
  const int third = compileArgument();
  if (isnumeric_type(third)) {
    // A numeric third argument gets its meaning from what follows. With a comma behind it, it is
    // the end row and the height comes next; with a closing parenthesis, it is the height itself.
    if (commaFollows()) {
      if (!isnumeric_type(compileArgument()))
        fatalHere("Excel_SetRowHeights fourth parameter must be a number (rowheight)");
      closingParenthesis(kName, true);
      return emit(Op::excel_setrowheights, 4,
                  "Excel_SetRowHeights (sheet_ID, startRow, endRow, double)");
    }
    if (current_token().text == ")")
      return emit(Op::excel_setrowheights, 3, "Excel_SetRowHeights (sheet_ID, startRow, double)");
    return fatalHere("Unexpected token after third parameter in Excel_SetRowHeights");
  }
  if (third == TYPE_ARRAY) {
    if (current_token().text != ")")
      fatalHere("Extra characters after array parameter in Excel_SetRowHeights");
    // The count selects the form: 2 is the array form (three values on the stack).
    return emit(Op::excel_setrowheights, 2,
                "Excel_SetRowHeights (sheet_ID, startRow, array double)");
  }
  fatalHere("Excel_SetRowHeights third parameter is not a valid type (expected number or array)");
}

// Takes the row, the column and the formula as required arguments and a style name as an optional
// one. A complete statement therefore has a count of 4 or 5.
void setCellFormula(const toc&) {
  constexpr std::string_view kName = "Excel_setCellFormula";
  firstArgument(kNumeric,
                "First argument to Excel_setCellFormula did not evaluate to a number (SheetID)");
  int count = 1;
  struct Step {
    TypeMask accepts;
    std::string_view wrong;
    std::string_view missing;
  };
  static constexpr Step kSteps[] = {
      {kNumeric, "Second argument to Excel_setCellFormula did not evaluate to a number (row)",
       "Missing second parameter (row) in Excel_setCellFormula"},
      {kNumeric, "Third argument to Excel_setCellFormula did not evaluate to a number (column)",
       "Missing third parameter (column) in Excel_setCellFormula"},
      {kStringOrJson,
       "Fourth argument to Excel_setCellFormula must evaluate to a string or JSON (Formula)",
       "Missing fourth parameter (Formula) in Excel_setCellFormula"},
      {kString, "Fifth argument to Excel_setFormula (style Name) must be a string", ""},
  };
  int formulaType = TYPE_UNDEFINED;
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    // A missing required step is reported and the loop goes on, so a statement that stops after
    // the sheet gives three messages. The last step has no such text and is passed over silently.
    if (!commaFollows()) {
      if (!kSteps[i].missing.empty())
        fatalHere(std::string(kSteps[i].missing));
      continue;
    }
    const int type = compileArgument();
    ++count;
    // Step 2 is the formula, which may be a string or JSON. Its type becomes the third operand, so
    // moving or inserting a step means changing this index too.
    if (i == 2)
      formulaType = type;
    if (!accepted(kSteps[i].accepts, type))
      fatalHere(std::string(kSteps[i].wrong));
  }
  closingParenthesis(kName, false);
  emitTyped(Op::excel_setcellformula, count, formulaType, kName);
}

void cleanUnusedStyles(const toc&) {
  firstArgument(kInt,
                "First argument to Excel_CleanUnusedStyles did not evaluate to a number (Excel_ID)");
  closingParenthesis("Excel_CleanUnusedStyles", false);
  emit(Op::excel_cleanunusedstyles, 1, "Excel_CleanUnusedStyles");
}

void addStyle(const toc&) {
  constexpr std::string_view kName = "Excel_AddStyle";
  firstArgument(kNumeric, "First argument to Excel_AddStyle did not evaluate to a number (Excel_ID)");
  int count = 1;
  if (commaFollows()) {
    // Raised before the argument is compiled and checked, so a name of the wrong type still counts
    // as a written argument.
    ++count;
    if (compileArgument() != TYPE_STRING)
      fatalHere("Second argument to Excel_AddStyle did not evaluate to a string (name)");
  } else {
    fatalHere("Missing second parameter (name) in Excel_AddStyle");
  }
  // The form with two arguments ends here and has no type operand. Only the longer form adds one,
  // so the two instructions differ in length.
  if (!commaFollows()) {
    closingParenthesis(kName, false);
    return emit(Op::excel_addstyle, count, kName);
  }
  int third = compileArgument();
  ++count;
  if (!accepted(kStringOrJson, third)) {
    fatalHere("Third argument to Excel_AddStyle must evaluate to a string or JSON (ClonedFrom or "
              "style object)");
    // A refused type is not passed on; the instruction gets 0 in its place, next to the error.
    third = 0;
  }
  closingParenthesis(kName, false);
  emitTyped(Op::excel_addstyle, count, third, kName);
}

void setStyleOptions(const toc&) {
  constexpr std::string_view kName = "Excel_SetStyleOptions";
  firstArgument(kNumeric,
                "First argument to Excel_SetStyleOptions did not evaluate to a number (Excel_ID)");
  int count = 1;
  // Both arguments are required, and each is counted only when it was written. If the name is
  // missing there is no comma for the options either, so both messages appear.
  if (commaFollows()) {
    ++count;
    if (compileArgument() != TYPE_STRING)
      fatalHere("Second argument to Excel_SetStyleOptions did not evaluate to a string (Style Name)");
  } else {
    fatalHere("Missing second parameter (Style Name) in Excel_SetStyleOptions");
  }
  if (commaFollows()) {
    ++count;
    // Exactly TYPE_JSON is required. A TYPE_JSONREF, which kJsonOrRef lets through for
    // Excel_SetMetaData, is refused here.
    if (compileArgument() != TYPE_JSON)
      fatalHere("Third argument to Excel_SetStyleOptions must evaluate to JSON (styleOptions)");
  } else {
    fatalHere("Missing third parameter (JSON styleOptions) in Excel_SetStyleOptions");
  }
  closingParenthesis(kName, false);
  emit(Op::excel_setstyleoptions, count, kName);
}

// A sheet or workbook handle and one JSON object of options.
void handleAndOptions(Op operation, std::string_view display, std::string_view handle,
                      std::string_view wrong, std::string_view missing) {
  // Differs from handleAndJson in two ways: the count follows what was written, so it is 1 when
  // the options are missing, and the end-parenthesis is checked even then.
  firstArgument(kNumeric, "First argument to " + std::string(display) +
                              " did not evaluate to a number (" + std::string(handle) + ")");
  int count = 1;
  if (commaFollows()) {
    ++count;
    if (compileArgument() != TYPE_JSON)
      fatalHere(std::string(wrong));
  } else {
    fatalHere(std::string(missing));
  }
  closingParenthesis(display, false);
  emit(operation, count, display);
}

void placeChart(const toc&) {
  handleAndOptions(Op::excel_placechart, "Excel_PlaceChart", "SheetID",
                   "Second argument to Excel_PlaceChart must evaluate to JSON (ChartOptions)",
                   "Missing Second parameter (JSON ChartOptions) in Excel_PlaceChart");
}

void defineTable(const toc&) {
  handleAndOptions(Op::excel_definetable, "Excel_DefineTable", "Excel_ID",
                   "Second argument to Excel_DefineTable must evaluate to JSON (TableOptions)",
                   "Missing Second parameter (JSON TableOptions) in Excel_DefineTable");
}

struct FixedStatement {
  // The operation serves only to find the word. The compile function names its operation again
  // when it emits, so the two must agree.
  Op operation;
  void (*compile)(const toc& word);

  constexpr std::string_view word() const { return excelOperation(operation).word; }
};

// Each function compiles everything from the token after the word up to the closing parenthesis
// and writes its own instruction. A new row must not repeat an operation from the two tables
// above.
constexpr FixedStatement kFixedStatements[] = {
    {Op::excel_setmetadata, setMetaData},
    {Op::excel_saveasworkbook, saveAsWorkbook},
    {Op::excel_setconditionalformatting, setConditionalFormatting},
    {Op::excel_close, closeWorkbook},
    {Op::excel_setcolumnwidth, setColumnWidth},
    {Op::excel_setrowheights, setRowHeights},
    {Op::excel_setcellformula, setCellFormula},
    {Op::excel_cleanunusedstyles, cleanUnusedStyles},
    {Op::excel_addstyle, addStyle},
    {Op::excel_setstyleoptions, setStyleOptions},
    {Op::excel_placechart, placeChart},
    {Op::excel_definetable, defineTable},
};

// Works on each of the three tables, since it needs nothing but a word() in their rows. It counts
// instead of stopping at the first match, so that a word listed twice is noticed.
template <typename Table>
constexpr int rowsNaming(const Table& table, std::string_view word) {
  int rows = 0;
  for (const auto& statement : table)
    rows += statement.word() == word ? 1 : 0;
  return rows;
}

// Every statement operation of the catalogue is compiled by exactly one table here.
constexpr bool everyStatementOperationHasACompiler() {
  for (const ExcelOperation& operation : kExcelOperations) {
    const int compilers = rowsNaming(kListStatements, operation.word) +
                          rowsNaming(kCountedStatements, operation.word) +
                          rowsNaming(kFixedStatements, operation.word);
    // A statement must be found exactly once across the tables, and a function not at all. A
    // second row for the same word would never be reached, because the lookup takes the first
    // match.
    if (compilers != (operation.isFunction() ? 0 : 1))
      return false;
  }
  return true;
}
static_assert(everyStatementOperationHasACompiler(),
              "one compiler per statement operation, none for functions");

} // namespace

// The kind is tested first, so another sort of token with the same text is left alone. The order
// of the tables does not matter, as the assertion above allows each word in only one of them. True
// means that the word was handled here, even if errors were reported; false leaves the cursor
// where it was.
bool compileSpreadsheetStatement(const toc& word) {
  if (word.kind != TOK_STDFUNCTION)
    return false;
  for (const ListStatement& statement : kListStatements)
    if (statement.word() == word.text) {
      parseExcelFunction(statement);
      return true;
    }
  for (const CountedStatement& statement : kCountedStatements)
    if (statement.word() == word.text) {
      compileCounted(statement);
      return true;
    }
  for (const FixedStatement& statement : kFixedStatements)
    if (statement.word() == word.text) {
      statement.compile(word);
      return true;
    }
  return false;
}
