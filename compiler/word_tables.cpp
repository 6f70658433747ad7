// Literal word lists of the language.
#include "compiler/word_tables.h"

#include <initializer_list>

#include "core/excel_functions.h"

namespace {

// Each word is copied into a std::string owned by the set. All sixteen rows are taken, including
// "array" and "void", which declare nothing by themselves.
WordSet typeWordSet() {
  WordSet words;
  for (const TypeWord& entry : kTypeWords)
    words.emplace(entry.word);
  return words;
}

// The listed words and the word of every spreadsheet operation.
WordSet functionWordSet(std::initializer_list<std::string_view> listed) {
  // Both sources go into one set, so a word that occurs in the list and among the spreadsheet
  // operations is stored once. A new spreadsheet operation becomes a function word through its own
  // table, without an entry in the list below.
  WordSet words;
  for (const std::string_view word : listed)
    words.emplace(word);
  for (const ExcelOperation& operation : kExcelOperations)
    words.emplace(operation.word);
  return words;
}

// The type words an "array" before them merges with.
OrderedWordSet arrayElementWordSet() {
  // Ten of the sixteen type words pass the filter. "json" does, so "array json" merges, while
  // "xml", the two reference types, "container", "array" and "void" do not.
  OrderedWordSet words;
  for (const TypeWord& entry : kTypeWords)
    if (entry.array_element)
      words.emplace(entry.word);
  return words;
}

} // namespace

// The sets in this file are filled by dynamic initialization at program start, so the initializer
// of a global in another source file must not read them. The closed-up forms "endif", "endfor",
// "endwhile", "endcase", "endtry" and "endmacro" match the words of endTokens one for one; a word
// added there needs its joined form here too, or the one-word spelling is not recognised as
// reserved.
const WordSet reserved_words = {
    "package", "function", "end", "return", "use", "macro", "endmacro", "for", "endfor", "in",
    "if", "endif", "elseif", "else", "then", "do", "while", "endwhile", "repeat", "until",
    "case", "endcase", "default", "break", "or", "xor", "and", "not", "throw", "print",
    "functionid", "print_debugg", "set_markdown_css_path", "set_markdown_html_root",
    "set_standard_date_format", "set_decimal_point", "set_locale", "try", "catch", "endtry",
    "tryagain", "xmlattributes", "clear", "sort_array",
};

// Conversion calls such as int(x) are not listed, since their words are type words.
// "xmlattributes" stands both here and in reserved_words, so code that tests both sets gets true
// twice and its order of tests decides the outcome.
const WordSet functions_words = functionWordSet({
    "sqrt", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "fact", "logln", "log10",
    "open", "close", "read", "readline", "write", "mod", "floor", "length", "bytes", "left",
    "right", "mid", "pos", "between", "substring", "substitute", "round", "abs", "eval",
    "format", "valuecount", "getvalue", "patterncount", "sizeof", "systemcommand",
    "jsonarray", "file_exists", "directory_exists", "delete_file", "create_directory",
    "list_files", "delete_directory", "temporary_directory", "desktop_directory",
    "documents_directory", "home_directory", "applicationsupport_directory", "file_size",
    "modified_date", "move_file", "copy_file", "select_file", "select_directory",
    "save_file_dialogue", "confirm", "alert", "request", "absolute_path", "lower", "upper",
    "proper", "from_utf", "to_utf", "trimboth", "trimleft", "trimright", "now", "usec",
    "char", "ascii", "explode", "implode", "markdown2html", "mdsnippet", "regex_match",
    "regex_search", "regex_extract", "regex_replace", "sql_query", "sql_getrow", "executesql",
    "sql_getrowcount", "sql_getcolumncount", "sql_close", "mysql_connect", "executemysql",
    "mysql_close", "mysql_query", "mysql_getrow", "mysql_getrowcount", "mysql_getcolumncount",
    "_", "_n", "zyl_clear_translation", "zyl_updatepot", "zyl_load_translationpo", "http_get",
    "http_post", "http_basic_auth", "http_put", "http_delete", "http_patch", "url_encode",
    "url_decode", "create_httpform", "add_httpform_object", "list_httpform_objects",
    "get_httpform_object", "open_zip", "close_zip", "signwithcert", "signwithsecret",
    "extractcertchainbase64", "base64_encode", "base64_decode", "base32_encode",
    "base32_decode", "generate_otp_secret", "get_otp_code", "check_otp_code", "create_hash",
    "create_hmac", "sign_rsa", "pem_from_p12", "encrypt", "decrypt", "create_key",
    "create_iv", "verify_rsa", "list_keys", "find", "findelement", "xmlattributes",
    "has_xmlattributes", "node_exists", "remove_node", "node_isarray", "node_isobject",
    "send_email", "connect_imap", "set_imap_folder", "findinarray", "getjsonarray",
    "container_loadfile", "getcontainer", "container_getdata", "container_getfilename",
    "get_imagesize", "excel_gettableinfo", "excel_settableoptions", "min_", "max_",
});

