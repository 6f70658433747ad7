// The SOAP 1.1 messages of the document service: the GetDocument and SaveDocument
// requests with their login header, the HTTP header lines that go with them, and the
// answers read into plain records. Nothing here sends anything. A request text (user,
// password, key, name, path, one-time secret) holding a zero byte throws
// std::invalid_argument "<element> holds a zero byte" (core/zero_bytes.h): it would go
// into the message cut there.
#pragma once

#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// The answer to GetDocument; `File` is already decoded from base64.
struct GetDocumentresponse {
  std::string Status;
  std::string Message;
  std::string File;
  std::string FileName;
  std::string Type;
};

// The answer to SaveDocument.
struct SaveDocumentresponse {
  std::string Status;
  std::string Message;
  std::string FileName;
};

// Inserts the envelope with its filled login header as the document's first child and
// answers it. An empty OTP secret sends no one-time code.
tinyxml2::XMLElement* PelmoraSoapEnvelope(tinyxml2::XMLDocument& doc, const std::string& UN, const std::string& PW,
                                          const std::string& Key, const std::string& otp_secret);

std::string CreateGetDocumentRequest(const std::string& UN, const std::string& PW, const std::string& Key,
                                     const std::string& FileName, const std::string& Path,
                                     const std::string& otp_secret);

// `File` holds the document's bytes; it is sent as base64 in 72-character lines.
std::string CreateSaveDocumentRequest(const std::string& UN, const std::string& PW, const std::string& Key,
                                      const std::string& FileName, const std::string& Path, const std::string& File,
                                      const std::string& otp_secret);

// "Content-Type: text/xml", then "SoapAction: " + action unless the action is empty.
std::vector<std::string> GetSoapStandardHeaders(const std::string& action);

// Only unprefixed Envelope/Body/...Response elements are read; an answer that is not
// XML, holds an element with more attributes than max_xml_attributes
// (library/library_state.h) or is not of that shape gives empty fields. A File that is not base64 gives an
// empty File. Never throws for bad input.
GetDocumentresponse parseGetDocumentResponse(const std::string& answer);
SaveDocumentresponse parseSaveDocumentResponse(const std::string& answer);
