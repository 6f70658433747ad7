// E-mail composition: a SENDEMAIL request turned into the text of an Internet message.
#include "services/mail_message.h"

#include <boost/regex.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/zero_bytes.h"
#include "library/text_functions.h"
#include "services/encodings.h"

namespace zyl {

namespace {

using nlohmann::json;

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kPlainType = "text/plain; charset=\"UTF-8\"";
constexpr std::string_view kHtmlType = "text/html; charset=\"UTF-8\"";
constexpr std::string_view kMailerLine = "X-Mailer: ZYL-Plugin for Claris FileMaker (1.7.8.4)";
constexpr std::string_view kWordOpen = "=?UTF-8?Q?";
constexpr std::string_view kWordClose = "?=";
// The longest line a message may carry, its CRLF not counted.
constexpr std::size_t kLongestLine = 998;
// The most recipients of one message, in to, cc and bcc together.
constexpr std::size_t kMaxRecipients = 100000;

// Bytes a quoted-printable body writes as they are: printable ASCII except "=" and "@",
// and the carriage return.
bool body_literal(unsigned char c) { return (c >= '!' && c <= '~' && c != '=' && c != '@') || c == '\r'; }

// Bytes an encoded word writes as they are: safe in a subject and in a display name.
bool word_literal(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

bool utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void append_hex(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '=';
  out += digits[c >> 4];
  out += digits[c & 0x0F];
}

std::string encode_body(std::string_view text, int column) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  bool marked = false;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += '\n';
      column = 0;
      continue;
    }
    if (c == ' ' || c == '\t') {
      const bool last = i + 1 == n;
      const bool before_break = !last && (text[i + 1] == '\r' || text[i + 1] == '\n');
      if (last || before_break) {
        append_hex(out, c);
        column += 3;
        marked = true;
      } else {
        out += static_cast<char>(c);
        column += 1;
      }
    } else if (body_literal(c)) {
      out += static_cast<char>(c);
      column += 1;
    } else {
      append_hex(out, c);
      column += 3;
      marked = true;
    }
    if (column > 75) {
      out += "=\r\n";
      column = 0;
      marked = true;
    }
  }
  return marked ? out : std::string(text);
}

// True when a header text must become an encoded word: a byte outside the literal set
// (line breaks and other control bytes included), or a line that would pass column 75.
bool header_needs_encoding(std::string_view text, int column) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') return true;
    if (c != ' ' && c != '\t' && !body_literal(c)) return true;
    if (++column > 75) return true;
  }
  return false;
}

std::string encode_header(std::string_view text, int column) {
  if (!header_needs_encoding(text, column)) return std::string(text);
  std::string out(kWordOpen);
  out.reserve(text.size() * 3 + 16);
  const size_t n = text.size();
  bool word_empty = true;
  auto fold = [&] {
    out += kWordClose;
    out += "\r\n\t";
    out += kWordOpen;
    column = 15;
    word_empty = true;
  };
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A multi-byte character that would end past column 78 starts the next word, so
    // that no word passes 75 characters and none splits a character.
    if (c >= 0xC0 && !word_empty) {
      const int width = 3 * (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2);
      if (column + width > 78) fold();
    }
    word_empty = false;
    if (c == ' ') {
      out += '_';
      column += 1;
    } else if (word_literal(c)) {
      out += static_cast<char>(c);
      column += 1;
    } else {
      append_hex(out, c);
      column += 3;
    }
    // Fold after the byte that passes column 75, but never inside a UTF-8 character and
    // never after the last byte (a fold there would leave an empty line in the header).
    if (column > 75 && i + 1 < n && !utf8_continuation(static_cast<unsigned char>(text[i + 1]))) fold();
  }
  out += kWordClose;
  return out;
}

