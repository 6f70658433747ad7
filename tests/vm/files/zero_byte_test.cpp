// Texts holding a zero byte, given to every call that hands a text to the system as a C
// string (paths of files, archives, entries, workbooks, pictures, Markdown files, keys
// and catalogues; commands and their folders; URLs and header lines; mail addresses;
// connection texts). The system would read such a text only up to its zero byte and act
// on another file than the one named; each call refuses it instead, with the one
// message, and the disk and the archive stay as they were, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/vm/files/file_test_support.h"

namespace {

namespace fs = std::filesystem;

// Every file and folder below `root`, each file with its size and a hash of its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  // The map is ordered by relative path, so two snapshots compare with == whatever order the
  // folder walk took.
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(item.path(), root).string();
    const std::string bytes = item.is_directory() ? std::string() : file_text(item.path());
    // Size and hash stand in for the contents, which keeps a failing comparison readable. The hash
    // is compared within one process, the scope in which std::hash promises equal results for
    // equal input.
    tree[name] = item.is_directory() ? "folder"
                                     : std::to_string(bytes.size()) + " bytes, hash " +
                                           std::to_string(std::hash<std::string>{}(bytes));
  }
  return tree;
}

// The working folder changed for one test and put back afterwards.
class WorkingFolder {
 public:
  // The member initialiser runs before the body, so previous_ holds the old folder by the time the
  // current one changes.
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later tests
  // do not start in a folder that has been removed.
  ~WorkingFolder() { fs::current_path(previous_); }
  // A copy would put the folder back a second time, possibly after something else had changed it.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

// Compiles a list of attempts into one ZYL function, runs it once and hands back one text per
// attempt, taken from the package's globals.
class ZeroByteTexts : public FileVmTest {
 protected:
  // One attempt: ZYL statements that leave a text in `r` (or raise).
  struct Case {
    // Pasted as it stands between try and catch. It may use the globals d (the test folder with a
    // slash), z (the open archive) and wb (the workbook), and the locals c, h and r.
    std::string statements;
    std::string refused;  // the error the attempt must end with; \0 is shown as "\0"
  };

  // Runs each case in a CATCH of its own and answers what `r` ended with: the result,
  // or the error text.
  std::vector<std::string> attempt_all(const std::vector<Case>& cases) {
    // These three globals come before r0, r1 and so on. The return below skips them by count, so a
    // global added here means changing that 3 as well.
    std::string source = "package t;\nstring d;\nstring z;\nint wb;\n";
    for (size_t i = 0; i < cases.size(); ++i) source += "string r" + std::to_string(i) + ";\n";
    source += "function f()\n  container c;\n  int h;\n  string r;\n";
    source += "  d = \"" + dir.string() + "/\";\n";
    // Both calls stand outside the try blocks. If one of them raises, f ends before the first
    // attempt, and run_result holds the reason.
    source += "  z = open_zip(d + \"arch.zip\");\n  wb = excel_create(d + \"wb.xlsx\");\n";
    for (size_t i = 0; i < cases.size(); ++i) {
      // Some attempts never assign r. Should such a call go through, r still says "no error" and
      // the comparison fails, instead of seeing what the attempt before left there. The try around
      // each attempt lets the following ones run after an error.
      source += "  r = \"no error\";\n  try\n    " + cases[i].statements + "\n  catch\n    r = last_error;\n  endtry\n";
      // r is reused by the next attempt, so its value is saved in a global of its own, which can
      // still be read after f has returned.
      source += "  r" + std::to_string(i) + " = r;\n";
    }
    // Closing writes the archive to disk. An entry wrongly added or removed by an attempt
    // therefore shows up in the snapshot the test takes afterwards.
    source += "  close_zip z;\nend\n";
    FunctionInfo fi = compile_function(source, "f");
    // A negative index means the source did not compile. The empty list then fails the caller's
    // size check.
    if (fi.package_index < 0) return {};
    ZYL_Runtime runtime;
    runtime.initRuntime();
    run_result = show(runtime.execute_Function(fi));
    std::vector<std::string> shown = shown_globals(fi);
    // Drops d, z and wb, so that element i belongs to case i.
    return std::vector<std::string>(shown.begin() + 3, shown.end());
  }

