// The plug-in's string table: names, configuration text and function prototypes, read
// by number. The table is the text resource plugin/resources/Localizable.strings,
// embedded at build time; its lines read "StringN" = "text"; with \" \\ and \n escapes
// inside the quotes and /* */ comments between entries.
#pragma once

#include "fmx/text.h"

#include <map>
#include <string>
#include <string_view>

// The embedded resource text (generated source).
extern const char* const kEmbeddedBundleStrings;

// A parsed string table: number -> UTF-16 text.
using BundleStrings = std::map<unsigned long, std::u16string>;

// Parses resource text; malformed lines are skipped.
BundleStrings parse_bundle_strings(std::string_view resource);

// The embedded table, parsed on first use.
const BundleStrings& embedded_bundle_strings();

// The lookup of Sub_OSXLoadString against `table`: 0 without looking when buffer is null
// or count < 2; 0 and the buffer untouched when the id is missing or its text has
// count - 1 units or more; otherwise the text and a terminating zero are copied and its
// length is answered.
long load_bundle_string(const BundleStrings& table, unsigned long id, char16_t* buffer, long count);

// The bundle reference of the current call structure (the loaded plug-in's path).
const char* GetPluginBundle();

// Sets the buffer empty, then copies string `id` and a zero when it is shorter than
// size - 1 units.
void ReadString(char16_t* buffer, unsigned size, unsigned id);

// load_bundle_string against the plug-in's table.
long Sub_OSXLoadString(unsigned long id, char16_t* buffer, long count);

// String `id` read into a 1024-unit buffer and assigned to `text`; with cut, everything
// from the first "(" is removed.
void Do_GetString(unsigned long id, fmx::Text& text, bool cut);
