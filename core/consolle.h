// The console buffer: the process-wide text stream that the compiler, the installer,
// the virtual machine and the plug-in write their messages, listings and print output
// to, and that FileMaker reads (and empties) through ZYL_GetConsolleOutput.
//
// UTF-8 text, lines ended by a single line feed. Its size is bounded (a setting,
// default 16 MB): when a host never reads it, the oldest text is dropped, from a line
// start where one is near, and the text begins with one marker line saying how many
// bytes went since it was last emptied. Not locked: every writer runs on the thread on
// which the host calls the plug-in. It knows nothing of the host, so the compiler and
// the virtual machine can use it without the plug-in.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

// The text behind the console stream: appends, and drops the oldest text beyond the limit.
class ConsoleText : public std::streambuf {
 public:
  std::string text() const;
  void clear();
  std::size_t limit() const { return limit_; }
  void set_limit(std::size_t bytes);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  void trim();

  std::string body_;
  std::size_t dropped_ = 0;
  std::size_t limit_ = std::size_t{16} << 20;
};

class ConsoleStream : public std::ostream {
 public:
  ConsoleStream() : std::ostream(&text_) {}
  ConsoleText& buffer() { return text_; }

 private:
  ConsoleText text_;
};

// The console buffer itself. Write with <<; read only through the functions below.
extern ConsoleStream consolle;

// The whole console text, left in the buffer.
std::string consolle_text();

// The whole console text; the buffer is empty afterwards.
std::string consolle_take();

// Empties the buffer and clears any error state of the stream.
void consolle_clear();

// The most bytes of console text kept (the marker line aside); default 16 MB. A smaller
// setting applies at the next write; values below 1024 count as 1024.
std::size_t consolle_limit();
void set_consolle_limit(std::size_t bytes);
