// Shell commands run by `systemcommand`, one login shell per line.
#include "library/system_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "core/diagnostics_channel.h"
#include "core/text_limit.h"
#include "core/zero_bytes.h"
#include "library/text_functions.h"

namespace zyl {

namespace {

// Closes a file descriptor it owns.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The most of each output a failure report quotes.
constexpr size_t kReportedBytes = 4096;

[[noreturn]] void cannot_start() { throw std::runtime_error("Failed to execute command"); }

void write_all(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t done = ::write(fd, data, left);
    if (done <= 0) return;
    data += done;
    left -= static_cast<size_t>(done);
  }
}

// The child's side: output and error into their pipes, into the folder, then the
// shell. Only async-signal-safe calls, since the parent may have other threads.
[[noreturn]] void run_child(int output, int error, const char* folder,
                            const std::string& folder_error, const char* shell,
                            char* const argv[], const std::string& exec_error) {
  if (::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0) ::_exit(127);
  if (folder && ::chdir(folder) != 0) {
    write_all(STDERR_FILENO, folder_error);
    ::_exit(1);
  }
  ::execv(shell, argv);
  write_all(STDERR_FILENO, exec_error);
  ::_exit(127);
}

// What a command printed: its standard output whole (up to the text limit), and the
// end of its standard error (enough for its last kReportedBytes) with its size.
struct CommandOutput {
  std::string output;
  std::string error_tail;
  uint64_t error_bytes = 0;  // all the standard error's bytes, also those not kept
  uint64_t too_long = 0;  // the size of the output that passed the limit; 0 when within
};

// Keeps the last kReportedBytes of `text` (cut where a character starts), marked with
// "…" when something was cut.
std::string tail_of(const std::string& text) {
  if (text.size() <= kReportedBytes) return text;
  size_t from = text.size() - kReportedBytes;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  return "…" + text.substr(from);
}

// Takes `size` bytes read from `fd`: the output's are kept whole, the error's end is
// kept. False (with `too_long` set) when either output passes `room` bytes.
bool take(int fd, int output_fd, const char* piece, size_t size, uint64_t room,
          CommandOutput& result) {
  if (fd == output_fd) {
    if (result.output.size() + size > room) {
      result.too_long = result.output.size() + size;
      return false;
    }
    result.output.append(piece, size);
    return true;
  }
  result.error_bytes += size;
  if (result.error_bytes > room) {
    result.too_long = result.error_bytes;
    return false;
  }
  result.error_tail.append(piece, size);
  // A few bytes more than reported, so that the report can start on a whole character.
  if (result.error_tail.size() > 2 * kReportedBytes)
    result.error_tail.erase(0, result.error_tail.size() - kReportedBytes - 4);
  return true;
}

// Reads both pipes until both are closed, or until an output would pass `room` bytes
// (then `too_long` is set and reading stops).
void collect(int output_fd, int error_fd, uint64_t room, CommandOutput& result) {
  pollfd watched[2] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
  char piece[65536];
  while (watched[0].fd >= 0 || watched[1].fd >= 0) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (pollfd& one : watched) {
      if (one.fd < 0 || one.revents == 0) continue;
      const ssize_t got = ::read(one.fd, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        one.fd = -1;  // closed: poll passes over negative descriptors
        continue;
      }
      if (!take(one.fd, output_fd, piece, static_cast<size_t>(got), room, result)) return;
    }
  }
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// "return code: 2" for an exit code, "signal: 9 (SIGKILL)" for a signal.
std::string ending_of(int status) {
  if (WIFEXITED(status)) return "return code: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::sigabbrev_np(signal);
    return "signal: " + std::to_string(signal) + (name ? " (SIG" + std::string(name) + ")" : "");
  }
  return "status: " + std::to_string(status);
}

// The error of a command that failed: how it ended, then what it printed.
std::string failure_text(int status, const CommandOutput& printed) {
  std::string text = "Command failed with " + ending_of(status);
  if (!printed.output.empty()) text += "\nOutput: " + tail_of(printed.output);
  if (!printed.error_tail.empty()) text += "\nError output: " + tail_of(printed.error_tail);
  return text;
}

// The command as a shell would have to be told it, for the report on the diagnostics
// channel: at most its first kReportedBytes (cut where a character starts), marked
// with "…" when something was cut.
std::string describe(const std::string& line, const std::string& folder,
                     const std::string& shell) {
  std::string text = folder.empty() ? "" : "cd \"" + folder + "\" && ";
  text += shell + " -l -c '" + line + "'";
  if (text.size() <= kReportedBytes) return text;
  size_t end = kReportedBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

// The command, the folder and the shell reach the system as C strings: none may hold a
// zero byte.
void check_command_texts(const std::string& command, const std::string& folder,
                         const std::string& shell) {
  check_no_zero_byte(command, "Command");
  check_no_zero_byte(folder, "Folder");
  check_no_zero_byte(shell, "Shell");
}

}  // namespace

std::string executeCommand(const std::string& line, const std::string& folder,
                           const std::string& shell_choice, uint64_t max_output) {
  check_command_texts(line, folder, shell_choice);
  const std::string shell = shell_choice.empty() ? kDefaultShell : shell_choice;
  std::string login = "-l", command = "-c", text = line;
  char* const argv[] = {const_cast<char*>(shell.c_str()), login.data(), command.data(),
                        text.data(), nullptr};
  const std::string folder_error = "cd: " + folder + ": cannot enter this folder\n";
  const std::string exec_error = shell + ": cannot run this shell\n";

  int output_fds[2], error_fds[2];
  if (::pipe2(output_fds, O_CLOEXEC) != 0) cannot_start();
  Descriptor output_reader(output_fds[0]), output_writer(output_fds[1]);
  if (::pipe2(error_fds, O_CLOEXEC) != 0) cannot_start();
  Descriptor error_reader(error_fds[0]), error_writer(error_fds[1]);
  pid_t child = ::fork();
  if (child < 0) cannot_start();
  if (child == 0)
    run_child(output_writer.get(), error_writer.get(), folder.empty() ? nullptr : folder.c_str(),
              folder_error, shell.c_str(), argv, exec_error);
  output_writer.reset();
  error_writer.reset();
  CommandOutput printed;
  collect(output_reader.get(), error_reader.get(), max_output, printed);
  output_reader.reset();
  error_reader.reset();
  if (printed.too_long != 0) ::kill(child, SIGKILL);
  const int status = wait_for(child);
  if (printed.too_long != 0) check_text_size(printed.too_long, max_output);
  if (status == 0) {
    if (!printed.error_tail.empty())
      diagnostics_channel() << "\nCommand: " << describe(line, folder, shell)
                            << "\nError output: " << tail_of(printed.error_tail) << "\n";
    return std::move(printed.output);
  }
  if (status < 0) cannot_start();
  const std::string failure = failure_text(status, printed);
  diagnostics_channel() << "\nCommand: " << describe(line, folder, shell) << "\n" << failure << "\n";
  throw std::runtime_error(failure);
}

std::string executeMultiLineCommand(const std::string& command, const std::string& folder,
                                    const std::string& shell) {
  check_command_texts(command, folder, shell);  // before the first line runs
  std::string output;
  for (const std::string& line : explode(command, '\n'))
    if (!line.empty()) output += executeCommand(line, folder, shell, kMaxTextBytes - output.size());
  return output;
}

}  // namespace zyl
