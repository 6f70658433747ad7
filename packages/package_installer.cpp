// Package installer and linker.
#include "packages/package_installer.h"

#include <ostream>
#include <stdexcept>
#include <utility>

#include "core/consolle.h"
#include "core/diagnostics_channel.h"
#include "packages/base64.h"
#include "packages/code_verifier.h"
#include "packages/function_registration.h"
#include "packages/package_format.h"
#include "packages/package_state.h"
#include "packages/portable_archive.h"

namespace {

// Above this header length the installer warns (and goes on).
constexpr std::int32_t kPlausibleHeaderLength = 2000;

// Writes a link error to the console buffer and throws it.
[[noreturn]] void fail_link(const std::string& message) {
  consolle << message;
  throw std::runtime_error(message);
}

void write_progress(const std::string& text) {
  if (std::ostream* out = package_progress_stream()) *out << text;
}

// Index of the first function named `name`, or -1.
int find_label(const std::vector<label>& labels, const std::string& name) {
  // Of several functions with the same name the first one wins, so links always resolve to the
  // lowest index.
  for (std::size_t j = 0; j < labels.size(); ++j)
    if (labels[j].name == name) return static_cast<int>(j);
  return -1;
}

// Index in `pack` of the package named `name`, or -1.
int find_package(const std::string& name) {
  for (std::size_t k = 0; k < pack.size(); ++k)
    if (pack[k].name == name) return static_cast<int>(k);
  return -1;
}

// Parameter-type and return-type comparison shared by both link directions; answers the
// failure text, or an empty text when the entry matches `callee`.
std::string signature_mismatch(const linktable& entry, const label& callee) {
  // Walks the entry's types only, so extra parameters of the callee would go unnoticed; both
  // callers therefore compare the parameter counts first. The position in the message counts from
  // 1.
  for (std::size_t i = 0; i < entry.param_types.size(); ++i) {
    if (i >= callee.param_types.size() || entry.param_types[i] != callee.param_types[i])
      return "\nFunction " + entry.function_name + " is called with mismatching parameter types for " +
             std::to_string(i + 1) + " Parameter";
  }
  if (entry.return_type != callee.return_type)
    return "\nFunction " + entry.function_name + " is called with mismatching return type";
  return {};
}

// --- checks of the package's own tables ------------------------------------------------

bool valid_type(var_types type) { return type >= TYPE_UNDEFINED && type <= kLastVarType; }

bool valid_types(const std::vector<var_types>& types) {
  for (var_types type : types)
    if (!valid_type(type)) return false;
  return true;
}

[[noreturn]] void fail_record(const package& record, const std::string& what) {
  fail_link("\nDamaged package: " + record.name + ", " + what);
}

void check_functions(const package& record) {
  for (const label& function : record.labels) {
    // The sign tests come before the casts to size_t, where a negative value would turn into a
    // huge one. A function in a package without code is refused, since no entry_pc is below a size
    // of 0.
    bool well_formed = function.entry_pc >= 0 &&
                       static_cast<std::size_t>(function.entry_pc) < record.binary.size() &&
                       function.param_count >= 0 &&
                       function.param_types.size() == static_cast<std::size_t>(function.param_count) &&
                       valid_type(function.return_type) && valid_types(function.param_types);
    if (!well_formed) fail_record(record, "malformed record of function " + function.name);
  }
  for (const linktable& entry : record.extrefs) {
    // Types and count must agree here because linking compares the counts as numbers but walks the
    // types by the length of the list.
    bool well_formed = entry.param_count >= 0 &&
                       entry.param_types.size() == static_cast<std::size_t>(entry.param_count) &&
                       valid_type(entry.return_type) && valid_types(entry.param_types);
    if (!well_formed) fail_record(record, "malformed link to function " + entry.function_name);
  }
  for (const variable& global : record.globals) {
    if (!valid_type(global.type) || !valid_type(global.element_type))
      fail_record(record, "malformed global variable " + global.name);
  }
}

// Refuses code that the compiler cannot have written (packages/code_verifier.h).
void check_code(const package& record) {
  const std::string damage = find_code_damage(record);
  if (!damage.empty()) fail_link("\nDamaged package: " + record.name + ", " + damage);
}

// --- linking -------------------------------------------------------------------------------

// Resolves the new package's calls into installed packages (and into itself). Entries
// naming a package that is not installed are marked unresolved.
void link_outward(package& record, int target) {
  for (linktable& entry : record.extrefs) {
    // A call into the package itself takes the target index directly: the record is not in `pack`
    // yet, and a package of that name found there would be the old one about to be replaced.
    int k = entry.package_name == record.name ? target : find_package(entry.package_name);
    if (k < 0) {
      // A missing package is no error, so packages can be installed in any order; link_inward
      // fills these indexes in when the named package arrives.
      entry.package_index = kUnresolvedLink;
      entry.label_index = kUnresolvedLink;
      continue;
    }
    // For a call into itself the functions of the new record are searched, not those of the
    // version it replaces, whose order and signatures may differ.
    const package& callee_package =
        entry.package_name == record.name ? record : pack[static_cast<std::size_t>(k)];
    int j = find_label(callee_package.labels, entry.function_name);
    if (j < 0)
      fail_link("\nFunction " + entry.function_name + " Does not exists in package " +
                callee_package.name);
    const label& callee = callee_package.labels[static_cast<std::size_t>(j)];
    if (entry.param_count != callee.param_count)
      fail_link(
          "\nLink error: Calling external function with wrong number of parameters. Function: " +
          entry.function_name);
    // The indexes may be set before the signature is compared, because they belong to a record
    // that is dropped when the installation fails; no backup is needed.
    entry.package_index = k;
    entry.label_index = j;
    std::string mismatch = signature_mismatch(entry, callee);
    if (!mismatch.empty()) fail_link(mismatch);
  }
}

// Points the calls of installed packages at the new package; every change is recorded in
// `backups`, and undone before a failure is thrown.
void link_inward(const package& record, int target, std::vector<BackupIndexes>& backups) {
  // Restores all links changed so far before throwing, so a refused package leaves the installed
  // ones calling what they called before.
  auto fail = [&](const std::string& message) {
    RollBackLinking(backups);
    fail_link(message);
  };
  for (std::size_t k = 0; k < pack.size(); ++k) {
    // Skips the version being replaced, whose links disappear with it; the new record's calls to
    // itself were already resolved by link_outward.
    if (pack[k].name == record.name) continue;
    std::vector<linktable>& links = pack[k].extrefs;
    for (std::size_t i = 0; i < links.size(); ++i) {
      linktable& entry = links[i];
      if (entry.package_name != record.name) continue;
      // Links that were already resolved are looked up again too, since a new version may order
      // its functions differently. A replacement that lacks a function still called by another
      // package is refused.
      int j = find_label(record.labels, entry.function_name);
      if (j < 0)
        fail("\nFunction " + entry.function_name + " Does not exists in this package " + record.name);
      const label& callee = record.labels[static_cast<std::size_t>(j)];
      if (entry.param_count != callee.param_count)
        fail("\nLink error: Function " + entry.function_name +
             " is calling this implementation with different number of parameters: ");
      std::string mismatch = signature_mismatch(entry, callee);
      if (!mismatch.empty()) fail(mismatch);
      // The old indexes must be saved before the two assignments below overwrite them. If package
      // 3 has link 5 pointing at package 1, function 2, the backup is {3, 5, 1, 2}.
      backups.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(i),
                         entry.package_index, entry.label_index});
      entry.package_index = target;
      entry.label_index = j;
    }
  }
}

