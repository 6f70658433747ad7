// E-mail composition: the JSON request of SENDEMAIL turned into the text of an Internet
// message (address lists, header block, plain and HTML bodies, inline images referenced
// from the HTML, file attachments and the MIME tree that holds them), and the
// quoted-printable / encoded-word encoder every body and non-ASCII header passes.
//
// Lines inside the composed text end in CRLF except the base64 lines of images and
// attachments (LF only); the SMTP submission turns every bare LF into CRLF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zyl {

// One picture named by an <img src="file://..."> of the HTML body, sent as a part of the
// related entity and referred to by "cid:" + contentId.
struct inline_attachement {
  std::string path;       // local file named in the HTML (the text after "file://")
  std::string filename;   // its last path component
  std::string contentId;  // fresh random UUID
  std::string mimeType;   // from the file name's extension
};

// The message keys of a request, read once: subject and from must be texts (the JSON
// library's type error otherwise); the address lists are get_string_vector of their
// keys, the attachments get_path_vector. More than 100000 recipients in to, cc and bcc
// together throw std::runtime_error "Too many recipients: " + the count + " (at most
// 100000 in to, cc and bcc together)".
struct MailAddresses {
  std::string subject;
  std::string from;
  std::vector<std::string> to, cc, bcc, attachments;
};
MailAddresses read_mail_addresses(const nlohmann::json& request);

// Quoted-printable body text (header_mode false) or an RFC 2047 "Q" encoded word for
// UTF-8 (header_mode true), folded when the column passes 75. Plain ASCII that fits is
// returned unchanged. In header mode CR, LF and other control bytes always mark the text
// and are encoded, so no header text can start a line of its own; marked header text is
// written with "_" for blanks and "?", "_", "=" and punctuation in "=XX" form, and a
// fold never splits a UTF-8 character between two encoded words.
std::string encodeQPnew(std::string_view text, int start_column, bool header_mode);

// "=" and the two upper-case hexadecimal digits of the byte.
std::string to_hex(unsigned char byte);

// The normalised address: with_name and a display name give the name, " <", the
// address and ">"; otherwise "<" address ">". A name outside ASCII becomes an encoded
// word (of the text inside its double quotes when quoted); an ASCII name with a comma
// or another special is written as a quoted string. Throws std::invalid_argument
// "E-mail address holds a zero byte: " + text (core/zero_bytes.h), and
// std::runtime_error "Invalid e-mail address: " + text when the text is not one
// address: no address, a
// line break inside the display name or the address, a display name with a double
// quote never closed or with an "@", "<" or ">" outside quotes (a second address), or
// an address with a second "@" or one of , ; < > " ( ) \ in it. A text longer than 998
// bytes, or an address (the part between the angle brackets) longer than 994, which no
// header line could hold, throws "Invalid e-mail address: " + the text's first 64 bytes
// (cut back to a whole character) + "... (" + the reason + ")".
std::string wash_email(const std::string& text, bool with_name);

// The pieces of a list of paths, split at every comma outside double quotes (a
// backslash inside quotes escapes the next character): "\"March, 2024.pdf\", b.txt"
// gives two pieces. Pieces are not trimmed; "" gives none and a final comma adds no
// empty piece.
std::vector<std::string> split_outside_quotes(std::string_view text);

// The pieces of an address list, split at every comma or semicolon outside double
// quotes and angle brackets: "\"Müller, Anna\" <a@example.com> ; b@x.org" gives two
// pieces. As split_outside_quotes, but blanks and tabs around a separator belong to it
// (every piece is trimmed of them), and blanks after the last separator are no piece.
std::vector<std::string> split_address_list(std::string_view text);

// A text value: its split_address_list pieces; an array: each text element whole;
// anything else (or a missing key, or a request that is no object) gives none.
std::vector<std::string> get_string_vector(const nlohmann::json& request, const char* key);
// For file paths: a text value split by split_outside_quotes, where a piece that is one
// double-quoted path (blanks around it allowed) is the path inside the quotes, so that
// "\"/tmp/March, 2024.pdf\"" names one file. Array elements are taken as they are.
std::vector<std::string> get_path_vector(const nlohmann::json& request, const char* key);

// The html and plain bodies of "body" (a text, or an object with "html" and "plain").
void extract_body(const nlohmann::json& request, std::string& html, std::string& plain);

// The text with every "<...>" tag removed.
std::string strip_html_tags(std::string_view text);

// Rewrites every <img ... src="file://PATH" of the html to <img src="cid:ID" and returns
// the pictures in order of appearance.
std::vector<inline_attachement> parse_html_for_attachments(std::string& html);

// "--boundary", the Content-Type line, the transfer encoding (quoted-printable or 7bit),
// an empty line, then the already encoded content and CRLF.
std::string make_email_part(std::string_view boundary, std::string_view content_type,
                            std::string_view content, bool quoted_printable);

// The file's bytes in base64 with 72-character lines; std::runtime_error
// "Cannot open file: " + path when it cannot be read, std::invalid_argument "Path holds
// a zero byte: " + path for a path the system would read only in part.
std::string read_file_base64(const std::string& path);

// The part after the last "/" or "\", or the whole path.
std::string extract_filename(std::string_view path);

// The MIME type of a file name by its lower-cased extension; "application/octet-stream"
// for any other extension or none.
std::string get_mime_type(std::string_view filename);

// A random (version 4) UUID, 36 lower-case characters.
std::string generate_uuid();
// "<" UUID "@" domain ">".
std::string generate_message_id(std::string_view domain);
// The text after the first "@" up to the next ">"; "" without "@".
std::string extract_domain(std::string_view address);
// The current UTC time as "Wed, 16 Dec 2026 11:52:04 +0000".
std::string get_current_datetime();

// The whole message text: the header block (From, To, Cc, Message-ID, Date, Subject,
// MIME-Version, X-Mailer) followed by the MIME tree of the bodies, inline pictures and
// attachments. Bcc recipients appear in no header. No header line passes 998
// characters: address lines are folded between addresses and, where the line would be
// too long, before an address. Throws the address and file errors above, and "Invalid
// e-mail address: " for a sender whose domain makes the Message-ID line too long.
std::string compose_mail_message(const MailAddresses& addresses, const nlohmann::json& request);

}  // namespace zyl
