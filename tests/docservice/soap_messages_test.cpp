// The document service's SOAP requests as printed, their header lines, and how answers
// of every shape are read.
#include "docservice/settings.h"
#include "docservice/soap_messages.h"
#include "services/otp.h"
#include "tests/docservice/docservice_test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using docservice::testing::DocServiceTest;

class SoapMessages : public DocServiceTest {};

// The ns1 address carries the host svc.example, so a test comparing against this text has to put
// that host in the settings before it builds a request.
const std::string kEnvelopeStart =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:ns1=\"http://svc.example/Pelmora/\">\n";

// Compares the whole request, so indentation and line ends count too. An empty key still prints
// its Key element, whereas the empty secret in the last argument leaves no OTP element at all.
TEST_F(SoapMessages, GetDocumentRequestIsPrintedIndentedWithEscapedTexts) {
  docservice::DocServiceSettings settings;
  settings.namespace_host = "svc.example";
  docservice::set_docservice_settings(settings);
  const std::string request = CreateGetDocumentRequest("a&b", "<pw>", "", "report.pdf", "x/y/", "");
  EXPECT_EQ(request, kEnvelopeStart +
                         "    <SOAP-ENV:Header>\n"
                         "        <ns1:Header SOAP-ENV=\"mustUnderstand=&quot;1&quot;\">\n"
                         "            <UN>a&amp;b</UN>\n"
                         "            <PW>&lt;pw&gt;</PW>\n"
                         "            <Key></Key>\n"
                         "        </ns1:Header>\n"
                         "    </SOAP-ENV:Header>\n"
                         "    <SOAP-ENV:Body>\n"
                         "        <ns1:GetDocumentParams>\n"
                         "            <FileName>report.pdf</FileName>\n"
                         "            <Path>x/y/</Path>\n"
                         "        </ns1:GetDocumentParams>\n"
                         "    </SOAP-ENV:Body>\n"
                         "</SOAP-ENV:Envelope>\n");
}

// The code is different on each run, so the test captures the six digits and has them verified
// against the secret instead of comparing a fixed text. The request is kept in a named string
// because the match points into it.
TEST_F(SoapMessages, OneTimeCodeFollowsTheKeyOnlyWithASecret) {
  const std::string secret = "JBFHX9CSUMMI2IFV";
  const std::string with = CreateGetDocumentRequest("u", "p", "TEST", "", "", secret);
  std::smatch match;
  // Allows only a line break and spaces between Key and OTP, which pins their order. It is an
  // assertion because the lines after it read the match.
  ASSERT_TRUE(std::regex_search(with, match, std::regex("<Key>TEST</Key>\n +<OTP>([0-9]{6})</OTP>\n")));
  EXPECT_TRUE(zyl::VerifyOTPCode(secret, match[1].str(), 1));
  // Searches on from the end of the match, so a second OTP element further down would be found.
  EXPECT_EQ(with.find("<OTP>", match.position(0) + match.length(0)), std::string::npos);
  EXPECT_EQ(CreateGetDocumentRequest("u", "p", "TEST", "", "", "").find("OTP"), std::string::npos);
}

TEST_F(SoapMessages, SaveDocumentCarriesTheFileAsLineBrokenBase64) {
  const std::string file(100, '\xFF');
  const std::string request = CreateSaveDocumentRequest("u", "p", "NEW", "a.bin", "docs/", file, "");
  // 100 bytes of 0xFF are 33 groups of three, giving 132 slashes, plus one byte left over, giving
  // "/w==". Of those 133 slashes 72 fill the first line and 61 start the second. No line break
  // follows the last line.
  const std::string encoded = std::string(72, '/') + "\n" + std::string(61, '/') + "w==";
  EXPECT_NE(request.find("<ns1:SaveDocumentParams>\n            <FileName>a.bin</FileName>\n"
                         "            <Path>docs/</Path>\n            <File>" +
                         encoded + "</File>\n"),
            std::string::npos)
      << request;
  // An empty file still sends its File element, with nothing inside.
  EXPECT_NE(CreateSaveDocumentRequest("u", "p", "NEW", "e", "", "", "").find("<File></File>"), std::string::npos);
}

// The SoapAction line is added only when an action is named; the content type comes first either
// way.
TEST_F(SoapMessages, HeaderLines) {
  EXPECT_EQ(GetSoapStandardHeaders(""), std::vector<std::string>{"Content-Type: text/xml"});
  EXPECT_EQ(GetSoapStandardHeaders("SaveDocument"),
            (std::vector<std::string>{"Content-Type: text/xml", "SoapAction: SaveDocument"}));
}