// Puts the record at `target`: over the package it replaces, or appended.
void place_record(package&& record, int target) {
  if (static_cast<std::size_t>(target) < pack.size()) {
    // Must come before the move: the function IDs to release are known only from the old record,
    // which the assignment overwrites.
    unregister_package_functions(pack[static_cast<std::size_t>(target)]);
    pack[static_cast<std::size_t>(target)] = std::move(record);
    return;
  }
  pack.push_back(std::move(record));
}

void report_start_without_end() {
  static constexpr char kMessage[] =
      "\nThe package has START tag, but no end tag - cannot install this file\n";
  if (std::ostream* out = install_message_stream()) {
    *out << kMessage;
    return;
  }
  consolle << kMessage;
}

}  // namespace

void RollBackLinking(const std::vector<BackupIndexes>& backups) {
  // Backups address entries by position, so they are valid only while no package or link has been
  // added, removed or reordered since they were taken. Each link is saved at most once per
  // installation, so the order of restoring does not matter.
  for (const BackupIndexes& backup : backups) {
    linktable& entry = pack[static_cast<std::size_t>(backup.package_index)]
                           .extrefs[static_cast<std::size_t>(backup.link_index)];
    entry.label_index = backup.old_label_index;
    entry.package_index = backup.old_package_index;
  }
}

