// The package compilation driver (see package_driver.h).
#include "compiler/package_driver.h"

#include <ostream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "compiler/compiler_state.h"
#include "compiler/diagnostics.h"
#include "compiler/emitter.h"
#include "compiler/functions.h"
#include "core/consolle.h"
#include "packages/package_state.h"
#include "packages/package_writer.h"

using namespace compiler;

namespace {

// The description is optional: a name followed directly by the end of the statement leaves
// PackageInfo as it is. PackageName should be set before any `use`, because useStatement compares
// against it.
void packageStatement() {
  const toc name = next_token();
  PackageName = name.text;
  const toc& after = next_token_ref();
  if (after.kind != TOK_LITERAL && after.kind != TOK_EOSTM)
    show_error(name, "package need a description as enclosed in double quotes directly after the "
                     "package name",
               kFatal);
  // The literal has only been looked at so far and is consumed here. Otherwise the top-level loop
  // would meet it as an item of its own.
  if (after.kind == TOK_LITERAL)
    PackageInfo = next_token().text;
  listingChannelUnlessTM() << "\nCompiling package " << PackageName << "\n\n"
                           << PackageInfo << "\n\n";
}

// Returns the position in `pack`, or -1 when no loaded package has that name. Callers must test
// for it before indexing.
int findInstalledPackage(const std::string& name) {
  for (std::size_t i = 0; i < pack.size(); ++i)
    if (pack[i].name == name)
      return static_cast<int>(i);
  return -1;
}

void useStatement() {
  const toc name = next_token();
  if (name.text == PackageName)
    show_error(name, "Cannot use itself, not neccessary !", kFatal);
  const int index = findInstalledPackage(name.text);
  if (index < 0) {
    show_error(name, "The referenced package is not loaded, load the package " + name.text +
                         " first, then compile again",
               kFatal);
    return;
  }
  // Looks through the external references of the package to be used for one that points back to
  // this package. Such a pair could not be loaded, since each would need the other first, so the
  // name is not recorded.
  for (const linktable& link : pack[static_cast<std::size_t>(index)].extrefs) {
    if (link.package_name != PackageName)
      continue;
    show_error(name, "Cannot use another package that also is using this package. Will be "
                     "impossible to load as both refering each other.",
               kFatal);
    return;
  }
  usePackages.push_back(name.text);
}

// The value type of a global's type word; false for arrays, container and the rest.
bool globalType(const std::string& word, var_types& type) {
  // declaredType also delivers an element type, which is dropped here because the types that would
  // need one are refused below.
  var_types element_type = TYPE_UNDEFINED;
  if (!declaredType(word, false, type, element_type))
    return false;
  return type != TYPE_ARRAY && type != TYPE_CONTAINER;
}

// Handles one name per pass, all with the type word that was current on entry, so `int a, b` adds
// two globals. On a normal end the current token is the end of the statement, and compileTopLevel
// steps past it.
void globalDeclaration() {
  const toc type_word = current_token();
  while (true) {
    // The name is only peeked at, so skipConstantDeclaration can examine the declaration from its
    // start. When that returns true, nothing is left to do here.
    const toc name = peek_next_token();
    if (skipConstantDeclaration(name, true))
      return;
    if (findGlobalIdentifier(name.text) >= 0)
      show_error(name, "Identifier allready declared: " + name.text, kFatal);
    if (name.kind != TOK_IDENTIFIER) {
      show_error(name, "Not a valid globals declaration: " + name.text, kFatal);
      next_token();
      return;
    }
    var_types type = TYPE_UNDEFINED;
    const bool valid_type = globalType(type_word.text, type);
    if (!valid_type)
      show_error(type_word, type_word.text.starts_with("arr")
                                ? "Global declarations cannot be array types in this version: " +
                                      type_word.text
                                : "Undefined data type in local declaration: " + type_word.text,
                 kFatal);
    // Consumes the name that was peeked at, so that the next token is the separator.
    next_token();
    // The index is taken before the insertion and so equals the new entry's position in `globals`,
    // the same number that LDVARG carries as its operand.
    const int index = static_cast<int>(globals.size());
    // A name with a bad type is still added, as TYPE_UNDEFINED, so that later uses find a global
    // and are not reported as undeclared identifiers as well.
    addGlobal(variable{name.text, valid_type ? type : TYPE_UNDEFINED,
                       static_cast<std::int16_t>(index), 0, TYPE_UNDEFINED});
    if (!valid_type)
      return;
    if (next_token_ref() == "=")
      show_error(type_word, "Globals cannot be initialized in declaration. Initialize in code "
                            "instead: " + type_word.text,
                 kFatal);
    // A comma starts another pass and the end of the statement finishes; anything else is an error
    // that ends the declaration.
    const toc separator = next_token();
    if (separator.kind == TOK_EOSTM)
      return;
    if (!(separator == ",")) {
      show_error(separator, "Invalid termination of declaration: " + separator.text, kFatal);
      return;
    }
  }
}

// Called with the current token at the start of an item. Tokens that begin none of the known items
// are passed over, one per call.
void topLevelItem() {
  const toc& token = current_token();
  if (token.kind == TOK_TYPEDEF)
    return globalDeclaration();
  if (token.kind != TOK_RESERVEDWORD)
    return;
  if (token.text == "package")
    return packageStatement();
  if (token.text == "function")
    return parse_function();
  if (token.text == "use")
    return useStatement();
}

// A compile that an exception ended is a failed compile: report it and count it.
template <class Report>
void reportException(const std::exception& error, Report report) {
  // The details go to the console before the error is recorded, because show_error may itself end
  // the output of this compile with its own message.
  report();
  show_error(this_token(), std::string("Compilation stopped: ") + error.what(), kFatal);
}

void compileTopLevel() {
  try {
    const ErrorLimitScope limit; // gone before a handler below reports anything
    // toc_count is read again on each pass because a macro call inserts tokens and raises it while
    // functions are being compiled. A bound saved before the loop would stop too early.
    while (toc_pnt < toc_count) {
      topLevelItem();
      // Steps past the last token of the item, so each handler must leave the cursor on that token
      // and not beyond it.
      ++toc_pnt;
    }
  } catch (const CompileAborted&) {
    // Already reported and counted.
  } catch (const std::invalid_argument& error) {
    // The two specific handlers must stand before the one for std::exception, their common base,
    // which would otherwise catch their exceptions first.
    reportException(error, [&] {
      consolle << "invalid argument exception at pc: " << pc << ", sp: " << sp << "\n"
               << error.what() << "\n";
    });
  } catch (const std::system_error& error) {
    reportException(error, [&] {
      consolle << "ERROR: " << error.code().category().name() << ":" << error.code().value() << "\n"
               << error.code().message() << "\n"
               << error.what() << "(pc:" << pc << ")\n";
    });
  } catch (const std::exception& error) {
    reportException(error, [&] { consolle << "ERROR - Exception: " << error.what() << "(pc:" << pc << ")\n"; });
  }
}

// A comment or text that the end of the source cut off has taken in everything after
// its opening: an error at the line where it opens, so that nothing is installed
// without the functions it swallowed.
void reportUnclosedOpenings() {
  // Runs after the reset and before anything is compiled, outside the error limit that
  // compileTopLevel sets up.
  for (const toc& opening : unclosedOpenings) {
    if (opening.text == "/*")
      show_error(opening, "Unterminated comment: the \"/*\" opened here has no \"*/\"", kFatal);
    else
      show_error(opening, "Unterminated text: the " + opening.text +
                              " opened here has no closing " + opening.text, kFatal);
  }
}

// Two functions of one package may not share a FileMaker function ID.
void checkFunctionIds() {
  // IDs of 0 or less are not compared, so several functions may go without one. insert reports
  // failure from the second holder on: two functions with ID 100 give one error, which names the
  // later function.
  std::unordered_set<int> seen;
  for (const label& function : labels)
    if (function.function_id > 0 && !seen.insert(function.function_id).second)
      show_error(GetNullToc(), "Function ID used by more than one function: " +
                                   std::to_string(function.function_id) + " (" +
                                   function.display_name + ")",
                 kFatal);
}

// Called only when no error was counted. It empties the function tables after saving, whereas a
// failed compile leaves them filled.
void saveProduct(const std::string& outputPath) {
  // A missing name is only a warning, so saving continues under the name STD.
  if (PackageName.empty()) {
    show_error(toc_count > 0 ? gtoc.front() : GetNullToc(),
               "No package name is defined for package, using 'STD' as package name. See manual "
               "for info about package info statement",
               kWarning);
    PackageName = "STD";
  }
  // Must come before the product is built, which takes the tables as they stand at that point.
  for (const Localvariables& local : localStack)
    appendString(local.str());
  CompiledPackage product{PackageName, PackageInfo,   binary,  labels, string_literals2,
                          number_literals, globals, extrefs};
  // A saver set through setProductSaver replaces save_product completely and gets the same three
  // arguments.
  if (productSaver != nullptr)
    productSaver(product, outputPath, internal_storage);
  else
    save_product(product, outputPath, internal_storage);
  // Takes the name from the product as it stands after saving, and not from before.
  PackageName = product.name;
  // Cleared only after the saver has returned, since the product was built from these tables.
  // labels and labelIndex go together so that no lookup outlives the entries.
  labels.clear();
  labelIndex.clear();
  binary.clear();
  localStack.clear();
}

// Has to run before parse_toc empties the pools. The number in front of each global is the operand
// that LDVARG carries in the compiled code.
void listPoolsAndGlobals() {
  std::ostream& out = listingChannel();
  out << "\n ======================= E N D ============================= \n";
  out << "\n ===================== STRING LITERALS ======================== \n";
  for (std::size_t i = 0; i < string_literals2.size(); ++i)
    out << i << ": " << string_literals2[i] << "\n";
  out << "\n ===================== NUMBER LITERALS ======================== \n";
  for (std::size_t i = 0; i < number_literals.size(); ++i)
    out << i << ": " << number_literals[i] << "\n";
  out << "\n ===================== GLOBAL VARIABLES ======================== \n";
  for (std::size_t i = 0; i < globals.size(); ++i)
    out << i << ": " << globals[i].name << "\n";
}

void dumpTokens(const std::vector<toc>& tokens) {
  std::ostream& out = listingChannel();
  // The loop counts with the shared token cursor, so the current position is lost. Call this only
  // when compilation has finished.
  for (toc_pnt = 0; toc_pnt < static_cast<std::int64_t>(tokens.size()); ++toc_pnt) {
    const toc& token = tokens[static_cast<std::size_t>(toc_pnt)];
    out << "Parser_Token: " << token.text << " => " << tokenKindName(token.kind) << "\n";
  }
}

} // namespace

