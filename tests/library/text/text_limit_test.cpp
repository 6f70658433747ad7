// The one text size limit: the check itself, and the producers whose results can only
// be measured while they are made (printers, conversions in pieces), with small limits.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <boost/locale/conversion.hpp>
#include <boost/locale/encoding.hpp>

#include <stdexcept>
#include <string>

#include "core/text_limit.h"
#include "library/collation.h"
#include "library/json_values.h"
#include "library/text_functions.h"
#include "library/xml_values.h"

namespace {

template <class Body>
std::string length_error_of(Body body) {
  try {
    body();
  } catch (const std::length_error& error) {
    return error.what();
  }
  return "no error";
}

TEST(TextLimit, CheckAllowsTheLimitAndRefusesOneByteMore) {
  EXPECT_NO_THROW(zyl::check_text_size(zyl::kMaxTextBytes));
  EXPECT_EQ(length_error_of([] { zyl::check_text_size(uint64_t{zyl::kMaxTextBytes} + 1); }),
            "Text result too long: 268435457 bytes (limit 268435456)");
  EXPECT_EQ(length_error_of([] { zyl::check_text_size(~uint64_t{0}); }),
            "Text result too long: 18446744073709551615 bytes (limit 268435456)");
  EXPECT_EQ(length_error_of([] { zyl::check_text_size(11, 10); }), "Text result too long: 11 bytes (limit 10)");
}

// A value nested `depth` levels: its indented text grows with the square of the depth.
nlohmann::json nested(int depth) {
  nlohmann::json value = "leaf";
  for (int i = 0; i < depth; ++i) value = nlohmann::json::array({value});
  return value;
}

TEST(TextLimit, PrintersStopAtTheLimitWhilePrinting) {
  const nlohmann::json deep = nested(200);
  const std::string text = zyl::json2string(deep);
  EXPECT_GT(text.size(), 80000u);  // 4 * 200 * 200 / 2 spaces of indentation, about
  EXPECT_EQ(zyl::json2string(deep, text.size()), text);
  const std::string json_error = length_error_of([&] { zyl::json2string(deep, 10000); });
  EXPECT_EQ(json_error.rfind("Text result too long: ", 0), 0u) << json_error;
  EXPECT_TRUE(json_error.ends_with(" bytes (limit 10000)")) << json_error;

  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* element = document.NewElement("root");
  document.InsertEndChild(element);
  for (int i = 0; i < 200; ++i) element = element->InsertNewChildElement("a");
  element->SetText("leaf");
  const std::string xml = zyl::ConvertXMLtoString(document.RootElement());
  EXPECT_GT(xml.size(), 80000u);
  EXPECT_EQ(zyl::ConvertXMLtoString(document.RootElement(), xml.size()), xml);
  EXPECT_EQ(length_error_of([&] { zyl::ConvertXMLtoString(document.RootElement(), 10000); })
                .rfind("Text result too long: ", 0),
            0u);
}

// Texts over a megabyte are converted in pieces: the pieces must give what one
// conversion of the whole text gives.
TEST(TextLimit, ConversionsInPiecesGiveWhatTheWholeTextGives) {
  std::string text;
  while (text.size() < 2'200'000)
    text += "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 stra\xC3\x9F" "e \xF0\x9F\x98\x80\n\xEF\xBB\xBF" "abc ";
  for (const char* charset : {"UTF-16", "UTF-32", "UTF-16LE", "ISO-8859-7"}) {
    const std::string whole =
        boost::locale::conv::from_utf(text.data(), text.data() + text.size(), charset, boost::locale::conv::skip);
    EXPECT_TRUE(zyl::from_utf(text, charset, 0) == whole) << charset;
  }
  zyl::TextLocale locale;
  EXPECT_TRUE(zyl::to_upper(text, locale) == boost::locale::to_upper(text, locale.locale()));
  EXPECT_TRUE(zyl::to_lower(text, locale) == boost::locale::to_lower(text, locale.locale()));
}

}  // namespace
