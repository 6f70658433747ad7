// Definitions of the compiler's process-wide state (see compiler_state.h).
#include "compiler/compiler_state.h"

#include <iostream>

namespace compiler {

std::vector<std::string> linebuffer;
std::vector<toc> unclosedOpenings;

std::vector<toc> gtoc;
std::int64_t toc_count = 0;
std::int64_t toc_pnt = 0;
int curline = 0;
int parenthesisLevel = 0;
bool inPreParsing = false;

int deblev = 0;
std::string ListingOutputFormat;
bool isTM = false;
std::string SourceFile;
ListingHost listingHost = ListingHost::Plugin;
std::ostream* standardOutput = &std::cout;
std::ostream* standardError = &std::cerr;

int error_counter = 0;
bool sizeLimitReported = false;
int nestingDepth = 0;
bool errorLimitReported = false;
bool errorLimitAborts = false;

std::vector<std::int16_t> binary;
int pc = 0;
std::vector<std::string> string_literals2;
std::vector<std::string> number_literals;
std::unordered_map<std::string, int> stringPoolIndex;
std::unordered_map<std::string, int> numberPoolIndex;

int typestack[kTypeStackSize] = {};
// Index of the top entry in typestack: -1 is the empty stack, 0 means one entry.
int sp = -1;
int stackProtectLevel = -1;

int forLoopLevel = 0;
int loopLevel = 0;
int trycatchlevel = 0;
int incatchblock = 0;

std::vector<label> labels;
std::unordered_map<std::string, int> labelIndex;
std::unordered_map<std::string, int> globalIndex;
std::vector<variable> globals;
std::vector<variable> locals;
std::vector<Localvariables> localStack;
std::vector<bool> seenDeclaredInPass2;
// FindAndDoExtCallFunction searches these in order and takes the first installed package that has
// the function, so the order decides between equal names.
std::vector<std::string> usePackages;
// An external CALL carries an index into this list, so during a compile entries may be appended
// but not removed or reordered.
std::vector<linktable> extrefs;
std::string PackageName;
std::string PackageInfo;
std::string CurrentFunctionName;
std::vector<zylmacro> definedMacros;
std::vector<int> breakJmpDest;
std::vector<int> breakScopes;
std::vector<MacroExpansion> macroExpansions;

std::string internal_storage;

ProductSaver productSaver = nullptr;

Localvariables::Localvariables(std::string function, std::string name, int slot,
                               var_types value_type)
    : function_name(std::move(function)), variable_name(std::move(name)), index(slot),
      type(value_type) {}

// One line per variable, ended by a newline: slot 2 of x in function main gives
// "loc170@/main/x/2/" and then the number of its type.
std::string Localvariables::str() const {
  return "loc170@/" + function_name + "/" + variable_name + "/" + std::to_string(index) + "/" +
         std::to_string(static_cast<int>(type)) + "\n";
}

// Takes over the tokens and returns the per-compile state to its start values. The listing
// settings, the output channels, errorLimitAborts, productSaver and internal_storage are left as
// they are, so what a caller chose beforehand still holds during the compile.
void resetForCompile(std::vector<toc> tokens) {
  gtoc = std::move(tokens);
  // Counted from gtoc, because the parameter has just been moved from.
  toc_count = static_cast<std::int64_t>(gtoc.size());
  toc_pnt = 0;
  curline = 0;
  parenthesisLevel = 0;
  inPreParsing = false;
  error_counter = 0;
  sizeLimitReported = false;
  nestingDepth = 0;
  errorLimitReported = false;
  binary.clear();
  pc = 0;
  string_literals2.clear();
  number_literals.clear();
  stringPoolIndex.clear();
  numberPoolIndex.clear();
  // Lowering the index is enough to empty the stack; the old values in typestack stay but lie
  // above the top.
  sp = -1;
  stackProtectLevel = -1;
  forLoopLevel = 0;
  loopLevel = 0;
  trycatchlevel = 0;
  incatchblock = 0;
  labels.clear();
  labelIndex.clear();
  globals.clear();
  globalIndex.clear();
  locals.clear();
  localStack.clear();
  seenDeclaredInPass2.clear();
  usePackages.clear();
  extrefs.clear();
  PackageName = "STD";
  PackageInfo = "Nameless package";
  CurrentFunctionName.clear();
  definedMacros.clear();
  breakJmpDest.clear();
  breakScopes.clear();
  macroExpansions.clear();
}

// Clears what belongs to a single function. Labels, globals, literals and the code in binary go on
// growing over the whole package, and localStack keeps its entries, each of which names its
// function.
void resetForFunction() {
  locals.clear();
  seenDeclaredInPass2.clear();
  parenthesisLevel = 0;
  loopLevel = 0;
  inPreParsing = false;
  breakJmpDest.clear();
  definedMacros.clear();
  breakScopes.clear();
  macroExpansions.clear();
}

void releaseTables() {
  // Swapping with an empty temporary gives the memory back when the temporary dies at the end of
  // the statement; clear() would normally keep the capacity.
  std::vector<toc>().swap(gtoc);
  std::vector<variable>().swap(globals);
  std::vector<variable>().swap(locals);
  std::vector<Localvariables>().swap(localStack);
  std::vector<label>().swap(labels);
  std::unordered_map<std::string, int>().swap(labelIndex);
  std::unordered_map<std::string, int>().swap(globalIndex);
  std::vector<std::int16_t>().swap(binary);
  std::vector<std::string>().swap(string_literals2);
  std::vector<std::string>().swap(number_literals);
  std::unordered_map<std::string, int>().swap(stringPoolIndex);
  std::unordered_map<std::string, int>().swap(numberPoolIndex);
  // The counters must follow the emptied tables, or they would still describe tokens and code that
  // are gone.
  toc_count = 0;
  toc_pnt = 0;
  pc = 0;
}

} // namespace compiler