// A null saver brings back the default, save_product.
void setProductSaver(ProductSaver saver) {
  productSaver = saver;
}

// Compiles one package from its tokens. The steps depend on their order: the reset precedes the
// first instruction, the ID check needs all functions compiled, and saving needs the final error
// count.
void parse_toc(std::vector<toc> tokens, const std::string& outputPath) {
  std::vector<toc> original;
  // The tokens are moved away below and macro calls later insert into the list, so the debug
  // listing needs its own copy of what came in.
  if (deblev > 2)
    original = tokens;
  resetForCompile(std::move(tokens));
  consolle_clear();
  consolle << "Deb level is: " << deblev << "\n";
  // Must be the first instruction after the reset, so that it lies at address 0, where a jump with
  // an unset target would arrive.
  addMnemonics(mnemoinic::THROW, 0);
  addComment("THROW - In case some jumps to 0, we throw an exception");

  reportUnclosedOpenings();
  compileTopLevel();
  checkFunctionIds();

  // Errors from all the steps above count, including duplicate function IDs, so a package with any
  // of them is not saved.
  if (error_counter == 0)
    saveProduct(outputPath);
  if (deblev != 0)
    listPoolsAndGlobals();
  // The pools are emptied after failed compiles as well. Each pool is cleared together with its
  // index, or a lookup could return the position of an entry that is gone.
  string_literals2.clear();
  number_literals.clear();
  stringPoolIndex.clear();
  numberPoolIndex.clear();
  if (deblev > 2)
    dumpTokens(original);
}

void clearGlobalParserData() {
  clear_all_packages();
  releaseTables();
}
