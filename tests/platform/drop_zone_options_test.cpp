// Reading a drop zone's coordinate and options texts, and the zone's trace text.
#include "platform/drop_overlay.h"
#include "platform/color_text.h"
#include "platform/drop_zone_options.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

// Checks how the texts of a drop zone are read by feeding literal texts to the coordinate, option,
// colour, list and boolean readers and comparing what comes back. Option values are largely
// checked through the trace: the parsed options are streamed to a string, which is searched for a
// fragment, so these tests depend on the stream format as well as on the reader. Values the trace
// does not show, such as the highlight colour, are compared on the field itself. The last test
// fixes the whole trace text. No state passes between tests.
struct CoordsCase {
  const char* text;
  bool valid;
  // Expected origin and size, while the text gives left, top, right and bottom: "10 20 310 60" has
  // w = 310 - 10 = 300 and h = 60 - 20 = 40. The zeros of the invalid rows are never compared.
  double x, y, w, h;
};

TEST(ParseCoords, ReadsLeftTopRightBottom) {
  const CoordsCase cases[] = {
      {"10 20 310 60", true, 10, 20, 300, 40},
      {"10 20 310 60 0", true, 10, 20, 300, 40},
      {"  10\t20\n310  60  ", true, 10, 20, 300, 40},
      {"5 5 5 5", true, 5, 5, 0, 0},
      {"-10.5 0 9.5 2.25", true, -10.5, 0, 20, 2.25},
      {"10 20 310 60px", true, 10, 20, 300, 40},
      {"10,20,310,60", false, 0, 0, 0, 0},
      {"10 20 310", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"nan 0 1 1", false, 0, 0, 0, 0},
      {"0 0 inf 1", false, 0, 0, 0, 0},
  };
  for (const CoordsCase& c : cases) {
    // Start at -1 so that an output left unwritten cannot pass for a result; with 0, the zero size
    // of "5 5 5 5" would match by accident.
    double x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(parseCoords(c.text, x, y, w, h), c.valid) << c.text;
    if (!c.valid)
      continue;
    EXPECT_DOUBLE_EQ(x, c.x) << c.text;
    EXPECT_DOUBLE_EQ(y, c.y) << c.text;
    EXPECT_DOUBLE_EQ(w, c.w) << c.text;
    EXPECT_DOUBLE_EQ(h, c.h) << c.text;
  }
}

// A right or bottom edge that lies before the left or top is refused, but the size is stored all
// the same: 10 - 50 = -40. Callers have to go by the return value, not by the outputs.
TEST(ParseCoords, NegativeSizeIsInvalidButTheNumbersAreWritten) {
  double x = 0, y = 0, w = 0, h = 0;
  EXPECT_FALSE(parseCoords("50 50 10 10", x, y, w, h));
  EXPECT_DOUBLE_EQ(w, -40);
  EXPECT_DOUBLE_EQ(h, -40);
  // A null text is refused in the same way as an unreadable one.
  EXPECT_FALSE(parseCoords(nullptr, x, y, w, h));
}

// Goes through operator<<, so a change to the stream format shows up in each test that compares
// this string.
std::string trace(const DropZoneOptions& options) {
  std::ostringstream out;
  out << options;
  return out.str();
}

TEST(ParseOptions, MalformedTextsGiveTheDefaults) {
  const DropZoneOptions defaults;
  // The text has to be one JSON object and nothing else: an array, a bare string, a comment or
  // text after the object rejects it as a whole, so the opacity of 0.5 before "trailing" is not
  // taken over either.
  for (const char* text : {"", "[1,2]", "{bad", "\"text\"", "{\"opacity\": 0.5} trailing", "{/*c*/}"})
    EXPECT_EQ(parseOptions(text), defaults) << text;
  EXPECT_EQ(parseOptions(nullptr), defaults);
  EXPECT_EQ(trace(defaults), "opt{highlight=true, border=true, copyOnDrop=true, allowDirs=false, opacity=0.12, "
                             "dragOpacity=0.25, extensions=[], acceptUTIs=[], debug=false}");
}

// Each case: options text and the trace of the options it gives.
struct OptionsCase {
  const char* text;
  // A fragment to be found in the trace, not the whole trace. The comma after a number keeps
  // "opacity=0.5," from matching 0.53, and the small "o" keeps it from matching dragOpacity.
  const char* expected;
};