  // What f itself ended with. The test prints it when the number of results is wrong, since the
  // results alone would not say why.
  std::string run_result;
};

// Each attempt names something that exists, or could be created, up to the zero byte. Acting on
// the shortened name would therefore change the tree or give a result in place of the error.
TEST_F(ZeroByteTexts, EveryCallRefusesAndChangesNothing) {
  // The target of many attempts: "important", a zero byte and ".tmp", cut at the zero byte, is
  // this very file.
  write_text(path("important"), "keep me");
  write_text(path("sub/inner.txt"), "inner");
  // Here "~" is the real name of a folder inside the test folder, not the home folder.
  write_text(path("~/Library/prefs.txt"), "protected");
  write_text(path("x.po"), "msgid \"a\"\nmsgstr \"b\"\n");
  write_text(path("m.md"), "# Title\n");
  // The length is given because the data holds zero bytes; without it the string would end after
  // the seventh character. It counts 6 characters of signature, 7 bytes and the semicolon, 14 in
  // all.
  write_text(path("pic.gif"), std::string("GIF89a\x03\x00\x02\x00\x00\x00\x00;", 14));
  write_text(path("zipsrc/ab"), "AB");
  write_text(path("zipsrc/keep.txt"), "K");
  int status = -1;
  // Run from inside zipsrc, so the entries are called plainly "ab" and "keep.txt". The attempts on
  // z + "ab" and a zero byte would hit the first of them if the name were cut.
  shell_output("cd '" + path("zipsrc") + "' && zip -q ../arch.zip ab keep.txt", &status);
  ASSERT_EQ(status, 0);
  const WorkingFolder working(dir);  // "~/Library" below is the folder made above
  // The same text as the ZYL global d, needed here to spell out the expected messages.
  const std::string d = dir.string() + "/";
  // The prefix that the first archive opened by a package gets. It must agree with z in the
  // compiled source, because the messages quote the whole address.
  const std::string z = "ZIP<0>:";
  // ZYL source, not a zero byte: it closes one literal, adds char(0) and goes on to the next. d +
  // "sub" + char(0) + "x" is thus built at run time, and the message shows it as sub\0x.
  const std::string nul = " + char(0) + ";
  const std::vector<Case> cases = {
      // Files and folders on disk.
      {"r = delete_file(d + \"important\"" + nul + "\".tmp\");", "Path holds a zero byte: " + d + "important\\0.tmp"},
      {"h = open(d + \"f.txt\"" + nul + "\".evil\", \"w\"); write(h, \"evil\"); close(h);",
       "Path holds a zero byte: " + d + "f.txt\\0.evil"},
      {"h = open(d + \"important\"" + nul + "\"x\", \"r\"); r = read(h);", "Path holds a zero byte: " + d + "important\\0x"},
      {"r = string(file_exists(d + \"important\"" + nul + "\"x\"));", "Path holds a zero byte: " + d + "important\\0x"},
      {"r = string(directory_exists(d + \"sub\"" + nul + "\"x\"));", "Path holds a zero byte: " + d + "sub\\0x"},
      {"r = copy_file(d + \"important\"" + nul + "\"x\", d + \"copy.txt\");", "Path holds a zero byte: " + d + "important\\0x"},
      {"r = copy_file(d + \"important\", d + \"copy.txt\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "copy.txt\\0x"},
      {"r = move_file(d + \"important\"" + nul + "\"x\", d + \"moved.txt\");", "Path holds a zero byte: " + d + "important\\0x"},
      {"r = move_file(d + \"important\", d + \"moved.txt\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "moved.txt\\0x"},
      {"r = create_directory(d + \"new\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "new\\0x"},
      {"r = delete_directory(d + \"sub\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "sub\\0x"},
      {"r = delete_directory(\"~/Library\"" + nul + "\"x\");", "Path holds a zero byte: ~/Library\\0x"},
      {"r = list_files(d + \"sub\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "sub\\0x"},
      {"r = string(file_size(d + \"important\"" + nul + "\"x\"));", "Path holds a zero byte: " + d + "important\\0x"},
      {"r = string(modified_date(d + \"important\"" + nul + "\"x\"));", "Path holds a zero byte: " + d + "important\\0x"},
      {"container_loadfile(c, d + \"important\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "important\\0x"},
      {"r = get_imagesize(d + \"pic.gif\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "pic.gif\\0x"},
      // Archives and their entries.
      {"r = open_zip(d + \"arch.zip\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "arch.zip\\0x"},
      {"h = open(z + \"ab\"" + nul + "\"cd.txt\", \"w\"); write(h, \"evil\"); close(h);",
       "Path holds a zero byte: " + z + "ab\\0cd.txt"},
      {"h = open(z + \"ab\"" + nul + "\"x\", \"r\"); r = read(h);", "Path holds a zero byte: " + z + "ab\\0x"},
      {"r = delete_file(z + \"ab\"" + nul + "\"x\");", "Path holds a zero byte: " + z + "ab\\0x"},
      {"r = string(file_exists(z + \"ab\"" + nul + "\"x\"));", "Path holds a zero byte: " + z + "ab\\0x"},
      {"r = copy_file(d + \"important\", z + \"ab\"" + nul + "\"cd.txt\");", "Path holds a zero byte: " + z + "ab\\0cd.txt"},
      {"r = move_file(z + \"ab\"" + nul + "\"x\", d + \"out.txt\");", "Path holds a zero byte: " + z + "ab\\0x"},
      {"r = move_file(z + \"keep.txt\", z + \"ab\"" + nul + "\"x\");", "Path holds a zero byte: " + z + "ab\\0x"},
      {"r = create_directory(z + \"ab\"" + nul + "\"x\");", "Path holds a zero byte: " + z + "ab\\0x"},
      {"r = list_files(z + \"ab\"" + nul + "\"x\");", "Path holds a zero byte: " + z + "ab\\0x"},
      // Workbooks, Markdown, catalogues, keys.
      {"r = string(excel_create(d + \"book.xlsx\"" + nul + "\"x\"));", "Path holds a zero byte: " + d + "book.xlsx\\0x"},
      {"r = string(excel_open(d + \"book.xlsx\"" + nul + "\"x\", \"r\"));", "Path holds a zero byte: " + d + "book.xlsx\\0x"},
      {"excel_saveasworkbook(wb, d + \"out.xlsx\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "out.xlsx\\0x"},
      {"r = string(excel_addimage(wb, d + \"pic.gif\"" + nul + "\"x\"));", "Path holds a zero byte: " + d + "pic.gif\\0x"},
      {"r = markdown2html(d + \"m.md\"" + nul + "\"x\", \"none,none\");", "Path holds a zero byte: " + d + "m.md\\0x"},
      {"r = markdown2html(d + \"m.md\", \"none,none\", d + \"m.html\"" + nul + "\"x\");",
       "Path holds a zero byte: " + d + "m.html\\0x"},
      {"r = markdown2html(d + \"m.md\", \"dark\"" + nul + "\"x,none\");", "Theme name holds a zero byte: dark\\0x"},
      {"r = zyl_load_translationpo(d + \"x.po\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "x.po\\0x"},
      {"r = zyl_updatepot(d + \"t.pot\"" + nul + "\"x\");", "Path holds a zero byte: " + d + "t.pot\\0x"},
      {"r = signwithcert(\"data\", d + \"k.pem\"" + nul + "\".pem\");", "Path holds a zero byte: " + d + "k.pem\\0.pem"},
      // Commands, requests, mail and connections.
      {"r = systemcommand(\"touch " + d + "made\"" + nul + "\"x\");", "Command holds a zero byte: touch " + d + "made\\0x"},
      {"r = systemcommand(\"echo one\" + char(10) + \"touch made\" + char(0));", "Command holds a zero byte: echo one\ntouch made\\0"},
      {"r = systemcommand(\"touch made\", d + \"sub\"" + nul + "\"x\");", "Folder holds a zero byte: " + d + "sub\\0x"},
      {"r = http_get(\"http://127.0.0.1:1/a\"" + nul + "\"b\");", "URL holds a zero byte: http://127.0.0.1:1/a\\0b"},
      {"r = http_post(\"http://127.0.0.1:1/\", \"body\", \"X-A: 1\" + char(13) + \"X-B: 2\"" + nul + "\"x\");",
       "Header line 2 holds a zero byte"},
      {"r = send_email(json(\"server\", json(\"host\", \"h\", \"user\", \"u\", \"password\", \"p\"), \"from\", \"a\"" + nul +
           "\"@b.c\", \"to\", \"c@d.e\", \"subject\", \"s\", \"debugg\", d + \"mail.txt\"));",
       "E-mail address holds a zero byte: a\\0@b.c"},
      {"r = send_email(json(\"server\", json(\"host\", \"h\", \"user\", \"u\", \"password\", \"p\"), \"from\", \"a@b.c\", "
       "\"to\", \"c@d.e\", \"subject\", \"s\", \"debugg\", d + \"mail.txt\"" + nul + "\"x\"));",
       "Path holds a zero byte: " + d + "mail.txt\\0x"},
      {"r = send_email(json(\"server\", json(\"host\", \"h\", \"user\", \"u\", \"password\", \"p\"), \"from\", \"a@b.c\", "
       "\"to\", \"c@d.e\", \"subject\", \"s\", \"attachments\", d + \"important\"" + nul + "\"x\", \"debugg\", d + \"mail.txt\"));",
       "Path holds a zero byte: " + d + "important\\0x"},
      {"r = send_email(json(\"server\", json(\"host\", \"h\", \"user\", \"u\", \"password\", \"p\"" + nul +
           "\"q\"), \"from\", \"a@b.c\", \"to\", \"c@d.e\", \"subject\", \"s\", \"debugg\", d + \"mail.txt\"));",
       "SMTP password holds a zero byte"},
      {"r = string(mysql_connect(\"127.0.0.1\"" + nul + "\"x\", \"1\", \"u\", \"p\", \"\"));",
       "MySQL host holds a zero byte: 127.0.0.1\\0x"},
      {"r = string(mysql_connect(\"127.0.0.1\", \"1\", \"u\", \"p\"" + nul + "\"q\", \"\"));", "MySQL password holds a zero byte"},
  };
  // Taken before f runs, so creating the workbook wb, which is never saved, must not leave a
  // wb.xlsx on disk either.
  const std::map<std::string, std::string> before = tree_of(dir);
  const std::vector<std::string> got = attempt_all(cases);
  // An ASSERT, because the loop below indexes got by case number.
  ASSERT_EQ(got.size(), cases.size()) << run_result;
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i], "text:" + cases[i].refused) << cases[i].statements;
  // Compared once for all attempts, after f has closed the archive. A difference does not tell
  // which attempt caused it; the failed messages above do.
  EXPECT_EQ(tree_of(dir), before) << "a refused call changed the disk or the archive";
}

// A message quoting a text shows its zero bytes instead of ending at the first.
TEST_F(ZeroByteTexts, ThrownTextsKeepWhatFollowsAZeroByte) {
  // The zero byte is again made by char(0) while the function runs, and the message reaches the
  // test through the global g.
  const std::string source =
      "package t;\nstring g;\n"
      "function err()\n"
      "  try\n"
      "    throw(\"before\" + char(0) + \"after\");\n"
      "  catch\n"
      "    g = last_error;\n"
      "  endtry\n"
      "end\n";
  FunctionInfo fi = compile_function(source, "err");
  ASSERT_GE(fi.package_index, 0);
  ZYL_Runtime runtime;
  runtime.initRuntime();
  runtime.execute_Function(fi);
  const std::vector<std::string> globals = shown_globals(fi);
  // Guards the index below; g is the single global of the package.
  ASSERT_EQ(globals.size(), 1u);
  // In the expected text "\\0" is a backslash and the digit 0, the shown form of the byte. A
  // search is used because the message may hold more than this part, which itself begins with the
  // function's name, err.
  EXPECT_NE(globals[0].find("Thrown in: err:before\\0after\n"), std::string::npos) << globals[0];
}

}  // namespace
