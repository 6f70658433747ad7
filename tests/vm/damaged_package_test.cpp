// A compiled package changed one byte at a time, as a damaged file or a hostile one would
// be: every change is refused (as a damaged package, or with another clean installation
// error, installing nothing) or installs and runs to a result or a clean error. None may
// crash the host, and a change that installs answers alike with all the machine's layers
// and with its handlers alone. Code that passes the installer's checks may still loop, as
// sound code may; such a run is stopped from outside, so each run happens in a child
// process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "compiler/compile.h"
#include "core/diagnostics_channel.h"
#include "packages/base64.h"
#include "packages/package_format.h"
#include "packages/package_installer.h"
#include "tests/vm/vm_test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Loops, calls, a global, an array, texts, TRY/CATCH and THROW, in little code.
constexpr const char* kSmallPackage = R"(package small;

int calls;

function twice(int n)
  int twice;
  calls++;
  return n * 2;
end

function main(int n)
  string main;
  string r = "";
  int i;
  array string parts = {"a", "b"};
  for (i = 1, n)
    r += twice(i) + ",";
  endfor
  parts[] = r;
  try
    if (n > 2) then
      throw "big " + n;
    endif
  catch
    r = "caught " + sizeof(parts);
  endtry
  return r + implode("/", parts) + calls;
end
)";

class DamagedPackage : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    set_package_progress_stream(nullptr);
    set_diagnostics_channel(diagnostics_);
  }
  void TearDown() override {
    set_diagnostics_channel(std::cerr);
    set_package_progress_stream(&std::cout);
    VmTest::TearDown();
  }

  // How the run of main(3) in a child process ended: "ran" after a result or a clean
  // error, "looped" when stopped after `seconds`, else what killed it.
  std::string run_in_child(unsigned seconds) {
    std::cout.flush();
    const pid_t child = fork();
    if (child < 0) return "no child process";
    if (child == 0) {
      alarm(seconds);
      if (!kSanitized) {
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};  // a runaway run meets bad_alloc
        setrlimit(RLIMIT_AS, &memory);
      }
      // A package that passes the checks answers alike with all layers and with the
      // handlers alone, errors included.
      vm_layers() = VmLayers::kAll;
      const std::string with_layers = show(run("main", {int_cell(3)}));
      vm_layers() = VmLayers::kHandlersOnly;
      for (package& record : pack) init_package_global_values(record);  // the second run starts as the first
      const std::string with_handlers = show(run("main", {int_cell(3)}));
      if (with_layers != with_handlers) {
        std::cerr << "all layers: " << with_layers << "\nhandlers alone: " << with_handlers << "\n";
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "ran";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "looped";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return "answered otherwise with the handlers alone";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }

  std::ostringstream diagnostics_;
};

TEST_F(DamagedPackage, EveryOneByteChangeIsRefusedOrRunsCleanly) {
  const CompileOutput output = compile_source(kSmallPackage, "");
  ASSERT_EQ(output.error_count, 0) << consolle_take();
  EXPECT_EQ(show(run("main", {int_cell(3)})), "text:caught 3a/b/2,4,6,3");
  const std::string body = base64_decode(extract_base64(output.package).base64);
  clear_all_packages();

  int damaged = 0, other_errors = 0, ran = 0, looped = 0;
  for (std::size_t position = 0; position < body.size(); ++position) {
    for (const char change : {'\x01', '\x40'}) {
      std::string mutant = body;
      mutant[position] = static_cast<char>(mutant[position] ^ change);
      SCOPED_TRACE("byte " + std::to_string(position) + " changed by " + std::to_string(change));
      bool installed = false;
      try {
        installed = installPackage(base64_encode_unpadded(mutant));
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "installation ran out of memory";
      } catch (const std::exception& error) {
        const std::string text = error.what();
        EXPECT_FALSE(text.empty());
        ++(text.find("Damaged package: ") != std::string::npos ? damaged : other_errors);
      }
      if (!installed) {
        EXPECT_TRUE(pack.empty()) << "a refused package was installed in part";
        continue;
      }
      const std::string outcome = run_in_child(1);
      if (outcome == "ran")
        ++ran;
      else if (outcome == "looped")
        ++looped;
      else
        ADD_FAILURE() << "the run of the installed change ended: " << outcome;
      clear_all_packages();
      consolle_clear();
    }
  }
  std::cout << body.size() * 2 << " changes: " << damaged << " refused as damaged, " << other_errors
            << " refused otherwise, " << ran << " ran, " << looped << " looped\n";
  EXPECT_GT(damaged, 0);
}

}  // namespace
