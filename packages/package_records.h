// Records that the compiler fills and the package format stores.
//
// `file_header` heads every compiled package, `label` describes one function,
// `variable` one global (or, in the compiler, one local) variable and `linktable`
// one call into another package. Fields, their widths and their order are those of
// the stored format: the package writer and reader walk them in exactly this order,
// so never reorder, retype or insert fields. Plain values; copying copies every field.
//
// Each record's `serialize` member lists its fields in stored order; the portable
// archives (packages/portable_archive.h) use it both to save and to load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/value_types.h"

// Marks a compiled package (hexadecimal FC580C).
inline constexpr std::int32_t kPackageMagic = 16537612;
// Longest package name stored in `file_header::name`; the rest of the array is NUL.
inline constexpr std::size_t kPackageNameMaxLength = 98;
// `file_header::version` value announcing the link-table section.
inline constexpr std::int16_t kPackageVersionWithLinks = 2;

struct file_header {
  std::int32_t magic = kPackageMagic;
  char name[100] = {};             // package name, NUL-padded
  std::int32_t code_size = 0;      // byte length of the code archive
  std::int16_t labels_size = 0;    // byte length of the function archive
  std::int32_t strings_size = 0;   // byte length of the string archive
  std::int32_t numbers_size = 0;   // byte length of the number archive
  std::int16_t globals_size = 0;   // byte length of the global archive
  std::int32_t info_size = 0;      // byte length of the description archive
  std::int16_t version = kPackageVersionWithLinks;
  std::int16_t reserved1 = 0;      // the five reserved fields are always zero
  std::int16_t reserved2 = 0;
  std::int32_t reserved3 = 0;
  std::int64_t reserved4 = 0;
  char reserved5[65] = {};

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar & magic & name & code_size & labels_size & strings_size & numbers_size & globals_size &
        info_size & version & reserved1 & reserved2 & reserved3 & reserved4 & reserved5;
  }
};

struct label {
  std::string name;                             // lower case; key of the name map
  std::string display_name;                     // as written in the source
  std::int32_t entry_pc = 0;                    // code-word index of the function's ENTER
  std::int16_t param_count = 0;
  var_types return_type = TYPE_UNDEFINED;       // 0 while no return type is known
  std::vector<var_types> param_types;           // arrays as TYPE_ARRAY
  std::vector<std::string> param_names;         // lower case
  std::vector<std::string> param_display_names; // as written
  bool has_return_value = false;                // calls may use the returned value
  std::int16_t function_id = 0;                 // 0, or a FileMaker function id 100..32767

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar & name & display_name & entry_pc & param_count & return_type & param_types & param_names &
        param_display_names & has_return_value & function_id;
  }
};

struct variable {
  std::string name;                        // lower case
  var_types type = TYPE_UNDEFINED;
  std::int16_t index = 0;                  // position in its list: the load/store operand
  std::int16_t reserved = 0;               // 0 for globals
  var_types element_type = TYPE_UNDEFINED; // element type of an array, else 0

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar & name & type & index & reserved & element_type;
  }
};

struct linktable {
  std::string function_name;          // called function, lower case
  std::string package_name;           // package that defines it
  std::int32_t label_index = 0;       // its index in that package's labels; re-resolved at install
  std::int32_t package_index = 0;     // that package's index in the installed list; re-resolved
  std::int16_t param_count = 0;       // the callee's signature when the caller was compiled
  var_types return_type = TYPE_UNDEFINED;
  std::vector<var_types> param_types;
  bool has_return_value = false;

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar & function_name & package_name & label_index & package_index & param_count & return_type &
        param_types & has_return_value;
  }
};