// Derived from kTypeWords, so a new type word is added as a row there and reaches this set without
// further edits.
const WordSet typedef_words = typeWordSet();

// "true" and "false" belong to this set and not to the reserved words, so isReservedWord returns
// false for them.
const WordSet constant_words = {
    "pi", "e", "base64enc", "hexenc", "binary", "md5", "sha1", "sha256", "sha384", "sha512",
    "aes128cbc", "aes192cbc", "aes256cbc", "linetype_hair", "linetype_dotted",
    "linetype_dashdot", "linetype_dashdotdot", "linetype_dashed", "linetype_double",
    "linetype_medium", "linetype_mediumdashed", "linetype_mediumdashdot",
    "linetype_mediumdashdotdot", "linetype_slantdashdot", "linetype_thick", "linetype_thin",
    "iswindows", "ismac", "islinux", "isserver", "false", "true", "last_error",
    "http_status_code", "http_headers", "appversion", "pluginversion",
};

// Every converter has its reverse in the list, as in2cm has cm2in; a new unit needs both words to
// keep that pairing. The spellings are part of the language: a source word matches only the exact
// form given here, "leage2m" included.
const WordSet value_converters = {
    "in2cm", "cm2in", "chain2m", "fathom2m", "furlong2m", "leage2m", "lighty2m", "m2chain",
    "m2fathom", "m2furlong", "m2leage", "m2lighty", "angstrom2m", "m2angstrom", "au2m",
    "m2au", "fldr2ml", "floz2l", "ukfloz2l", "gal2l", "ukgal2l", "gill2l", "usdrypk2l",
    "pt2l", "ukpt2l", "usdrypt2l", "qt2l", "ukqt2l", "usdryqt2l", "ml2fldr", "l2floz",
    "l2ukfloz", "l2gal", "l2ukgal", "l2gill", "l2usdrypk", "l2pt", "l2ukpt", "l2usdrypt",
    "l2qt", "l2ukqt", "l2usdryqt", "c2f", "f2c", "c2k", "f2k", "k2c", "k2f", "amu2g",
    "carat2g", "cental2kg", "dram2g", "grain2g", "hundredwt2kg", "n2kg", "oz2g", "dwt2g",
    "lb2kg", "quarter2kg", "stone2kg", "troyoz2g", "g2amu", "g2carat", "kg2cental", "g2dram",
    "g2grain", "kg2hundredwt", "kg2n", "g2oz", "g2dwt", "kg2lb", "kg2quarter", "kg2stone",
    "g2troyoz",
};

// Holds the second word alone, without "end". shouldCombineStruct looks a word up here once "end"
// precedes it, so "end try" becomes the "endtry" that tryendtry passes to parse_code as its
// terminator.
const OrderedWordSet endTokens = {"if", "for", "while", "case", "try", "macro"};

// Follows the array_element column, so changing that flag in a row changes which words merge after
// "array".
const OrderedWordSet arrayTokens = arrayElementWordSet();

// The comparison is exact, byte for byte, and nothing here changes case: "IF" is not found, so the
// caller must pass the word in lower case. Searching by string_view needs both the transparent
// hash and std::equal_to<>; without either of them these calls would not compile.
bool isReservedWord(std::string_view text) { return reserved_words.contains(text); }
bool isFunctionWord(std::string_view text) { return functions_words.contains(text); }
bool isTypedefWord(std::string_view text) { return typedef_words.contains(text); }
bool isConstantWord(std::string_view text) { return constant_words.contains(text); }
bool isValueConverterWord(std::string_view text) { return value_converters.contains(text); }

// A linear search, cheap for sixteen rows. The loop variable has to stay a reference, because the
// returned pointer must refer to the static table and not to a copy that ends with the loop. The
// pointer stays valid for the whole run and must not be freed.
const TypeWord* findTypeWord(std::string_view word) {
  for (const TypeWord& entry : kTypeWords)
    if (entry.word == word)
      return &entry;
  return nullptr;
}

// The mapping cannot be reversed, because "float" and "double" both give TYPE_DOUBLE. "void" and
// an unknown word both give kNoValueType; a caller that must tell them apart has to use
// findTypeWord, which returns a row for "void" and null for the unknown word.
int typeOfTypeWord(std::string_view word) {
  const TypeWord* entry = findTypeWord(word);
  return entry != nullptr ? entry->type : kNoValueType;
}
