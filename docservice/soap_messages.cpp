// Building and reading the document service's SOAP messages with tinyxml2.
#include "docservice/soap_messages.h"

#include "core/zero_bytes.h"
#include "docservice/settings.h"
#include "library/library_state.h"
#include "library/xml_attribute_count.h"
#include "services/encodings.h"
#include "services/otp.h"

#include <tinyxml2.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace {

using zyl::base64_decode1;
using zyl::base64_encode;

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The element names built below use the SOAP-ENV prefix literally, so its declaration here must
// keep that spelling or the request is no longer valid namespaced XML.
constexpr std::array<std::pair<const char*, const char*>, 4> kFixedNamespaces = {{
    {"xmlns:SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/"},
    {"xmlns:SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/"},
    {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    {"xmlns:xsd", "http://www.w3.org/2001/XMLSchema"},
}};

// Every element gets a text node, so an empty value prints as an open and a close tag.
// The text goes in as a C string: one holding a zero byte is refused (not quoted: it may
// be the password), rather than sent cut.
XMLElement* append_text_element(XMLElement* parent, const char* name, const std::string& text) {
  zyl::check_no_zero_byte(text, name, false);
  XMLElement* element = parent->InsertNewChildElement(name);
  element->InsertNewText(text.c_str());
  return element;
}

// CStrSize counts the terminating zero, so one is taken off to keep it out of the request. The
// test for a positive size prevents a wrap to a huge length.
std::string print(const XMLDocument& doc) {
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// Builds envelope and header first and then appends the Body, which SOAP requires to follow the
// Header. The returned element belongs to `doc` and is valid only as long as it lives.
XMLElement* request_params(XMLDocument& doc, const std::string& UN, const std::string& PW, const std::string& Key,
                           const std::string& otp_secret, const char* params_name) {
  XMLElement* envelope = PelmoraSoapEnvelope(doc, UN, PW, Key, otp_secret);
  return envelope->InsertNewChildElement("SOAP-ENV:Body")->InsertNewChildElement(params_name);
}

// The response element under the unprefixed Envelope and Body; null when absent.
const XMLElement* response_element(const XMLDocument& doc, const char* name) {
  const XMLElement* envelope = doc.FirstChildElement("Envelope");
  const XMLElement* body = envelope ? envelope->FirstChildElement("Body") : nullptr;
  return body ? body->FirstChildElement(name) : nullptr;
}

// Reads only the first child, and only if it is text. A missing element, an empty one and one that
// starts with a nested element all give empty text, so callers can't tell these cases apart.
// `response` must not be null.
std::string field(const XMLElement* response, const char* name) {
  const XMLElement* element = response->FirstChildElement(name);
  if (element == nullptr) return {};
  const tinyxml2::XMLNode* child = element->FirstChild();
  const tinyxml2::XMLText* text = child ? child->ToText() : nullptr;
  return text && text->Value() ? std::string(text->Value()) : std::string();
}

// False for an answer that is not well-formed or holds an element with more attributes
// than max_xml_attributes (refused before the parser, whose cost grows with their square).
bool parse(XMLDocument& doc, const std::string& answer) {
  if (zyl::hasElementWithMoreAttributes(answer, zyl::max_xml_attributes)) return false;
  return doc.Parse(answer.data(), answer.size()) == tinyxml2::XML_SUCCESS;
}

} // namespace

// Expects a fresh document and returns the envelope with its header filled but no Body;
// request_params adds that.
XMLElement* PelmoraSoapEnvelope(XMLDocument& doc, const std::string& UN, const std::string& PW,
                                const std::string& Key, const std::string& otp_secret) {
  XMLElement* envelope = doc.NewElement("SOAP-ENV:Envelope");
  for (const auto& [name, uri] : kFixedNamespaces) envelope->SetAttribute(name, uri);
  // Read from the settings for each request, so a changed host applies from the next one on.
  const std::string service_namespace = "http://" + docservice::docservice_settings().namespace_host + "/Pelmora/";
  envelope->SetAttribute("xmlns:ns1", service_namespace.c_str());
  doc.InsertFirstChild(envelope);
  XMLElement* header = envelope->InsertNewChildElement("SOAP-ENV:Header")->InsertNewChildElement("ns1:Header");
  // The service expects this one attribute literally, quotes included.
  header->SetAttribute("SOAP-ENV", "mustUnderstand=\"1\"");
  append_text_element(header, "UN", UN);
  append_text_element(header, "PW", PW);
  append_text_element(header, "Key", Key);
  // Without a secret the OTP element is left out altogether, while an empty Key is still sent as
  // an empty element. The code is generated as the envelope is built, so a request should be built
  // anew for each sending.
  if (!otp_secret.empty()) append_text_element(header, "OTP", zyl::GenerateOTPCode(otp_secret, 0, 0));
  return envelope;
}

std::string CreateGetDocumentRequest(const std::string& UN, const std::string& PW, const std::string& Key,
                                     const std::string& FileName, const std::string& Path,
                                     const std::string& otp_secret) {
  // The first argument turns entity processing on, so a password holding "&" is printed as "&amp;"
  // and can't break the XML.
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* params = request_params(doc, UN, PW, Key, otp_secret, "ns1:GetDocumentParams");
  append_text_element(params, "FileName", FileName);
  append_text_element(params, "Path", Path);
  return print(doc);
}

std::string CreateSaveDocumentRequest(const std::string& UN, const std::string& PW, const std::string& Key,
                                      const std::string& FileName, const std::string& Path, const std::string& File,
                                      const std::string& otp_secret) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  XMLElement* params = request_params(doc, UN, PW, Key, otp_secret, "ns1:SaveDocumentParams");
  append_text_element(params, "FileName", FileName);
  append_text_element(params, "Path", Path);
  // A document may contain zero bytes, which append_text_element refuses. Encoding it first turns
  // any content into plain text that passes that check and needs no escaping.
  append_text_element(params, "File", base64_encode(File));
  return print(doc);
}