// A file name as the quoted value of a filename= or name= parameter: quotes and
// backslashes escaped, control bytes (line breaks included) written as blanks.
std::string quoted_parameter(std::string_view name) {
  std::string out = "\"";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

// Appends a washed address (a display name, perhaps folded into several encoded words,
// a blank and "<address>"; or "<address>" alone) to a header field whose line goes on
// for `after` more characters after it. An address is never folded inside, so when the
// line holding "<address>" would pass kLongestLine the field is folded before it: at the
// blank after the display name, or else at the blank the field ends in ("To:" CRLF TAB
// "<address>"). wash_email refuses an address too long for a line of its own.
void append_address(std::string& field, std::string washed, std::size_t after) {
  const std::size_t open = washed.rfind('<');
  const std::size_t name_fold = washed.rfind(kCRLF, open);
  std::size_t column = open;
  if (name_fold != std::string::npos) {
    column -= name_fold + kCRLF.size();
  } else {
    const std::size_t field_fold = field.rfind(kCRLF);
    column += field.size() - (field_fold == std::string::npos ? 0 : field_fold + kCRLF.size());
  }
  if (column + (washed.size() - open) + after > kLongestLine) {
    if (open > 0)
      washed.replace(open - 1, 1, "\r\n\t");
    else if (!field.empty() && field.back() == ' ')
      field.replace(field.size() - 1, 1, "\r\n\t");
  }
  field += washed;
}

// "Name: a, b" with the addresses washed with their names, folded between addresses
// before the line would reach 74 characters, and before a long address as
// append_address does.
std::string address_line(std::string_view name, const std::vector<std::string>& addresses) {
  std::string line(name);
  size_t length = 0;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::string washed = wash_email(addresses[i], true);
    const std::size_t comma = i + 1 < addresses.size() ? 1 : 0;
    if (i == 0) {
      length = line.size() + washed.size();
    } else if (length + washed.size() < 74) {
      line += ", ";
      length += washed.size() + 2;
    } else {
      line += ",\r\n\t";
      length = washed.size() + 6;
    }
    append_address(line, washed, comma);
  }
  line += kCRLF;
  return line;
}

std::string boundary(std::string_view kind) {
  std::string text = "ZYL-Plugin-Mail=";
  text += kind;
  text += generate_uuid();
  text += '_';
  return text;
}

void append_close(std::string& out, std::string_view boundary, int line_ends) {
  out += "--";
  out += boundary;
  out += "--";
  for (int i = 0; i < line_ends; ++i) out += kCRLF;
}

void append_open(std::string& out, std::string_view boundary) {
  out += "--";
  out += boundary;
  out += kCRLF;
}

// The "Content-Type: <type>; boundary="B"" line that opens a multipart entity, with the
// empty line after it and the empty preamble line.
void append_multipart_type(std::string& out, std::string_view type, std::string_view boundary) {
  out += "Content-Type: ";
  out += type;
  out += "; boundary=\"";
  out += boundary;
  out += "\"\r\n\r\n\r\n";
}

void append_attachments(std::string& out, std::string_view mixed,
                        const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    append_open(out, mixed);
    out += "Content-Type: application/octet-stream\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=";
    out += quoted_parameter(extract_filename(path));
    out += "\r\n\r\n";
    out += read_file_base64(path);
    out += kCRLF;
  }
}

void append_inline_images(std::string& out, std::string_view related,
                          const std::vector<inline_attachement>& images) {
  for (const inline_attachement& image : images) {
    const std::string name = quoted_parameter(image.filename);
    out += "--";
    out += related;
    out += "\r\nContent-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: inline; filename=";
    out += name;
    out += "\r\nContent-Type: ";
    out += image.mimeType;
    out += "; name=";
    out += name;
    out += "\r\nContent-ID: <";
    out += image.contentId;
    out += ">\r\n\r\n";
    out += read_file_base64(image.path);
    out += kCRLF;
  }
}