// Depth and length that could exhaust the stack of a reader recursing once per bracket or
// separator. Length alone does not bring back the defaults: the 200000 commas give empty pieces,
// which are dropped, and "pdf" remains.
TEST(ParseOptions, DeeplyNestedOrHugeTextsGiveTheDefaults) {
  const std::string nested = "{\"accept\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(parseOptions(nested.c_str()).acceptUTIs, std::vector<std::string>{});
  const std::string unclosed = std::string(100000, '{');
  EXPECT_EQ(parseOptions(unclosed.c_str()), DropZoneOptions{});
  const std::string many = "{\"extensions\": \"" + std::string(200000, ',') + "pdf\"}";
  EXPECT_EQ(parseOptions(many.c_str()).extensions, std::vector<std::string>{"pdf"});
}

// The order is the reader's own, not that of the text: with debug written before an unreadable
// opacity, debug still stays false, so opacity is applied first. Keys applied before the stop keep
// their values, as copyOnDrop does. Numbers are limited to 0 to 1, and an unknown word such as
// "maybe" leaves the default.
TEST(ParseOptions, AppliesTheKeysInOrderAndStopsAtTheFirstUnreadableValue) {
  const OptionsCase cases[] = {
      {R"({"extensions": "PDF, .Jpg"})", "extensions=[pdf,jpg]"},
      {R"({"extensions": [".PNG", 7, "tif"]})", "extensions=[png,tif]"},
      {R"({"extensions": "., ,pdf"})", "extensions=[pdf]"},
      {R"({"accept": "public.image, .PDF"})", "acceptUTIs=[public.image,.PDF]"},
      {R"({"opacity": "0.5"})", "opacity=0.5,"},
      {R"({"opacity": 2})", "opacity=1,"},
      {R"({"opacity": -1})", "opacity=0,"},
      {R"({"opacity": " 0.3px"})", "opacity=0.3,"},
      {R"({"opacity": true})", "opacity=0.12,"},
      {R"({"opacity": "nan"})", "opacity=0.12,"},
      {R"({"dragOpacity": 3000000000})", "dragOpacity=1,"},
      {R"({"highlight": "Off"})", "highlight=false"},
      {R"({"highlight": " YES "})", "highlight=true"},
      {R"({"highlight": "maybe"})", "highlight=true"},
      {R"({"highlight": ""})", "highlight=false"},
      {R"({"highlight": null})", "highlight=true"},
      {R"({"border": 0})", "border=false"},
      {R"({"border": 0.5})", "border=true"},
      {R"({"allowDirectories": "on", "debug": "t"})", "allowDirs=true"},
      {R"({"copyOnDrop": false, "opacity": "abc", "debug": true})", "copyOnDrop=false"},
      {R"({"copyOnDrop": false, "opacity": "abc", "debug": true})", "opacity=0.12,"},
      {R"({"copyOnDrop": false, "opacity": "abc", "debug": true})", "debug=false"},
      {R"({"debug": true, "opacity": [1]})", "debug=false"},
      {R"({"debug": "yes", "unknown": 1})", "debug=true"},
  };
  for (const OptionsCase& c : cases)
    EXPECT_NE(trace(parseOptions(c.text)).find(c.expected), std::string::npos)
        << c.text << " gives " << trace(parseOptions(c.text));
}

