// Shell commands run by `systemcommand`, one login shell per line.
#include "library/system_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "core/diagnostics_channel.h"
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

// The child's side: output into the pipe, into the folder, then the shell. Only
// async-signal-safe calls, since the parent may have other threads.
[[noreturn]] void run_child(int output, const char* folder, const std::string& folder_error,
                            const char* shell, char* const argv[], const std::string& exec_error) {
  if (::dup2(output, STDOUT_FILENO) < 0) ::_exit(127);
  if (folder && ::chdir(folder) != 0) {
    write_all(STDERR_FILENO, folder_error);
    ::_exit(1);
  }
  ::execv(shell, argv);
  write_all(STDERR_FILENO, exec_error);
  ::_exit(127);
}

std::string read_all(int fd) {
  std::string output;
  char piece[4096];
  for (;;) {
    ssize_t got = ::read(fd, piece, sizeof piece);
    if (got > 0) {
      output.append(piece, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return output;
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

// The command as a shell would have to be told it, for the failure report.
std::string describe(const std::string& line, const std::string& folder,
                     const std::string& shell) {
  std::string text = folder.empty() ? "" : "cd \"" + folder + "\" && ";
  return text + shell + " -l -c '" + line + "'";
}

}  // namespace

std::string executeCommand(const std::string& line, const std::string& folder,
                           const std::string& shell_choice) {
  const std::string shell = shell_choice.empty() ? kDefaultShell : shell_choice;
  std::string login = "-l", command = "-c", text = line;
  char* const argv[] = {const_cast<char*>(shell.c_str()), login.data(), command.data(),
                        text.data(), nullptr};
  const std::string folder_error = "cd: " + folder + ": cannot enter this folder\n";
  const std::string exec_error = shell + ": cannot run this shell\n";

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) cannot_start();
  Descriptor reader(fds[0]), writer(fds[1]);
  pid_t child = ::fork();
  if (child < 0) cannot_start();
  if (child == 0)
    run_child(writer.get(), folder.empty() ? nullptr : folder.c_str(), folder_error,
              shell.c_str(), argv, exec_error);
  writer.reset();
  std::string output = read_all(reader.get());
  reader.reset();
  int status = wait_for(child);
  if (status == 0) return output;
  diagnostics_channel() << "\nCommand: " << describe(line, folder, shell) << "\nOutput: " << output << "\n";
  throw std::runtime_error("Command failed with return code: " + std::to_string(status));
}

std::string executeMultiLineCommand(const std::string& command, const std::string& folder,
                                    const std::string& shell) {
  std::string output;
  for (const std::string& line : explode(command, '\n'))
    if (!line.empty()) output += executeCommand(line, folder, shell);
  return output;
}

}  // namespace zyl