// plain + html as a multipart/alternative entity, from its Content-Type line on.
void append_alternative(std::string& out, const std::string& P, const std::string& H) {
  const std::string alt = boundary("ALT_");
  append_multipart_type(out, "multipart/alternative", alt);
  out += make_email_part(alt, kPlainType, P, true);
  out += make_email_part(alt, kHtmlType, H, true);
  append_close(out, alt, 3);
}

// The MIME tree of an html body with inline pictures.
void append_with_inline_images(std::string& out, const std::string& P, const std::string& H,
                               const std::vector<inline_attachement>& images,
                               const std::vector<std::string>& attachments) {
  const std::string alt = boundary("ALT_");
  const std::string rel = boundary("REL_");
  std::string alternative = make_email_part(alt, kPlainType, P, true);
  append_open(alternative, alt);
  alternative += "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"";
  alternative += rel;
  alternative += "\"\r\n\r\n\r\n";
  alternative += make_email_part(rel, kHtmlType, H, true);
  append_inline_images(alternative, rel, images);
  append_close(alternative, rel, 2);
  append_close(alternative, alt, 2);

  if (attachments.empty()) {
    out += "Content-Type: multipart/alternative;\r\n\tboundary=\"";
    out += alt;
    out += "\"\r\n\r\n\r\n";
    out += alternative;
    return;
  }
  const std::string mx = boundary("MX_");
  out += "Content-Type: multipart/mixed;\r\n\tboundary=\"";
  out += mx;
  out += "\"\r\n\r\n\r\n";
  std::string nested_type = "multipart/alternative;\r\n\tboundary=\"";
  nested_type += alt;
  nested_type += '"';
  out += make_email_part(mx, nested_type, alternative, false);
  append_attachments(out, mx, attachments);
  append_close(out, mx, 1);
}

void append_mime_tree(std::string& out, const nlohmann::json& request,
                      const std::vector<std::string>& attachments) {
  std::string html, plain;
  extract_body(request, html, plain);
  std::vector<inline_attachement> images;
  if (!html.empty()) images = parse_html_for_attachments(html);
  const std::string P = encodeQPnew(plain, 0, false);

  if (html.empty()) {
    if (attachments.empty()) {
      out += "Content-Type: ";
      out += kPlainType;
      out += "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
      out += P;
      return;
    }
    const std::string mx = boundary("MX_");
    append_multipart_type(out, "multipart/mixed", mx);
    out += make_email_part(mx, kPlainType, P, true);
    append_attachments(out, mx, attachments);
    append_close(out, mx, 1);
    return;
  }

  const std::string H = encodeQPnew(html, 0, false);
  if (!images.empty()) {
    append_with_inline_images(out, P, H, images, attachments);
    return;
  }
  if (attachments.empty()) {
    append_alternative(out, P, H);
    return;
  }
  const std::string mx = boundary("MX_");
  append_multipart_type(out, "multipart/mixed", mx);
  append_open(out, mx);
  append_alternative(out, P, H);
  append_attachments(out, mx, attachments);
  append_close(out, mx, 1);
}

// Lower-cased extension -> MIME type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kMimeTypes{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"txt", "text/plain"},
    {"pdf", "application/pdf"},
}};

constexpr std::array<const char*, 7> kDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string encodeQPnew(std::string_view text, int start_column, bool header_mode) {
  return header_mode ? encode_header(text, start_column + 12) : encode_body(text, start_column);
}

std::string to_hex(unsigned char byte) {
  std::string out;
  append_hex(out, byte);
  return out;
}

