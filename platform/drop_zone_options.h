// A drop zone's options and the readers of its definition texts: the coordinate text
// ("left top right bottom") and the options text (a JSON object), plus the trace text
// the options write to the console.
//
// Both readers take outside input and never throw: a bad coordinate text is reported as
// invalid, a bad options text falls back to the defaults key by key.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// A colour with components from 0 to 1.
struct RGBAColor {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;
  friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

struct DropZoneOptions {
  std::vector<std::string> acceptUTIs; // "accept", kept unchanged and traced
  std::vector<std::string> extensions; // lower case, no leading dot; empty accepts every file
  bool allowDirectories = false;       // kept and traced
  bool copyOnDrop = true;              // kept and traced
  bool highlight = true;               // fill the zone with the highlight colour
  double opacity = 0.12;               // alpha factor while no acceptable drag is over the zone
  double dragOpacity = 0.25;           // alpha factor while an acceptable drag is over it
  bool border = true;                  // stroke the rounded accent border
  bool debug = false;                  // kept and traced
  RGBAColor highlightColor{0.0, 0.48, 1.0, 1.0};
  friend bool operator==(const DropZoneOptions&, const DropZoneOptions&) = default;
};

// One key of the options text: its name, the kind of value, what it does.
struct DropZoneOptionKey {
  const char* key;
  const char* kind;
  const char* meaning;
};

// The keys parseOptions reads, in the order it applies them, with their defaults as text.
struct DropZoneOption {
  DropZoneOptionKey key;
  std::string fallback;
};
std::vector<DropZoneOption> DropZoneOptionKeys();

// Reads "left top right bottom" (four decimal numbers separated by white space; anything
// after the fourth is ignored) into x = left, y = top, w = right - left, h = bottom - top.
// The outputs are written as soon as four numbers were read; the text is valid only when
// w and h are not negative. A null text, fewer than four numbers or a number that is not
// finite is invalid.
bool parseCoords(const char* text, double& x, double& y, double& w, double& h);

// Reads the options text. A null or empty text, a JSON syntax error or a value that is
// not an object give the defaults. The keys are applied in a fixed order; the first
// value that cannot be converted (an opacity that is no number, a colour that is no
// colour) ends the reading with the keys before it applied.
DropZoneOptions parseOptions(const char* text);

// A text split at commas (pieces trimmed, empty ones dropped), the string elements of an
// array, or nothing for any other value.
std::vector<std::string> getStringList(const nlohmann::json& value);

// Booleans, numbers (true when not 0) and the words t/yes/true/y/on/1 and
// f/false/no/n/off/0 (trimmed, any case; an empty text is false); anything else gives
// `default_value`.
bool asBoolFlexible(const nlohmann::json& value, bool default_value);

// "opt{highlight=true, border=true, copyOnDrop=true, allowDirs=false, opacity=0.12,
// dragOpacity=0.25, extensions=[pdf,jpg], acceptUTIs=[], debug=false}"
std::ostream& operator<<(std::ostream& out, const DropZoneOptions& options);
