// The compiler's process-wide state, in one place.
//
// The compiler is a set of free functions over this state; there is no compiler
// object. It is single-threaded and not reentrant: one compile runs at a time on the
// caller's thread, and nothing here is locked. The state lives in namespace
// `compiler` so that its names (pc, sp, ...) never meet the virtual machine's; keep
// this header out of VM code. Every variable says when it is reset; the resets live
// in the reset functions at the end of this header, never in statement compilers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/token.h"
#include "packages/package_records.h"

struct CompiledPackage;
// Writes and installs the compiled tables; sets `internal_storage` to the package
// text (empty path) or the path. May shorten `product.name` in place.
using ProductSaver = void (*)(CompiledPackage& product, const std::string& path,
                              std::string& internal_storage);

namespace compiler {

// One parameter or local variable of the package being compiled, for the
// local-variable debug lines of the string pool.
struct Localvariables {
  std::string function_name; // lower case
  std::string variable_name; // lower case
  int index = 0;             // slot among the function's locals
  var_types type = TYPE_UNDEFINED;

  Localvariables() = default;
  Localvariables(std::string function, std::string name, int slot, var_types value_type);

  // "loc170@/" + function + "/" + variable + "/" + index + "/" + type + "\n".
  std::string str() const;
};

// A macro of the function being compiled.
struct zylmacro {
  std::string name;         // lower case
  std::string display_name; // as written
  std::vector<toc> body;    // body tokens after one placeholder token
  std::vector<var_types> param_types;
  std::vector<std::string> param_names;
  std::vector<std::string> param_display_names;
};

// Where listings and diagnostics go: the plug-in writes them into the console
// buffer, the standalone compiler to its standard output and error streams.
enum class ListingHost { Plugin, Standalone };

// --- tokenizer ------------------------------------------------------------------

// Source lines of the last tokenized text: entry k is line k + 1, without its line
// end. Lines that end inside a comment or a literal are stored trimmed. Emptied and
// refilled by every tokenize() call; kept until the next one.
extern std::vector<std::string> linebuffer;

// Block comments, quoted texts and "@@" texts of the last tokenized text that its end
// cut off: one entry per opening, its text the opening delimiter ("/*", a quote or
// "@@") at the opening's line and column. Refilled by every tokenize() call; each
// compile of the tokens reports them as errors.
extern std::vector<toc> unclosedOpenings;

// --- token cursor (reset at compile start) --------------------------------------

extern std::vector<toc> gtoc;     // tokens being compiled; macro expansions are inserted
extern std::int64_t toc_count;    // number of tokens in gtoc
extern std::int64_t toc_pnt;      // index of the current token; may run past toc_count
extern int curline;               // source lines already copied into the listing
extern int parenthesisLevel;      // "(" minus ")" consumed by next_token; also per function/pre-pass
extern bool inPreParsing;         // a scan ahead is running; suppresses the source listing

// --- listing settings (only their setters change them) --------------------------

extern int deblev;                       // listing/debug level
extern std::string ListingOutputFormat;  // last format given to SetListingFormat
extern bool isTM;                        // "TM" diagnostics selected; never cleared
extern std::string SourceFile;           // file name of the "TM" diagnostics
extern ListingHost listingHost;          // plug-in (default) or standalone compiler
extern std::ostream* standardOutput;     // standalone listing stream; std::cout by default
extern std::ostream* standardError;      // standalone "TM" diagnostics; std::cerr by default

// --- diagnostics (reset at compile start) ---------------------------------------

extern int error_counter;         // fatal diagnostics of the current compile
extern bool sizeLimitReported;    // "Package too large" already reported in this compile
extern int nestingDepth;          // open bodies and expressions, bounded by kMaxNestingDepth
extern bool errorLimitReported;   // "Too many errors" reported: later diagnostics are dropped
extern bool errorLimitAborts;     // reaching the error limit ends the compile (ErrorLimitScope)

// --- emission and pools (reset at compile start) --------------------------------

extern std::vector<std::int16_t> binary;            // code words
extern int pc;                                      // words in binary: next address
extern std::vector<std::string> string_literals2;   // string pool
extern std::vector<std::string> number_literals;    // number pool, numbers as text
// First index of each pool text: keeps first-match lookups linear in the compile.
extern std::unordered_map<std::string, int> stringPoolIndex;
extern std::unordered_map<std::string, int> numberPoolIndex;

// --- type stack (reset at compile start) ----------------------------------------

inline constexpr int kTypeStackSize = 300;
extern int typestack[kTypeStackSize]; // var_types of the values the code leaves
extern int sp;                        // top entry of typestack, -1 when empty
extern int stackProtectLevel;         // level guarded by an enclosing for loop, else -1

// --- nesting counters (reset at compile start) ----------------------------------

extern int forLoopLevel;   // enclosing for loops
extern int loopLevel;      // enclosing loops of any kind; also reset per function
extern int trycatchlevel;  // enclosing TRY statements
extern int incatchblock;   // non-zero inside a CATCH block

// --- tables of the package (reset at compile start) -----------------------------

extern std::vector<label> labels;                  // functions compiled so far
extern std::unordered_map<std::string, int> labelIndex;  // first label of each name
extern std::unordered_map<std::string, int> globalIndex; // first global of each name
extern std::vector<variable> globals;              // global variables
extern std::vector<variable> locals;               // locals of the current function
extern std::vector<Localvariables> localStack;     // every parameter and local of the package
extern std::vector<bool> seenDeclaredInPass2;      // per local: its declaration was compiled
extern std::vector<std::string> usePackages;       // names of the use statements
extern std::vector<linktable> extrefs;             // calls into other packages
extern std::string PackageName;                    // from the package statement, "STD" else
extern std::string PackageInfo;                    // description, "Nameless package" else
extern std::string CurrentFunctionName;            // lower case; set per function
extern std::vector<zylmacro> definedMacros;        // macros of the current function
extern std::vector<int> breakJmpDest;              // operand indexes of pending break jumps
// One entry per enclosing loop or case statement: the trycatchlevel at its start, so
// that a break knows whether it leaves a TRY statement. Empty: break is not allowed.
extern std::vector<int> breakScopes;

// Token range of a macro expansion still being compiled, and how many expansions
// it lies in (1 for an expansion written in the function's own text).
struct MacroExpansion {
  std::int64_t begin = 0; // index in gtoc of the first inserted token
  std::int64_t end = 0;   // index one past the last inserted token
  int depth = 1;
};
// Expansions the cursor may still be inside; bounds recursive macros.
extern std::vector<MacroExpansion> macroExpansions;

// The compiled package text (empty output path) or the output path, set by the
// product hand-over; the compile entry (compiler/compile.h) empties it before a compile.
extern std::string internal_storage;

// --- product hand-over (a setting: only setProductSaver changes it) -----------------

// Where a compiled package goes (compiler/package_driver.h); null: the package writer.
extern ProductSaver productSaver;

// --- resets ---------------------------------------------------------------------

// Start of a compile: every table, counter and pending break; the tokens become `tokens`.
void resetForCompile(std::vector<toc> tokens);

// Start of a function definition.
void resetForFunction();

// Shutdown: empties every table and gives the storage back.
void releaseTables();

} // namespace compiler