namespace {

// RFC 5322 specials that a display name cannot hold outside a quoted string ("." is
// allowed there by the obsolete phrase syntax every reader accepts).
constexpr std::string_view kNameSpecials = ",;:<>()[]@\"\\";

// "Invalid e-mail address: " and the start of a text too long to quote whole: its first
// 64 bytes, cut back to the start of a character, then "... (" + why + ")".
std::runtime_error long_address_error(std::string_view text, std::string_view why) {
  std::size_t cut = std::min<std::size_t>(64, text.size());
  while (cut > 0 && cut < text.size() && utf8_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  std::string message = "Invalid e-mail address: ";
  message += text.substr(0, cut);
  message += "... (";
  message += why;
  message += ')';
  return std::runtime_error(message);
}

// The display name as written in a header: non-ASCII names become encoded words (of
// the text inside the quotes, when it was given quoted); plain ASCII names that hold a
// special, such as the comma of "Smith, Ann", are given as a quoted string, so that a
// reader never takes one recipient for two.
std::string display_name(const std::string& name) {
  std::string inner = name;
  const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
  if (quoted) {
    inner.clear();
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      if (name[i] == '\\' && i + 2 < name.size()) ++i;
      inner += name[i];
    }
  }
  const std::string encoded = encodeQPnew(inner, 0, true);
  if (encoded != inner) return encoded;
  if (!quoted && inner.find_first_of(kNameSpecials) == std::string::npos) return inner;
  std::string out = "\"";
  for (const char c : inner) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// True when the display name part before an address is a name and not a second
// address: its double quotes are closed, and outside them it holds no "@", "<" or ">"
// ("a@x.no b@y.no" and "Ann <a@x.no> <b@y.no>" are two addresses, never a name and one).
bool plain_display_name(std::string_view name) {
  bool quoted = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '@' || c == '<' || c == '>') {
      return false;
    }
  }
  return !quoted;
}

// True when the address part is one mailbox: one "@", and none of the characters that
// join or quote addresses (a comma or semicolon is two addresses run together).
bool single_address(std::string_view address) {
  return address.find_first_of(",;<>\"()\\") == std::string_view::npos &&
         address.find('@') == address.rfind('@');
}

// The pieces of `text` between the separators outside double quotes (a backslash
// inside quotes escapes the next character) and, when `angle_brackets`, outside "<...>".
// "" gives none and a final separator adds no empty piece.
std::vector<std::string> split_list(std::string_view text, std::string_view separators, bool angle_brackets) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::string piece;
  bool quoted = false;
  bool in_brackets = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted && !in_brackets && separators.find(c) != std::string_view::npos) {
      pieces.push_back(std::move(piece));
      piece.clear();
      continue;
    }
    piece += c;
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && quoted && i + 1 < text.size()) {
      piece += text[++i];  // an escaped character inside quotes, a quote included
    } else if (angle_brackets && !quoted) {
      if (c == '<') in_brackets = true;
      if (c == '>') in_brackets = false;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace

std::string wash_email(const std::string& text, bool with_name) {
  check_no_zero_byte(text, "E-mail address");
  // A recipient text is at most as long as a message line; the bound also keeps the
  // match below, whose cost grows with the square of the length, short.
  if (text.size() > kLongestLine)
    throw long_address_error(text, "longer than " + std::to_string(kLongestLine) + " bytes");
  // "." stops at line breaks, and the address excludes white space, so a name or an
  // address with a line break in it does not match.
  static const boost::regex pattern(R"((.*?)\s*(?:<)?([^<\s]+@[^>\s]+)(?:>)?)");
  boost::smatch match;
  // Whatever the pattern would leave out of the address must be a display name, so
  // that no second address is dropped into the name or run into the address.
  if (!boost::regex_match(text, match, pattern, boost::match_not_dot_newline) ||
      !plain_display_name(match[1].str()) ||
      !single_address(match[2].str()))
    throw std::runtime_error("Invalid e-mail address: " + text);
  // An address is never folded: it must fit a header line of its own, with the tab that
  // starts the line, its angle brackets and the comma before the next address.
  constexpr std::size_t kMaxAddressBytes = kLongestLine - 4;
  if (static_cast<std::size_t>(match[2].length()) > kMaxAddressBytes)
    throw long_address_error(text, "an address longer than " + std::to_string(kMaxAddressBytes) +
                                       " bytes does not fit a header line");
  std::string name = match[1].str();
  const size_t first = name.find_first_not_of(" \t");
  name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
  std::string result;
  if (with_name && !name.empty()) {
    result = display_name(name);
    result += ' ';
  }
  result += '<';
  result += match[2].str();
  result += '>';
  return result;
}

std::vector<std::string> split_outside_quotes(std::string_view text) { return split_list(text, ",", false); }

std::vector<std::string> split_address_list(std::string_view text) {
  std::vector<std::string> pieces = split_list(text, ",;", true);
  // Blanks around a separator belong to it, as mail programs write "a@x.no ; b@y.no; ":
  // every piece loses the blanks and tabs at its ends, and blanks after the last
  // separator are no address.
  for (std::string& piece : pieces) {
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first == std::string::npos) {
      piece.clear();
      continue;
    }
    piece.erase(piece.find_last_not_of(" \t") + 1);
    piece.erase(0, first);
  }
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

namespace {

// The pieces of a list key: a text split by `split`; an array, each text element whole.
std::vector<std::string> list_pieces(const json& request, const char* key,
                                     std::vector<std::string> (*split)(std::string_view)) {
  std::vector<std::string> result;
  if (!request.is_object()) return result;
  const auto found = request.find(key);
  if (found == request.end()) return result;
  if (found->is_string()) return split(found->get_ref<const std::string&>());
  if (found->is_array()) {
    for (const json& element : *found)
      if (element.is_string()) result.push_back(element.get<std::string>());
  }
  return result;
}

}  // namespace

std::vector<std::string> get_string_vector(const json& request, const char* key) {
  return list_pieces(request, key, &split_address_list);
}

std::vector<std::string> get_path_vector(const json& request, const char* key) {
  std::vector<std::string> paths = list_pieces(request, key, &split_outside_quotes);
  const auto found = request.is_object() ? request.find(key) : request.end();
  if (found == request.end() || !found->is_string()) return paths;
  for (std::string& path : paths) {
    const std::size_t open = path.find_first_not_of(" \t");
    const std::size_t close = path.find_last_not_of(" \t");
    if (open == std::string::npos || close == open || path[open] != '"' || path[close] != '"') continue;
    const std::string_view inner = std::string_view(path).substr(open + 1, close - open - 1);
    std::string unquoted;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
      unquoted += inner[i];
    }
    path = std::move(unquoted);
  }
  return paths;
}

