// Message composition: the quoted-printable and encoded-word encoder, addresses, bodies,
// inline pictures, and whole messages read back by python3's email parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/mail_message.h"
#include "services/smtp.h"
#include "tests/services/mail/mail_test_support.h"

using nlohmann::json;
using namespace zyl;

namespace {

// Returns the text wash_email throws for an address in header form, or "no error" when it accepts
// one, so a wrongly accepted address shows as a plain mismatch in EXPECT_EQ. An exception that is
// not a std::runtime_error passes through and fails the test.
std::string error_of(const std::string& address) {
  try {
    wash_email(address, true);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

// Every encoded word of a header text, without its "=?UTF-8?Q?" and "?=".
std::vector<std::string> encoded_words(const std::string& text) {
  std::vector<std::string> words;
  // The group is lazy and stops at the first "?=", so two words on one line are found separately.
  // That works because the encoder writes a "?" of the text as "=3F": in "=?UTF-8?Q?a=3Fb?=" the
  // group is "a=3Fb".
  const std::regex word(R"(=\?UTF-8\?Q\?(.*?)\?=)");
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
    words.push_back((*it)[1].str());
  return words;
}

// The decoded text of a parsed part, line ends made LF, trailing line ends removed.
std::string text_of(const json& part) {
  const std::string hex = part["hex"];
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return mail_test::normalised_text(bytes);
}

}  // namespace

TEST(QuotedPrintable, BodiesAndHeaderWords) {
  struct Case {
    std::string text;
    int column;
    bool header;
    std::string expected;
  };
  // In header mode plain ASCII stays as it is while it fits, and a text that is too long is split
  // into words joined by CR LF and a tab: 55 characters plus 12 of word marks is 67, and with the
  // start column 9 the first line ends at 76. In body mode a blank or tab before a line end or at
  // the end of the text is encoded, and the 100 letters break after 76 with a soft "=" that a
  // decoder removes.
  const std::vector<Case> cases{
      {"Hello", 9, true, "Hello"},
      {"tail ", 9, true, "tail "},
      {"M\xC3\xB8te i morgen", 9, true, "=?UTF-8?Q?M=C3=B8te_i_morgen?="},
      // "?", "_" and "=" inside a word are encoded, so they decode as themselves.
      {"Why? a_b =c \xC3\xA5", 9, true, "=?UTF-8?Q?Why=3F_a=5Fb_=3Dc_=C3=A5?="},
      {"A fairly long plain ASCII subject line that goes past the seventy five col", 9, true,
       "=?UTF-8?Q?A_fairly_long_plain_ASCII_subject_line_that_goes_past_t?=\r\n"
       "\t=?UTF-8?Q?he_seventy_five_col?="},
      // A line break in a header text never starts a header line of its own.
      {"x\r\nBcc: a@b", 9, true, "=?UTF-8?Q?x=0D=0ABcc=3A_a=40b?="},
      {"x\n\nbody", 9, true, "=?UTF-8?Q?x=0A=0Abody?="},
      {"x\rX-Injected: yes", 9, true, "=?UTF-8?Q?x=0DX-Injected=3A_yes?="},  // a bare CR as well
      {"Hello=World @x", 0, false, "Hello=3DWorld =40x"},
      {"trailing \nline", 0, false, "trailing=20\nline"},
      {"tab\t\r\nx", 0, false, "tab=09\r\nx"},
      {"tail ", 0, false, "tail=20"},
      {"plain text, nothing to do", 0, false, "plain text, nothing to do"},
      {"\xC3\xA6", 0, false, "=C3=A6"},
      {std::string(100, 'a'), 0, false, std::string(76, 'a') + "=\r\n" + std::string(24, 'a')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encodeQPnew(c.text, c.column, c.header), c.expected) << c.text;
  EXPECT_EQ(to_hex(0x3D), "=3D");
  EXPECT_EQ(to_hex(0xAB), "=AB");
}

TEST(QuotedPrintable, FoldedWordsNeverSplitACharacter) {
  std::string subject;
  for (int i = 0; i < 40; ++i) subject += "\xC3\xB8";  // "ø" = C3 B8
  const std::string encoded = encodeQPnew(subject, 9, true);
  const std::vector<std::string> words = encoded_words(encoded);
  // 40 characters are 80 bytes and 240 encoded characters. A word has room for 75 - 12 = 63, or
  // ten whole characters of 6, so the text needs at least four words.
  ASSERT_GT(words.size(), 2u) << encoded;
  std::string joined;
  for (const std::string& word : words) {
    EXPECT_EQ(word.size() % 6, 0u) << word;  // whole "=C3=B8" pairs only
    // 12 is the length of "=?UTF-8?Q?" and "?=" together; RFC 2047 allows an encoded word 75
    // characters in all.
    EXPECT_LE(word.size() + 12, 75u);
    joined += word;
  }
  EXPECT_EQ(joined.size(), 40u * 6);
  EXPECT_EQ(encoded.find("\r\n\r\n"), std::string::npos);
}

TEST(Addresses, WashedWithAndWithoutName) {
  // The flag picks the form: true keeps the display name for a header, false leaves the bare
  // "<address>" for the envelope. An address without a name gets its angle brackets in the header
  // too.
  EXPECT_EQ(wash_email("Ola Nordmann <ola@x.no>", true), "Ola Nordmann <ola@x.no>");
  EXPECT_EQ(wash_email("Ola Nordmann <ola@x.no>", false), "<ola@x.no>");
  EXPECT_EQ(wash_email("ola@x.no", true), "<ola@x.no>");
  EXPECT_EQ(wash_email(" \tName\t <a@x.no>", true), "Name <a@x.no>");
  EXPECT_EQ(wash_email("\xC3\x85se Ek <a@x.no>", true), "=?UTF-8?Q?=C3=85se_Ek?= <a@x.no>");
  EXPECT_EQ(error_of("no address"), "Invalid e-mail address: no address");
  EXPECT_EQ(error_of(""), "Invalid e-mail address: ");
  // A name or address with a line break is no address.
  EXPECT_EQ(error_of("Evil\r\nBcc: x@y.no <a@x.no>"), "Invalid e-mail address: Evil\r\nBcc: x@y.no <a@x.no>");
  EXPECT_EQ(error_of("a@x.no\r\nRCPT TO:<b@y.no>").rfind("Invalid e-mail address: ", 0), 0u);
  EXPECT_EQ(error_of("Evil\rBcc: x@y.no <a@x.no>"), "Invalid e-mail address: Evil\rBcc: x@y.no <a@x.no>");
  // A display name with a comma is one recipient, quoted in the header; two addresses
  // run together are none.
  EXPECT_EQ(wash_email("\"M\xC3\xBCller, Anna\" <anna@x.no>", true), "=?UTF-8?Q?M=C3=BCller=2C_Anna?= <anna@x.no>");
  // A plain ASCII name with a comma is quoted whether or not the input quoted it, because a bare
  // comma would separate two recipients in the header. The encoded name above needs no quotes, as
  // its comma became "=2C".
  EXPECT_EQ(wash_email("\"Smith, John\" <john@x.no>", true), "\"Smith, John\" <john@x.no>");
  EXPECT_EQ(wash_email("Smith, John <john@x.no>", true), "\"Smith, John\" <john@x.no>");
  EXPECT_EQ(wash_email("\"Say \\\"hi\\\"\" <a@x.no>", true), "\"Say \\\"hi\\\"\" <a@x.no>");
  EXPECT_EQ(error_of("c@x.no,d@x.no"), "Invalid e-mail address: c@x.no,d@x.no");
  // A recipient longer than a message line is refused at once, however long it is.
  EXPECT_EQ(wash_email(std::string(989, 'n') + " <a@x.no>", false), "<a@x.no>");
  for (const size_t length : {999u, 1000000u})
    EXPECT_EQ(error_of(std::string(length - 6, 'n') + "@x.no>"),
              "Invalid e-mail address: " + std::string(64, 'n') + "... (longer than 998 bytes)");
  // The quoted start ends on a whole character: byte 64 is inside the 32nd "ø" here.
  std::string oes;
  for (int i = 0; i < 600; ++i) oes += "\xC3\xB8";
  std::string start = "a";
  for (int i = 0; i < 31; ++i) start += "\xC3\xB8";
  EXPECT_EQ(error_of("a" + oes + "@x.no"), "Invalid e-mail address: " + start + "... (longer than 998 bytes)");
}

TEST(Addresses, ListsFromTextsAndArrays) {
  using V = std::vector<std::string>;
  const json request = {{"to", "a@x.no, b@y.no"}, {"cc", json::array({"Doe, Jane <c@x.no>", 5, "e@x.no"})},
                        {"bcc", 7}};
  EXPECT_EQ(get_string_vector(request, "to"), (V{"a@x.no", "b@y.no"}));
  // Blanks and tabs around a separator belong to it; blanks inside quotes stay.
  EXPECT_EQ(split_address_list(" a@x.no ; b@y.no\t,\t\" Ann ; B \" <c@z.no> ;"),
            (V{"a@x.no", "b@y.no", "\" Ann ; B \" <c@z.no>"}));
  // A blank piece between two separators stays as "", which wash_email refuses as shown above,
  // while a separator at the end adds no piece.
  EXPECT_EQ(split_address_list("a@x.no ; ; b@y.no ;  "), (V{"a@x.no", "", "b@y.no"}));
  // Array elements are taken whole; in a text, commas inside double quotes do not split.
  EXPECT_EQ(get_string_vector(request, "cc"), (V{"Doe, Jane <c@x.no>", "e@x.no"}));
  // The escaped quote in "A \", B" does not close the quoted part, so the comma after it does not
  // split.
  EXPECT_EQ(split_outside_quotes("\"Doe, J.\" <j@x.no>,\"A \\\", B\" <a@x.no>,,x,"),
            (V{"\"Doe, J.\" <j@x.no>", "\"A \\\", B\" <a@x.no>", "", "x"}));
  EXPECT_EQ(split_outside_quotes("\"open, never closed"), V{"\"open, never closed"});
  EXPECT_EQ(split_outside_quotes(""), V{});
  // A path wrapped whole in quotes loses them and its backslash-quote becomes a quote; quotes in
  // the middle of an unwrapped path are kept, since they can be part of a file name. Array
  // elements keep theirs, as they are taken whole.
  const json files = {{"attachments", " \"/tmp/March, 2024.pdf\" ,/tmp/a \"b\".txt, \"/tmp/x\\\"y\""},
                      {"array", json::array({"\"/tmp/q.pdf\""})}};
  EXPECT_EQ(get_path_vector(files, "attachments"), (V{"/tmp/March, 2024.pdf", "/tmp/a \"b\".txt", "/tmp/x\"y"}));
  EXPECT_EQ(get_path_vector(files, "array"), V{"\"/tmp/q.pdf\""});
  EXPECT_EQ(get_string_vector(request, "bcc"), V{});
  EXPECT_EQ(get_string_vector(request, "missing"), V{});
  EXPECT_EQ(get_string_vector(json::array({"a"}), "to"), V{});
  EXPECT_EQ(extract_domain("<a@x.no>"), "x.no");
  EXPECT_EQ(extract_domain("a@"), "");
  EXPECT_EQ(extract_domain("ab"), "");
}

TEST(Bodies, HtmlPlainAndTags) {
  struct Case {
    json request;
    std::string html, plain;
  };
  // A body given as text counts as HTML when it has an html tag, and its plain version is then
  // made by stripping the tags. A body given as an object names its parts itself, and a "plain"
  // entry wins over the stripped text. A number or a missing body leaves both texts empty.
  const std::vector<Case> cases{
      {{{"body", "<html><p>Hi <b>you</b></p></html>"}}, "<html><p>Hi <b>you</b></p></html>", "Hi you"},
      {{{"body", "<p>tags but no html tag</p>"}}, "", "<p>tags but no html tag</p>"},
      {{{"body", {{"html", "<p>x</p>"}}}}, "<p>x</p>", "x"},
      {{{"body", {{"html", "<p>x</p>"}, {"plain", "own"}}}}, "<p>x</p>", "own"},
      {{{"body", 5}}, "", ""},
      {json::object(), "", ""},
  };
  for (const Case& c : cases) {
    std::string html, plain;
    extract_body(c.request, html, plain);
    EXPECT_EQ(html, c.html) << c.request.dump();
    EXPECT_EQ(plain, c.plain) << c.request.dump();
  }
  EXPECT_EQ(strip_html_tags("<p>Hi <b>there</b></p> a<b"), "Hi there a<b");
}

TEST(InlineImages, FileSourcesBecomeContentIds) {
  std::string html =
      R"(<p><img alt="x" src="file:///tmp/a.PNG" width="3"> <img src="http://e/x.png"> <img src="file://C:\pics\b.bmp"></p>)";
  const std::vector<inline_attachement> images = parse_html_for_attachments(html);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].path, "/tmp/a.PNG");
  EXPECT_EQ(images[0].filename, "a.PNG");
  EXPECT_EQ(images[0].mimeType, "image/png");
  EXPECT_EQ(images[1].filename, "b.bmp");
  EXPECT_EQ(images[1].mimeType, "application/octet-stream");
  EXPECT_NE(images[0].contentId, images[1].contentId);
  EXPECT_EQ(html, "<p><img src=\"cid:" + images[0].contentId + "\" width=\"3\"> <img src=\"http://e/x.png\"> "
                  "<img src=\"cid:" + images[1].contentId + "\"></p>");
}

TEST(Helpers, NamesTypesIdsAndDates) {
  EXPECT_EQ(extract_filename("C:\\dir\\f.pdf"), "f.pdf");
  EXPECT_EQ(extract_filename("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(extract_filename("plain"), "plain");
  EXPECT_EQ(get_mime_type("x.JPG"), "image/jpeg");
  EXPECT_EQ(get_mime_type("x.htm"), "text/html");
  EXPECT_EQ(get_mime_type("x.pdf"), "application/pdf");
  // Only the last extension counts, here "gz", and letter case does not matter; an unknown or
  // missing extension gives application/octet-stream.
  EXPECT_EQ(get_mime_type("x.tar.gz"), "application/octet-stream");
  EXPECT_EQ(get_mime_type("noext"), "application/octet-stream");
  const std::string a = generate_uuid(), b = generate_uuid();
  // The fixed 4 is the version of a random UUID and [89ab] its variant digit. With its four
  // hyphens it has 36 characters, the length that the Message-ID pattern below and the
  // 998-character sum further down rely on.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(generate_message_id("x.no"), std::regex("<[0-9a-f-]{36}@x\\.no>")));
  EXPECT_TRUE(std::regex_match(get_current_datetime(),
                               std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                          "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] \\+0000")))
      << get_current_datetime();
}

// Whole messages, composed through the debug file and read by python3's email parser:
// the tree of content types, every part decoding back to its input, cid references
// matching Content-IDs, and the header block in order without Bcc.
class ComposedMessages : public ::testing::Test {
 protected:
  mail_test::ScratchFolder folder;
};

TEST_F(ComposedMessages, MimeTreesReadBackByPython) {
  // Each byte value occurs twice, NUL, CR, LF and the high half included, so any text handling on
  // the way to base64 and back would show as a difference.
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  binary += binary;  // 512 bytes: several base64 lines
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(300, '\x07');
  const std::string attachment = folder.write("data.bin", binary);
  const std::string picture = folder.write("pic.png", png);
  const std::string other = folder.write("pic.xyz", "other picture");
  // The text has "=", "@", a blank before a line end, bytes above 127 and a line longer than 76,
  // so quoted-printable has to both escape characters and break lines.
  const std::string plain = "Hei,\nlinje to med = og @ og en blank \n\xC3\xA6\xC3\xB8\xC3\xA5 " + std::string(120, 'x');
  const std::string html = "<html><body><p>Hei <b>du</b></p>" + std::string(90, 'y') + "</body></html>";
  const std::string html_images = "<html><p>Bilde:</p><img width=\"9\" src=\"file://" + picture +
                                  "\" alt=\"p\"><img src=\"file://" + other + "\"></html>";

  struct Case {
    const char* name;
    json body;
    json attachments;
    std::vector<std::string> types;
  };
  // The types are in the order the parser lists the parts, a container before its children.
  // Pictures sit with the HTML in multipart/related, inside the alternative, so a reader that
  // picks the plain text skips them. In the last case pic.png occurs twice: inline as image/png
  // and attached as application/octet-stream.
  const std::vector<Case> cases{
      {"plain", plain, nullptr, {"text/plain"}},
      {"plain+attachment", plain, attachment, {"multipart/mixed", "text/plain", "application/octet-stream"}},
      {"html", html, nullptr, {"multipart/alternative", "text/plain", "text/html"}},
      {"html+attachment", {{"html", html}, {"plain", plain}}, json::array({attachment}),
       {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream"}},
      {"inline images", html_images, nullptr,
       {"multipart/alternative", "text/plain", "multipart/related", "text/html", "image/png",
        "application/octet-stream"}},
      {"inline images+attachments", html_images, attachment + "," + picture,
       {"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related", "text/html",
        "image/png", "application/octet-stream", "application/octet-stream", "application/octet-stream"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json request = {{"subject", "Test"}, {"from", "Avsender <from@example.no>"}, {"to", "to@example.no"},
                    {"bcc", "hidden@example.no"}, {"body", c.body}};
    if (!c.attachments.is_null()) request["attachments"] = c.attachments;
    const std::string message = mail_test::composed_message(request, folder);
    const std::optional<json> parsed = mail_test::python_parse(message, folder);
    // GTEST_SKIP returns from the test function, so without python3 the first case ends the whole
    // test.
    if (!parsed) GTEST_SKIP() << "python3 with its email package is needed as the reference reader";

    std::vector<std::string> types;
    for (const json& part : (*parsed)["parts"]) {
      types.push_back(part["type"]);
      EXPECT_TRUE(part["defects"].empty()) << part.dump();
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ((*parsed)["headers"][0], "From");
    // Just the first eight names are compared, since a message with a single text part has
    // Content-Transfer-Encoding as a ninth.
    EXPECT_EQ(std::vector<std::string>((*parsed)["headers"].begin(), (*parsed)["headers"].begin() + 8),
              (std::vector<std::string>{"From", "To", "Message-ID", "Date", "Subject", "MIME-Version",
                                        "X-Mailer", "Content-Type"}));
    EXPECT_EQ(message.find("hidden@example.no"), std::string::npos);

    std::set<std::string> content_ids;
    for (const json& part : (*parsed)["parts"]) {
      const std::string type = part["type"];
      const std::string bytes = part.contains("hex") ? part["hex"].get<std::string>() : "";
      // With HTML input the plain part is stripped from it or comes from an object, so only a
      // plain body is compared here; TextPartsDecodeToTheirInput covers the object form.
      if (type == "text/plain" && c.body == plain) {
        EXPECT_EQ(text_of(part), plain);
      }
      if (!part["cid"].is_null()) {
        std::string cid = part["cid"];
        // A Content-ID header reads "<id>" while the HTML refers to "cid:id", so the angle
        // brackets go before the two sets are compared.
        content_ids.insert(cid.substr(1, cid.size() - 2));
        EXPECT_EQ(part["disposition"], "inline");
        EXPECT_EQ(bytes, mail_test::hex(part["filename"] == "pic.png" ? png : std::string("other picture")));
      } else if (part["disposition"] == "attachment") {
        const std::string name = part["filename"];
        EXPECT_EQ(bytes, mail_test::hex(name == "data.bin" ? binary : png)) << name;
      }
    }
    // Equal sets work both ways: each reference has its part and each inline part is referenced.
    // Without pictures both are empty.
    std::set<std::string> referenced((*parsed)["html_cids"].begin(), (*parsed)["html_cids"].end());
    EXPECT_EQ(referenced, content_ids);
  }
}

TEST_F(ComposedMessages, TextPartsDecodeToTheirInput) {
  const std::string plain = "Linje en = @\nLinje to med blank \n" + std::string(200, 'z') + " \xC3\xA6\xC3\xB8";
  const std::string html = "<html><p>" + std::string(150, 'h') + " &amp; = \xC3\xA5</p></html>";
  const json request = {{"subject", "s"}, {"from", "a@example.no"}, {"to", "b@example.no"},
                        {"body", {{"html", html}, {"plain", plain}}}};
  const std::optional<json> parsed = mail_test::python_parse(mail_test::composed_message(request, folder), folder);
  if (!parsed) GTEST_SKIP() << "python3 with its email package is needed as the reference reader";
  const json& parts = (*parsed)["parts"];
  // Part 0 is the multipart/alternative container; the plain text comes before the HTML, because
  // readers take the last alternative they can show.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(text_of(parts[1]), plain);
  EXPECT_EQ(text_of(parts[2]), html);
}

TEST_F(ComposedMessages, HeadersDecodeAndFold) {
  const std::string subject =
      "M\xC3\xB8te om \xC3\xA5rsbudsjettet for 2027 \xE2\x80\x93 vennligst les vedlegget f\xC3\xB8r fredag? a_b =c";
  const json request = {
      {"subject", subject},
      {"from", "\xC3\x86rlig \xC3\x98stby <ae@example.no>"},
      {"to", "F\xC3\xB8rste Mottaker <first.recipient@example.com>, second.recipient@example.com,third@example.com"},
      {"cc", json::array({"Plain Name <cc@example.com>"})},
      {"body", "x"}};
  const std::string message = mail_test::composed_message(request, folder);
  // Every header line is a header or a folded continuation; no line passes 80 columns.
  const std::string header = message.substr(0, message.find("\r\n\r\n"));
  // getline splits at LF, so a line before the last still ends in its CR and counts one more
  // towards the 80.
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(line[0] == '\t' || std::regex_search(line, std::regex("^[A-Za-z-]+: "))) << line;
    EXPECT_LE(line.size(), 80u) << line;
  }
  // The separator is ", " where the next address fits on the line, and a comma, line break and tab
  // where it does not. The input had no blank after its last comma, so the list is rebuilt from
  // the washed addresses rather than copied.
  EXPECT_NE(header.find(",\r\n\t<second.recipient@example.com>, <third@example.com>"), std::string::npos) << header;
  EXPECT_NE(header.find("Cc: Plain Name <cc@example.com>\r\n"), std::string::npos);
  const std::optional<json> parsed = mail_test::python_parse(message, folder);
  if (!parsed) GTEST_SKIP() << "python3 with its email package is needed as the reference reader";
  EXPECT_EQ((*parsed)["subject"], subject);
  EXPECT_EQ((*parsed)["from"], "\xC3\x86rlig \xC3\x98stby <ae@example.no>");
  const std::string to = (*parsed)["to"];
  EXPECT_NE(to.find("F\xC3\xB8rste Mottaker <first.recipient@example.com>"), std::string::npos) << to;
  EXPECT_NE(to.find("third@example.com"), std::string::npos) << to;
}

// Long addresses, names and subjects: every header line stays within the 998 characters
// a message line may hold, folded between addresses, within encoded words, and before
// an address (after the field name, or after the display name), since an address itself
// cannot be folded; python's parser reads every address back.
TEST_F(ComposedMessages, NoHeaderLineIsLongerThan998Characters) {
  // Addresses as long as a recipient of at most 998 bytes allows with each name.
  const auto address = [](size_t length) { return std::string(length - 12, 'x') + "@example.org"; };
  // address(994) is 982 letters and the 12 bytes of "@example.org". On a continuation line the
  // tab, the angle brackets and a following comma bring 994 to 998, so this is the longest address
  // that fits.
  const std::string longest = address(994);
  std::string name;  // an encoded word of three times its 20 bytes
  for (int i = 0; i < 10; ++i) name += "\xC3\x98";
  std::string subject;
  for (int i = 0; i < 300; ++i) subject += "Emne \xC3\xA6 ";
  struct Case {
    const char* what;
    json change;
    const char* key;
    std::string expected;  // as python's parser reads the header
  };
  // The named recipients are exactly 998 bytes long: 20 + 2 + 975 + 1 with the encoded name, 4 +
  // 993 + 1 with "Bo", 11 + 2 + 984 + 1 with the quoted one. Encoding turns the 20 bytes into 60
  // characters plus 12 of word marks, so that name and its address cannot share a header line.
  const std::vector<Case> cases{
      {"alone", {{"to", longest}}, "to", longest},
      {"after an encoded name", {{"to", name + " <" + address(975) + ">"}}, "to", name + " <" + address(975) + ">"},
      {"among others", {{"to", "a@example.no,Bo <" + address(993) + ">,c@example.no"}}, "to",
       "a@example.no, Bo <" + address(993) + ">, c@example.no"},
      // "To: <address>" fills 998 characters exactly: the comma after it must fold it.
      {"before another", {{"to", address(992) + ", b@example.no"}}, "to", address(992) + ", b@example.no"},
      {"after a quoted name", {{"cc", "\"Doe, Jane\" <" + address(984) + ">"}}, "cc",
       "\"Doe, Jane\" <" + address(984) + ">"},
      {"sender", {{"from", name + " <" + address(975) + ">"}}, "from", name + " <" + address(975) + ">"},
      {"sender alone", {{"from", longest}}, "from", longest},
      {"subject", {{"subject", subject}}, "subject", subject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json request = {{"subject", "s"}, {"from", "a@example.no"}, {"to", "b@example.no"}, {"body", "x"}};
    request.update(c.change);
    const std::string message = mail_test::composed_message(request, folder);
    // The + 2 keeps the line break of the last header line, so each line ends in CR LF and the
    // find in the loop cannot miss.
    const std::string header = message.substr(0, message.find("\r\n\r\n") + 2);
    for (size_t start = 0, end; start < header.size(); start = end + 2) {
      end = header.find("\r\n", start);
      const std::string line = header.substr(start, end - start);
      EXPECT_LE(line.size(), 998u) << line.substr(0, 80);
      // A line may be a field name alone, as when the address is folded right after "To:", but a
      // continuation has to hold text after its tab; a blank one could be taken for the end of the
      // header.
      EXPECT_TRUE(std::regex_search(line, std::regex("^([A-Za-z-]+:( [^ \t].*)?|\t[^ \t].*)$"))) << line.substr(0, 80);
    }
    const std::optional<json> parsed = mail_test::python_parse(message, folder);
    if (!parsed) GTEST_SKIP() << "python3 with its email package is needed as the reference reader";
    EXPECT_EQ((*parsed)[c.key], c.expected);
  }
}

// The Message-ID cannot be folded: a sender domain that makes its line exactly 998
// characters is sent, one byte more is refused.
TEST_F(ComposedMessages, TheMessageIdLineHoldsAtMost998Characters) {
  const json base = {{"subject", "s"}, {"to", "b@example.no"}, {"body", "x"}};
  const std::string fits = std::string(944, 'd') + ".no";  // "Message-ID: <" + 36 + "@" + 947 + ">"
  json request = base;
  request["from"] = "s@" + fits;
  const std::string message = mail_test::composed_message(request, folder);
  const std::size_t start = message.find("\r\nMessage-ID: <");
  ASSERT_NE(start, std::string::npos);
  const std::string line = message.substr(start + 2, message.find("\r\n", start + 2) - start - 2);
  EXPECT_EQ(line.size(), 998u);
  EXPECT_TRUE(line.ends_with("@" + fits + ">")) << line.substr(0, 80);

  const std::string too_long = "s@d" + fits;
  request["from"] = too_long;
  request["server"] = {{"host", "mail.invalid"}, {"user", "u"}, {"password", "p"}};
  request["debugg"] = (folder.path() / "never.eml").string();
  try {
    zyl::SendMailFunction(request);
    ADD_FAILURE() << "a Message-ID line of 999 characters was made";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid e-mail address: " + too_long.substr(0, 64) +
                                             "... (its domain makes the Message-ID line longer than 998 characters)");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "never.eml"));
}

TEST_F(ComposedMessages, LineBreaksInTheSubjectAddNoHeader) {
  // CR LF, LF alone and CR alone: each is a line end to some reader.
  for (const char* subject : {"Hello\r\nBcc: evil@example.com\n\nbody text", "Hello\rBcc: evil.example.com"}) {
    const json request = {{"subject", subject}, {"from", "a@example.no"}, {"to", "b@example.no"},
                          {"body", "real body"}};
    const std::string message = mail_test::composed_message(request, folder);
    const std::string head = message.substr(0, message.find("\r\n\r\n"));
    // At each CR the next two characters must be CR LF; a CR as the last character of head fails
    // too, since compare then has only one character to look at.
    for (size_t at = head.find('\r'); at != std::string::npos; at = head.find('\r', at + 1))
      EXPECT_EQ(head.compare(at, 2, "\r\n"), 0) << "a bare CR in the header at " << at;
    const std::optional<json> parsed = mail_test::python_parse(message, folder);
    if (!parsed) GTEST_SKIP() << "python3 with its email package is needed as the reference reader";
    const std::vector<std::string> headers = (*parsed)["headers"];
    EXPECT_EQ(headers, (std::vector<std::string>{"From", "To", "Message-ID", "Date", "Subject", "MIME-Version",
                                                 "X-Mailer", "Content-Type", "Content-Transfer-Encoding"}));
    // The text is still in the decoded subject, so the line breaks were encoded rather than the
    // subject cut off.
    EXPECT_NE((*parsed)["subject"].get<std::string>().find("Bcc: evil"), std::string::npos);
  }
}

TEST_F(ComposedMessages, UnreadableFilesAndBadAddressesStopTheMessage) {
  // The top-level domain .invalid is reserved and does not resolve, so even a message wrongly let
  // through could not reach a server.
  const json base = {{"subject", "s"}, {"from", "a@example.no"}, {"to", "b@example.no"},
                     {"server", {{"host", "mail.invalid"}, {"user", "u"}, {"password", "p"}}},
                     {"debugg", (folder.path() / "never.eml").string()}};
  struct Case {
    json change;
    std::string error;
  };
  const std::string missing = (folder.path() / "missing.pdf").string();
  // An address too long for a header line of its own, a sender domain too long for the
  // Message-ID line, and one recipient more than a message may have.
  const std::string too_long = std::string(985, 'x') + "@example.org";
  // The domain has 953 characters, 6 over the 947 that fit.
  const std::string long_domain = "s@" + std::string(950, 'd') + ".no";
  std::string half;
  // The separator at the end of half adds no recipient, so to and cc give 50000 each and the one
  // in bcc makes 100001.
  for (int i = 0; i < 50000; ++i) half += "r@example.no, ";
  // One bad entry stops the whole message: the "to" list with "not an address" has a valid
  // recipient first, and still no message file may appear. A folder given as an attachment has to
  // fail like a missing file, not be attached as an empty one.
  const std::vector<Case> cases{
      {{{"to", too_long}},
       "Invalid e-mail address: " + std::string(64, 'x') +
           "... (an address longer than 994 bytes does not fit a header line)"},
      {{{"from", long_domain}},
       "Invalid e-mail address: " + long_domain.substr(0, 64) +
           "... (its domain makes the Message-ID line longer than 998 characters)"},
      {{{"to", half}, {"cc", half}, {"bcc", "x@example.no"}},
       "Too many recipients: 100001 (at most 100000 in to, cc and bcc together)"},
      {{{"attachments", missing}}, "Cannot open file: " + missing},
      {{{"attachments", folder.path().string()}}, "Cannot open file: " + folder.path().string()},
      {{{"body", "<html><img src=\"file://" + missing + "\"></html>"}}, "Cannot open file: " + missing},
      {{{"to", "b@example.no, not an address"}}, "Invalid e-mail address: not an address"},
      {{{"bcc", "x"}}, "Invalid e-mail address: x"},
      {{{"from", "sender"}}, "Invalid e-mail address: sender"},
  };
  for (const Case& c : cases) {
    // A fresh copy of base for each case keeps an earlier change from causing a later case's
    // error.
    json request = base;
    request.update(c.change);
    try {
      zyl::SendMailFunction(request);
      ADD_FAILURE() << "no error for " << c.change.dump();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "never.eml")) << c.change.dump();
  }
}