std::string install_failure_text(const std::exception& error) {
  if (dynamic_cast<const Base64DecodeError*>(&error) != nullptr)
    return "Damaged package: the package text holds characters that are not base64";
  // Tested ahead of the general archive error below, so that a malformed number keeps its own text
  // even when the exception is of both types.
  if (dynamic_cast<const eos::portable_archive_exception*>(&error) != nullptr)
    return "Damaged package: a number in the package is malformed";
  if (const auto* archive = dynamic_cast<const eos::archive_exception*>(&error)) {
    if (archive->code == eos::archive_exception::input_stream_error)
      return "Damaged package: the package ends before its contents do";
    return "Damaged package: the contents of the package are malformed";
  }
  std::string text = error.what();
  // Link errors begin with an LF to start a new line in the console buffer; exactly one is
  // removed, so "\nFunction f ..." becomes "Function f ...".
  if (!text.empty() && text.front() == '\n') text.erase(0, 1);
  return text;
}

// Answers false when the END marker is missing, when the body decodes to nothing or when its
// signature is wrong; damaged contents and link errors leave as exceptions, which
// install_failure_text turns into a message.
bool installPackage(std::string text) {
  EnvelopeContent content = extract_base64(text);
  if (content.start_without_end) {
    report_start_without_end();
    return false;
  }
  return install_package_body(base64_decode(content.base64));
}

// Works in three stages: read everything into a local record, check it, then link and place it.
// Until link_inward runs, the installed packages keep their contents and links, so a failure
// before that needs no undoing.
bool install_package_body(std::string body) {
  write_progress("\n The package length when decoded is " + std::to_string(body.size()) + "\n");
  if (body.empty()) return false;

  PackageBodyReader reader(body);
  if (reader.header_length() > kPlausibleHeaderLength)
    diagnostics_channel() << "Header info is wrong, looks not as a compiled source - or has been tampered with";
  file_header header = reader.read_header();
  // Stops before any other section is read, because the sizes in a header with the wrong signature
  // mean nothing.
  if (header.magic != kPackageMagic) {
    diagnostics_channel() << "Header signature is wrong, looks not as a compiled source - or has been tampered with";
    return false;
  }
  write_progress("\n: Package read: " + header_name(header) + "Size of binary: " +
                 std::to_string(header.code_size));

  CompiledPackage tables;
  reader.read_sections(header, tables);
  package record;
  record.name = header_name(header);
  int target = find_package(record.name);
  // A name not yet installed gets the index just past the end, which is where place_record will
  // append it; linking can thus use the final index before the record is in `pack`.
  if (target < 0) target = static_cast<int>(pack.size());
  // The table follows the description, so it can only be read after read_sections. For any other
  // version extrefs stays empty and link_outward has nothing to resolve.
  if (header.version == kPackageVersionWithLinks) reader.read_link_table(tables.extrefs);
  record.binary = std::move(tables.binary);
  record.labels = std::move(tables.labels);
  record.string_literals = std::move(tables.string_literals);
  record.number_literals = std::move(tables.number_literals);
  record.globals = std::move(tables.globals);
  record.info = std::move(tables.info);
  record.extrefs = std::move(tables.extrefs);

  // Has to precede check_code, which relies on each entry_pc lying inside the code.
  check_functions(record);
  check_code(record);
  // Room for an appended record now, so that nothing can fail once links were changed.
  if (static_cast<std::size_t>(target) == pack.size() && pack.size() == pack.capacity())
    pack.reserve(pack.size() * 2 + 1);
  // Changes only the new record, so it goes before link_inward: its failures then leave nothing to
  // restore in the installed packages.
  link_outward(record, target);
  std::vector<BackupIndexes> backups;
  link_inward(record, target, backups);

  // From here on `record` is moved from, and the package must be reached through `pack`.
  place_record(std::move(record), target);
  rebuildFunctionMap();
  package& installed = pack[static_cast<std::size_t>(target)];
  // Follows place_record, which releases the IDs of the replaced version; an ID used by both
  // versions thus ends up registered for the new one.
  register_package_functions(installed);
  // Values start afresh with each installation; when no initializer hook is set, the vector simply
  // stays empty.
  installed.global_values.reset();
  if (GlobalValuesInitializer initialize = global_values_initializer_hook()) initialize(installed);
  return true;
}