MailAddresses read_mail_addresses(const json& request) {
  MailAddresses addresses;
  addresses.subject = request.at("subject").get<std::string>();
  addresses.from = request.at("from").get<std::string>();
  addresses.to = get_string_vector(request, "to");
  addresses.cc = get_string_vector(request, "cc");
  addresses.bcc = get_string_vector(request, "bcc");
  addresses.attachments = get_path_vector(request, "attachments");
  const std::size_t recipients = addresses.to.size() + addresses.cc.size() + addresses.bcc.size();
  if (recipients > kMaxRecipients)
    throw std::runtime_error("Too many recipients: " + std::to_string(recipients) + " (at most " +
                             std::to_string(kMaxRecipients) + " in to, cc and bcc together)");
  return addresses;
}

void extract_body(const json& request, std::string& html, std::string& plain) {
  if (!request.is_object()) return;
  const auto body = request.find("body");
  if (body == request.end()) return;
  if (body->is_object()) {
    if (const auto h = body->find("html"); h != body->end() && h->is_string()) html = h->get<std::string>();
    if (const auto p = body->find("plain"); p != body->end() && p->is_string()) plain = p->get<std::string>();
    if (!html.empty() && plain.empty()) plain = strip_html_tags(html);
  } else if (body->is_string()) {
    const std::string& text = body->get_ref<const std::string&>();
    if (text.find("<html>") != std::string::npos) {
      html = text;
      plain = strip_html_tags(text);
    } else {
      plain = text;
    }
  }
}

std::string strip_html_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find('<', position);
    const size_t close = open == std::string_view::npos ? open : text.find('>', open);
    if (close == std::string_view::npos) {
      out.append(text.substr(position));
      break;
    }
    out.append(text.substr(position, open - position));
    position = close + 1;
  }
  return out;
}