// With an empty action the SoapAction line is omitted rather than sent without a value.
std::vector<std::string> GetSoapStandardHeaders(const std::string& action) {
  std::vector<std::string> headers{"Content-Type: text/xml"};
  if (!action.empty()) headers.push_back("SoapAction: " + action);
  return headers;
}

// An answer that can't be parsed or lacks the response element gives the record as constructed,
// with no exception. AuthBase64Encrypted, for one, passes on whatever Status and Message it then
// holds.
GetDocumentresponse parseGetDocumentResponse(const std::string& answer) {
  GetDocumentresponse record;
  // Preserving white space keeps runs of spaces in a message or file name as the service sent
  // them.
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!parse(doc, answer)) return record;
  const XMLElement* response = response_element(doc, "GetDocumentResponse");
  if (response == nullptr) return record;
  record.Status = field(response, "Status");
  record.Message = field(response, "Message");
  if (const std::string file = field(response, "File"); !file.empty()) {
    // The decoder reports bad input by throwing. Catching that here keeps the Status and Message
    // already read and lets FileName and Type still be filled in.
    try {
      record.File = base64_decode1(file);
    } catch (const std::invalid_argument&) {
      record.File.clear();  // not base64: no document
    }
  }
  record.FileName = field(response, "FileName");
  record.Type = field(response, "Type");
  return record;
}

// Follows the same path as parseGetDocumentResponse under its own response name, with no document
// to decode. Fields are looked up by name, so their order in the answer does not matter.
SaveDocumentresponse parseSaveDocumentResponse(const std::string& answer) {
  SaveDocumentresponse record;
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!parse(doc, answer)) return record;
  const XMLElement* response = response_element(doc, "SaveDocumentResponse");
  if (response == nullptr) return record;
  record.Status = field(response, "Status");
  record.Message = field(response, "Message");
  record.FileName = field(response, "FileName");
  return record;
}
