// Running the programs the workbook benchmarks measure as processes of their own: a
// ZYL package through the plug-in (ZYLcompiler, then zylhost), and the peers. Each run
// is measured by the kernel's account of the child (CPU time and peak resident memory),
// so that every side is counted the same way, start-up included.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ProcessRun {
  bool ran = false;     // started and exited with status 0
  double cpu = 0.0;     // user + system seconds
  double wall = 0.0;    // seconds
  double peakMb = 0.0;  // peak resident memory
  std::string output;   // standard output
};

// Runs `argv` with `environment` added, standard error thrown away.
inline ProcessRun runProcess(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  ProcessRun run;
  int channel[2];
  if (::pipe(channel) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::dup2(channel[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    ::close(channel[0]);
    ::close(channel[1]);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(channel[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<size_t>(got));
  ::close(channel[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

// The fastest (by CPU) of `rounds` runs; its peak memory is the largest seen.
template <class Run>
ProcessRun bestOf(int rounds, Run run) {
  ProcessRun best;
  double peak = 0.0;
  for (int i = 0; i < rounds; ++i) {
    ProcessRun next = run();
    if (!next.ran) return next;
    peak = std::max(peak, next.peakMb);
    if (!best.ran || next.cpu < best.cpu) best = std::move(next);
  }
  best.peakMb = peak;
  return best;
}

// A ZYL package compiled once with ZYLcompiler and called through the plug-in by zylhost.
// Everything lives in `folder`; the compiler's and the plug-in's registries in a home
// folder there, so that the user's own are not touched.
class PluginPackage {
 public:
  PluginPackage(std::filesystem::path folder, const std::string& name, const std::string& source)
      : folder_(std::move(folder)), package_(folder_ / (name + ".kvComp")) {
    std::filesystem::create_directories(folder_ / "home");
    const std::filesystem::path file = folder_ / (name + ".zyl");
    std::ofstream(file) << source;
    compiled_ = runProcess({ZYL_BENCH_COMPILER, "-f", "TM", "-i", file.string(), "-o",
                            package_.string()},
                           {{"HOME", (folder_ / "home").string()}})
                    .ran &&
                std::filesystem::exists(package_);
  }

  bool compiled() const { return compiled_; }

  // One zylhost process: installs the package, then calls `function` with `arguments`
  // (zylhost's argument forms, e.g. "num:3").
  ProcessRun call(const std::string& function, const std::vector<std::string>& arguments) const {
    const std::filesystem::path calls = folder_ / "calls.txt";
    {
      std::ofstream out(calls);
      out << "ZYL_InstallFile\t" << package_.string() << "\nZYL_run\t" << function;
      for (const std::string& argument : arguments) out << '\t' << argument;
      out << '\n';
    }
    return runProcess({ZYL_BENCH_ZYLHOST, "--script", calls.string()},
                      {{"HOME", (folder_ / "home").string()}});
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path package_;
  bool compiled_ = false;
};

}  // namespace bench
