// Compiled-package format: the tables of one package, its binary body and its text.
//
// Package text is an envelope of header lines for people, then the body in base64
// between "=== START ===" and "=== END ===". The body is the header length H (4 bytes,
// big-endian), then one portable archive per section: header (`file_header`), code words,
// functions (`label`), string pool, number pool, globals (`variable`), description, and
// for header version 2 the link-table length L (4 bytes, little-endian) and the link
// table (`linktable`). The writer (`build_package_text`) and the reader (`PackageBodyReader`,
// used by the installer) follow that order section by section.
//
// Errors: the writer throws std::length_error for a package the header cannot describe;
// the reader throws the archive exceptions of packages/portable_archive.h. Stateless.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/package_records.h"

// The compiled tables of one package: everything the writer stores. The compiler fills
// one of these from its state (name, description, code, functions, pools, globals,
// link table) and hands it to `save_product` (packages/package_writer.h).
struct CompiledPackage {
  std::string name;                          // package name ("STD" when the source names none)
  std::string info;                          // description, as written in the source
  std::vector<std::int16_t> binary;          // code words
  std::vector<label> labels;                 // function records, in package order
  std::vector<std::string> string_literals;  // string pool, ending with the local-variable lines
  std::vector<std::string> number_literals;  // number pool, numbers as text
  std::vector<variable> globals;             // global variables, index = position
  std::vector<linktable> extrefs;            // calls into other packages
};

// Largest byte size of the function and global archives (16-bit header fields).
inline constexpr std::int64_t kMaxSixteenBitSection = 32767;

// Envelope lines and markers.
inline constexpr std::string_view kPackageTitleLine = "Korvath Binary Package";
inline constexpr std::string_view kStartLine = "=== START ===\n";
inline constexpr std::string_view kEndMarker = "=== END ===";

// The 4 bytes of a 32-bit integer, least significant first.
std::string int32ToBytes(std::int32_t value);

// The 4 bytes of a 32-bit integer, most significant first.
std::string int32ToBigEndianBytes(std::int32_t value);

// "%d-%m-%Y %H:%M:%S" of `when` in the local time zone.
std::string format_compile_time(std::time_t when);

// The binary body of a package and the header-archive length H it starts with.
struct PackageBody {
  std::string bytes;
  std::int32_t header_length = 0;
};

// Serialises every section. The name must already be at most 98 bytes. Throws
// std::length_error when a section does not fit its header field.
PackageBody build_package_body(const CompiledPackage& product);

// Lines 1 to 8 of the package text, each ended by LF.
std::string package_envelope(const std::string& name, std::int32_t header_length,
                             const std::string& info, const std::string& compiled_at);

// Package text split into what the writer stores and what it installs.
struct PackageText {
  std::string envelope;     // lines 1 to 8
  std::string base64;       // the body, 72 characters a line, no final LF
  std::string body;         // the bytes the base64 block encodes
  std::size_t body_size = 0;

  // The whole text: envelope, base64, "\n=== END ===\n".
  std::string full() const;
};

// Builds the whole package text for `product` written at `compiled_at`.
PackageText build_package_text(const CompiledPackage& product, std::time_t compiled_at);

// Result of looking for the base64 block of a package text.
struct EnvelopeContent {
  bool start_without_end = false;  // a START line but no END marker after any
  std::string base64;              // the block, or the whole text when it has no START line
};

// The base64 block between the START line and the LF before "=== END ===". Of several
// START lines (a description may quote the markers, texts may be concatenated) the first
// one whose block up to the next END marker is base64 ending in a line end is taken.
EnvelopeContent extract_base64(std::string_view text);

// Reads the sections of a decoded body in stored order. A section whose size is
// negative or reaches past the body gets only the bytes that exist (none for a negative
// size), so a short body fails with the archive's input stream error.
class PackageBodyReader {
 public:
  explicit PackageBodyReader(std::string_view body) : body_(body) {}

  // H, the first four bytes read big-endian; a shorter body gives the bytes it has.
  std::int32_t header_length() const;
  // Loads the header from the H bytes after the length, and sets the offset behind them.
  file_header read_header();
  // The sections after the header, in stored order (sizes from the header).
  void read_sections(const file_header& header, CompiledPackage& tables);
  // Version 2 only: the link-table length (little-endian) and the link table.
  void read_link_table(std::vector<linktable>& extrefs);

 private:
  template <class T>
  void load_section(T& object, std::int64_t size);

  std::string_view body_;
  std::int64_t offset_ = 0;
};

// The name stored in a header, up to its first NUL.
std::string header_name(const file_header& header);