TEST(ParseOptions, HighlightColours) {
  struct ColorCase {
    const char* text;
    RGBAColor expected;
  };
  // The default colour, expected whenever the value is empty, of the wrong length, not hexadecimal
  // or not a text.
  const RGBAColor unchanged{0.0, 0.48, 1.0, 1.0};
  // With eight digits the first pair is alpha: #80FF0000 is red with alpha 0x80, or 128 / 255.
  // Shorter forms get alpha 1.
  const ColorCase cases[] = {
      {R"({"highlightColor": "#80FF0000"})", {1, 0, 0, 128 / 255.0}},
      {R"({"highlightColor": "red"})", {1, 0, 0, 1}},
      {R"({"highlightColor": "0F0"})", {0, 1, 0, 1}},
      {R"({"highlightColor": "#336699"})", {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1}},
      {R"({"highlightColor": ""})", unchanged},
      {R"({"highlightColor": "#12345"})", unchanged},
      {R"({"highlightColor": "zzzzzz"})", unchanged},
      {R"({"highlightColor": 255})", unchanged},
  };
  for (const ColorCase& c : cases)
    EXPECT_EQ(parseOptions(c.text).highlightColor, c.expected) << c.text;
}

// The result is alpha, red, green and blue as eight upper-case digits. A missing alpha becomes FF
// and three digits are doubled one by one, so "f0a" gives FF, FF, 00, AA. An empty text stays
// empty instead of throwing.
TEST(NormalizeColor, NamesDigitsAndErrors) {
  EXPECT_EQ(NormalizeColor(""), "");
  EXPECT_EQ(NormalizeColor("Orange"), "FFFFA500");
  EXPECT_EQ(NormalizeColor("#grey"), "FF808080");
  EXPECT_EQ(NormalizeColor("f0a"), "FFFF00AA");
  EXPECT_EQ(NormalizeColor("#a1b2c3"), "FFA1B2C3");
  EXPECT_EQ(NormalizeColor("80ff0000"), "80FF0000");
  // Five digits fail on the length, while the six characters of "#12345G" below pass that check
  // and fail on the G; both messages quote the input with its "#".
  try {
    NormalizeColor("#12345");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid color format: #12345");
  }
  try {
    NormalizeColor("#12345G");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid RGB color value: #12345G");
  }
}

// Pieces of a text are trimmed and empty ones dropped, but strings in an array are taken as they
// are, so " b " keeps its spaces. Case and leading dots survive here, whereas the extensions
// option turns ".PNG" into "png".
TEST(GetStringList, SplitsTextAndKeepsArrayStrings) {
  using nlohmann::json;
  EXPECT_EQ(getStringList(json("pdf, .PNG ,,jpg")), (std::vector<std::string>{"pdf", ".PNG", "jpg"}));
  EXPECT_EQ(getStringList(json(" \t, ,")), std::vector<std::string>{});
  EXPECT_EQ(getStringList(json::parse(R"(["a", 1, null, " b "])")), (std::vector<std::string>{"a", " b "}));
  EXPECT_EQ(getStringList(json(3)), std::vector<std::string>{});
}

TEST(AsBoolFlexible, WordsNumbersAndDefaults) {
  using nlohmann::json;
  // Each pair holds a value and the answer expected when the default is false.
  const std::pair<json, bool> true_when_default_false[] = {
      {json("T"), true}, {json("on"), true}, {json(" 1 "), true}, {json(-2), true}, {json(0.0), false},
      {json("No"), false}, {json("maybe"), false}, {json(nullptr), false}, {json::array(), false},
  };
  for (const auto& [value, expected] : true_when_default_false)
    EXPECT_EQ(asBoolFlexible(value, false), expected) << value.dump();
  // The opposite default shows which answers above were fallbacks: "maybe" now gives true, while
  // an empty text is false whatever the default.
  EXPECT_TRUE(asBoolFlexible(json("maybe"), true));
  EXPECT_TRUE(asBoolFlexible(json::object(), true));
  EXPECT_FALSE(asBoolFlexible(json(""), true));
}

TEST(DropZoneTrace, ZoneAndOptionsInOneLine) {
  DropZone zone;
  zone.handle = 1;
  zone.script_name = "Import";
  zone.x = 10;
  zone.y = 20;
  zone.w = 300;
  zone.h = 40;
  std::ostringstream out;
  out << zone;
  EXPECT_EQ(out.str(), "DropZone{handle=1, script=\"Import\", rel=(10,20 300x40), opt{highlight=true, border=true, "
                       "copyOnDrop=true, allowDirs=false, opacity=0.12, dragOpacity=0.25, extensions=[], "
                       "acceptUTIs=[], debug=false}}");

  zone.options = parseOptions(R"({"extensions": "pdf,png", "accept": ["public.data"]})");
  std::ostringstream with_lists;
  // A fresh zone is printed, not `zone`, so the parsed lists appear only in the separate options
  // trace that follows.
  with_lists << DropZone{};
  with_lists << " " << zone.options;
  EXPECT_EQ(with_lists.str(), "DropZone{handle=0, script=\"\", rel=(0,0 0x0), opt{highlight=true, border=true, "
                              "copyOnDrop=true, allowDirs=false, opacity=0.12, dragOpacity=0.25, extensions=[], "
                              "acceptUTIs=[], debug=false}} opt{highlight=true, border=true, copyOnDrop=true, "
                              "allowDirs=false, opacity=0.12, dragOpacity=0.25, extensions=[pdf,png], "
                              "acceptUTIs=[public.data], debug=false}");
}

} // namespace