// Wraps the inner elements in an envelope with a default namespace, so no element name has a
// prefix; the prefixed row in the answers test shows that such an envelope reads as empty.
std::string get_answer(const std::string& inner) {
  return "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body><GetDocumentResponse>" + inner +
         "</GetDocumentResponse></Body></Envelope>";
}

// A complete answer whose Status element holds `count` attributes.
std::string crowded_answer(int count) {
  std::string status = "<Status";
  // Numbers the attributes a0, a1 and so on, because a repeated attribute name is not well-formed
  // XML and would be refused whatever the count.
  for (int i = 0; i < count; ++i) status += " a" + std::to_string(i) + "=''";
  return get_answer(status + ">OK</Status>");
}

// An answer that cannot be read gives a result with all fields empty, not an error. A missing
// element, or a File that is not base64, empties just its own field and leaves the Status
// readable.
TEST_F(SoapMessages, GetDocumentAnswersOfEveryShape) {
  struct Case {
    const char* what;
    std::string answer;
    // Filled by position: Status, Message, File, FileName, Type. Empty braces expect every field
    // empty.
    GetDocumentresponse expected;
  };
  // "AP8A" decodes to the bytes 00 FF 00, so File has to keep zero bytes. The truncated row stops
  // after 40 characters, inside the envelope's opening tag. The last two rows mark the limit:
  // 1,000 attributes on an element are read, 1,001 empty the whole answer.
  const Case cases[] = {
      {"complete", get_answer("<Status>OK</Status><Message>sent &amp; done</Message><File>aGk=</File>"
                              "<FileName>a.txt</FileName><Type>text</Type>"),
       {"OK", "sent & done", "hi", "a.txt", "text"}},
      {"empty file", get_answer("<Status>OK</Status><Message>m</Message><File></File><FileName>e</FileName>"),
       {"OK", "m", "", "e", ""}},
      {"file not base64", get_answer("<Status>OK</Status><File>%%%</File>"), {"OK", "", "", "", ""}},
      {"binary file", get_answer("<File>AP8A</File>"), {"", "", std::string("\0\xFF\0", 3), "", ""}},
      {"prefixed envelope",
       "<S:Envelope xmlns:S=\"x\"><S:Body><GetDocumentResponse><Status>OK</Status></GetDocumentResponse>"
       "</S:Body></S:Envelope>",
       {}},
      {"no body", "<Envelope><Header/></Envelope>", {}},
      {"other response", "<Envelope><Body><SaveDocumentResponse><Status>OK</Status></SaveDocumentResponse>"
                         "</Body></Envelope>",
       {}},
      {"not xml", "HTTP said hello", {}},
      {"truncated", get_answer("<Status>OK</Status>").substr(0, 40), {}},
      {"empty", "", {}},
      {"element with 1,001 attributes", crowded_answer(1001), {}},
      {"element with 1,000 attributes", crowded_answer(1000), {"OK", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const GetDocumentresponse got = parseGetDocumentResponse(c.answer);
    EXPECT_EQ(got.Status, c.expected.Status) << c.what;
    EXPECT_EQ(got.Message, c.expected.Message) << c.what;
    EXPECT_EQ(got.File, c.expected.File) << c.what;
    EXPECT_EQ(got.FileName, c.expected.FileName) << c.what;
    EXPECT_EQ(got.Type, c.expected.Type) << c.what;
  }
}

// The XML declaration and the namespace set on the response element do not hinder reading.
TEST_F(SoapMessages, SaveDocumentAnswers) {
  const SaveDocumentresponse got = parseSaveDocumentResponse(
      "<?xml version=\"1.0\"?>\n<Envelope><Body><SaveDocumentResponse xmlns=\"urn:x\"><Status>OK</Status>"
      "<Message>stored</Message><FileName>a.pdf_encrypted</FileName></SaveDocumentResponse></Body></Envelope>");
  EXPECT_EQ(got.Status, "OK");
  EXPECT_EQ(got.Message, "stored");
  EXPECT_EQ(got.FileName, "a.pdf_encrypted");
  const SaveDocumentresponse broken = parseSaveDocumentResponse("<Envelope><Body><SaveDocumentResponse>");
  // The joined text is empty only if each of the three fields is, so one comparison covers them
  // all.
  EXPECT_EQ(broken.Status + broken.Message + broken.FileName, "");
}

} // namespace
