// libFuzzer entry for JSON and XML paths: the input is a document and a path, split at
// the first line end; the first byte chooses the document kind (even JSON, odd XML)
// and which operations run. Each input reads, counts, lists, resolves and stores by
// the path. Errors the language reports (std::exception) are answers, not findings; a
// crash, a sanitizer report, a hang or runaway memory is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "library/json_paths.h"
#include "library/xml_paths.h"

namespace {

using nlohmann::json;

template <class Call>
void attempt(Call call) {
  try {
    call();
  } catch (const std::exception&) {
  }
}

void json_paths(std::string_view document, std::string_view path, std::uint8_t choice) {
  json root = json::parse(document, nullptr, false);
  if (root.is_discarded()) root = json::object();
  attempt([&] {
    json out;
    zyl::getValueFromJSONPath(root, path, out);
  });
  attempt([&] { zyl::getCountFromJSONPath(root, path); });
  attempt([&] { zyl::listJsonKeys(root, path); });
  if (choice & 2) attempt([&] { zyl::findJSonNode(root, path) = "set"; });
  if (choice & 4) attempt([&] { zyl::storeJsonAtKey(root, path, zyl::ValueView::of_text("v")); });
  if (choice & 8) {
    const json value = json::parse(R"({"a":[1,{"b":2}]})");
    attempt([&] { zyl::storeJsonAtKey(root, path, zyl::ValueView::of_json(&value)); });
  }
}

// True when the document's text reads back as XML.
bool reads_back(const tinyxml2::XMLDocument& xml) {
  tinyxml2::XMLPrinter printer;
  xml.Print(&printer);
  tinyxml2::XMLDocument again;
  return again.Parse(printer.CStr()) == tinyxml2::XML_SUCCESS;
}

void xml_paths(std::string_view document, std::string_view path, std::uint8_t choice) {
  tinyxml2::XMLDocument xml;
  xml.Parse(document.data(), document.size());
  // The parser lets some text through that does not read back (text beside the root);
  // for every other document, what the stores leave must read back as well.
  const bool sound = !xml.Error() && xml.RootElement() && reads_back(xml);
  const tinyxml2::XMLElement* root = xml.RootElement();
  attempt([&] { zyl::listXmlKeys(root, (choice & 2) != 0, path); });
  attempt([&] { zyl::getCountFromXMLPath(root, path); });
  attempt([&] { zyl::findXmlNode(&xml, path, (choice & 4) != 0); });
  if (choice & 8) attempt([&] { zyl::storeXmlAtKey(xml, path, zyl::ValueView::of_text("v")); });
  if (choice & 16) {
    tinyxml2::XMLDocument source;
    source.Parse("<s><t>1</t><u/></s>");
    attempt([&] { zyl::storeXmlAtKey(xml, path, zyl::ValueView::of_xml(source.RootElement())); });
  }
  if (sound && !reads_back(xml)) std::terminate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = input.find('\n');
  const std::string_view document = input.substr(0, split);
  const std::string path(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  if (choice & 1)
    xml_paths(document, path, choice);
  else
    json_paths(document, path, choice);
  return 0;
}