std::vector<inline_attachement> parse_html_for_attachments(std::string& html) {
  static const boost::regex pattern(R"re(<img[^>]+src\s*=\s*"file://([^"]+)")re");
  std::vector<inline_attachement> images;
  std::string rewritten;
  auto position = html.cbegin();
  boost::smatch match;
  while (boost::regex_search(position, html.cend(), match, pattern)) {
    inline_attachement image;
    image.path = match[1].str();
    image.filename = extract_filename(image.path);
    image.contentId = generate_uuid();
    image.mimeType = get_mime_type(image.filename);
    rewritten.append(position, match[0].first);
    rewritten += "<img src=\"cid:";
    rewritten += image.contentId;
    rewritten += '"';
    position = match[0].second;
    images.push_back(std::move(image));
  }
  if (images.empty()) return images;
  rewritten.append(position, html.cend());
  html = std::move(rewritten);
  return images;
}

std::string make_email_part(std::string_view boundary, std::string_view content_type,
                            std::string_view content, bool quoted_printable) {
  std::string part = "--";
  part += boundary;
  part += "\r\nContent-Type: ";
  part += content_type;
  part += quoted_printable ? "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                           : "\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
  part += content;
  part += kCRLF;
  return part;
}

std::string read_file_base64(const std::string& path) {
  check_no_zero_byte(path, "Path");
  std::error_code ignored;
  std::ifstream file;
  if (!std::filesystem::is_directory(path, ignored)) file.open(path, std::ios::binary);
  if (!file.is_open()) throw std::runtime_error("Cannot open file: " + path);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw std::runtime_error("Cannot open file: " + path);
  return base64_encode(bytes);
}

std::string extract_filename(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string get_mime_type(std::string_view filename) {
  const size_t dot = filename.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension(filename.substr(dot + 1));
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [known, type] : kMimeTypes)
      if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

std::string generate_uuid() {
  boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

std::string generate_message_id(std::string_view domain) {
  std::string id = "<";
  id += generate_uuid();
  id += '@';
  id += domain;
  id += '>';
  return id;
}

std::string extract_domain(std::string_view address) {
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at + 1 >= address.size()) return {};
  const size_t end = address.find('>', at + 1);
  return std::string(address.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
}

std::string get_current_datetime() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                kDayNames[static_cast<size_t>(utc.tm_wday) % 7], utc.tm_mday,
                kMonthNames[static_cast<size_t>(utc.tm_mon) % 12], utc.tm_year + 1900, utc.tm_hour,
                utc.tm_min, utc.tm_sec);
  return text;
}

std::string compose_mail_message(const MailAddresses& addresses, const json& request) {
  std::string out = "From: ";
  append_address(out, wash_email(addresses.from, true), 0);
  out += kCRLF;
  if (!addresses.to.empty()) out += address_line("To: ", addresses.to);
  if (!addresses.cc.empty()) out += address_line("Cc: ", addresses.cc);
  // The identifier cannot be folded either: a sender whose domain makes its line too long
  // is refused.
  constexpr std::string_view kMessageId = "Message-ID: ";
  const std::string id = generate_message_id(extract_domain(wash_email(addresses.from, false)));
  if (kMessageId.size() + id.size() > kLongestLine)
    throw long_address_error(addresses.from, "its domain makes the Message-ID line longer than " +
                                                 std::to_string(kLongestLine) + " characters");
  out += kMessageId;
  out += id;
  out += "\r\nDate: ";
  out += get_current_datetime();
  out += "\r\nSubject: ";
  out += encodeQPnew(addresses.subject, 9, true);
  out += "\r\nMIME-Version: 1.0\r\n";
  out += kMailerLine;
  out += kCRLF;
  append_mime_tree(out, request, addresses.attachments);
  return out;
}

}  // namespace zyl
