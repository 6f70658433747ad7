// Package installer and linker: package text in, installed `package` record out.
//
// `installPackage` decodes package text (or bare base64 of a body) and hands the body to
// `install_package_body`, which the package writer calls with the bytes it built. It
// reads every section,
// checks the function records and the code (packages/code_verifier.h), links the new
// package's calls to installed packages (outward) and installed packages' calls to it
// (inward), then places the record in `pack` (replacing a package of the same name in
// place, else appending), rebuilds the function maps, registers its FileMaker functions
// and gives its globals fresh value cells (through the hooks of packages/package_state.h).
//
// All checks run before anything outside the local record changes, except inward linking,
// whose changes are undone by `RollBackLinking` when a later entry fails: a failed
// installation leaves `pack` and the maps as they were. Single-threaded, like `pack`.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// One undo entry of inward linking.
struct BackupIndexes {
  std::int32_t package_index = 0;      // package whose link table was changed
  std::int32_t link_index = 0;         // entry in that table
  std::int32_t old_package_index = 0;  // the entry's previous package index
  std::int32_t old_label_index = 0;    // the entry's previous label index
};

// Installs package text. Answers false (with the messages listed) for:
//  - a START line without "=== END ===" after it: console "\nThe package has START tag,
//    but no end tag - cannot install this file\n";
//  - an empty decoded body (no message);
//  - a wrong magic: diagnostics channel (core/diagnostics_channel.h) "Header signature is
//    wrong, looks not as a compiled source - or has been tampered with".
// Throws Base64DecodeError for a character outside the base64 alphabet, the archive
// exceptions for a truncated or malformed section, and std::runtime_error for link
// errors and for records or code the compiler cannot have written ("\nDamaged package: "
// + name + ", " + what is wrong); these texts are also written to the console buffer.
// Answers true when installed.
bool installPackage(std::string text);

// What an installation's failure `error` says, in words: the installer's own texts as
// they are (without their leading line end); damage the readers found (text that is no
// base64, an archive cut short or garbled) as "Damaged package: " and what is wrong.
std::string install_failure_text(const std::exception& error);

// Installs a decoded package body: as installPackage from the decoded bytes on (the
// decoded-length progress line, an empty body, the header checks, sections, links).
bool install_package_body(std::string body);

// Restores the package and label index of every entry's link, in order.
void RollBackLinking(const std::vector<BackupIndexes>& backups);
