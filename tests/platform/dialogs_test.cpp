// Dialogs answered from scripted answers, the dialog instructions' arguments, and the
// standard folders.
#include "platform/dialogs.h"

#include "platform/desktop/headless_desktop.h"
#include "platform/dialog_instructions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace ui = zyl::ui;
namespace desktop = zyl::desktop;

// Buttons are numbered from 1. A missing text means the field was left alone, which differs from
// an empty text, meaning it was cleared.
ui::DialogAnswer first(std::optional<std::string> text = std::nullopt) { return {1, std::move(text)}; }
ui::DialogAnswer second(std::optional<std::string> text = std::nullopt) { return {2, std::move(text)}; }

// The headless desktop is shared by the whole process. The environment variable is removed as
// well, because an answers file set outside the test, or by an earlier test, would otherwise
// answer dialogs that are meant to go unanswered.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop::reset();
    unsetenv("ZYL_DIALOG_ANSWERS");
  }
  void TearDown() override { desktop::reset(); }
  // Needs at least one dialog shown before the call, since `back()` is undefined on an empty
  // container.
  const ui::DialogRequest& last_shown() const { return desktop::shown_dialogs().back(); }
};

// The arguments are the message and then up to two button titles, with OK and Cancel filling in
// for missing ones. Only the first button gives true; a dialog with no answer queued counts as
// declined. The final check shows that a dialog uses up exactly the answer queued for it.
TEST_F(DialogTest, ConfirmWithOneTwoAndThreeArguments) {
  struct ConfirmCase {
    std::vector<std::string> arguments;
    std::optional<ui::DialogAnswer> answer;
    std::vector<std::string> buttons;
    bool result;
  };
  const ConfirmCase cases[] = {
      {{"Delete?"}, first(), {"OK", "Cancel"}, true},
      {{"Delete?"}, second(), {"OK", "Cancel"}, false},
      {{"Delete?", "Yes"}, first(), {"Yes", "Cancel"}, true},
      {{"Delete?", "Yes", "No"}, second(), {"Yes", "No"}, false},
      {{"Delete?", "Yes", "No"}, std::nullopt, {"Yes", "No"}, false},
  };
  for (const ConfirmCase& c : cases) {
    if (c.answer)
      desktop::queue_dialog_answer(*c.answer);
    EXPECT_EQ(confirm_instruction(c.arguments), c.result) << c.arguments.size();
    EXPECT_EQ(last_shown().message, "Delete?");
    EXPECT_EQ(last_shown().buttons, c.buttons);
  }
  EXPECT_EQ(desktop::queued_dialog_answers(), 0u);
}

// The second argument is the field's starting text, and the button titles come third and fourth.
// Pressing the first button without typing returns "Bob", but clearing the field returns an empty
// text. With the second button, typed text is discarded.
TEST_F(DialogTest, RequestGivesTheFieldOnlyForTheFirstButton) {
  struct RequestCase {
    std::vector<std::string> arguments;
    std::optional<ui::DialogAnswer> answer;
    std::string result;
  };
  const RequestCase cases[] = {
      {{"Name?"}, first("Ann"), "Ann"},
      {{"Name?", "Bob"}, first(), "Bob"},
      {{"Name?", "Bob"}, second("typed anyway"), ""},
      {{"Name?", "Bob", "Save", "Skip"}, first(""), ""},
      {{"Name?", "Bob"}, std::nullopt, ""},
  };
  for (const RequestCase& c : cases) {
    if (c.answer)
      desktop::queue_dialog_answer(*c.answer);
    EXPECT_EQ(request_instruction(c.arguments), c.result) << c.arguments.size();
  }
  EXPECT_EQ(last_shown().kind, ui::DialogKind::kRequest);
  EXPECT_EQ(last_shown().text, "Bob");
  EXPECT_EQ(last_shown().buttons, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(desktop::shown_dialogs()[3].buttons, (std::vector<std::string>{"Save", "Skip"}));
}

// An alert still fills two button places, the second with an empty title. The count of one dialog
// at the end shows that wrong argument counts are refused before anything is displayed.
TEST_F(DialogTest, AlertShowsOkAndAnEmptyButtonAndArgumentCountsAreChecked) {
  alert_instruction("Done");
  EXPECT_EQ(last_shown().buttons, (std::vector<std::string>{"OK", ""}));
  const std::vector<std::string> none;
  const std::vector<std::string> four{"a", "b", "c", "d"};
  EXPECT_THROW(confirm_instruction(none), std::out_of_range);
  EXPECT_THROW(confirm_instruction(four), std::out_of_range);
  EXPECT_THROW(request_instruction(none), std::out_of_range);
  EXPECT_EQ(desktop::shown_dialogs().size(), 1u);
}

// The second answer carries a path, yet the result is empty because the button decides. The save
// panel gets no answer at all and is treated as cancelled.
TEST_F(DialogTest, PanelsGiveThePathOnlyForOk) {
  desktop::queue_dialog_answer(first("/home/u/a.txt"));
  EXPECT_EQ(SelectFileOrFolder("Pick", "/home/u", true, true), "/home/u/a.txt");
  desktop::queue_dialog_answer(second("/home/u"));
  EXPECT_EQ(SelectFileOrFolder("Pick a folder", "", false, false), "");
  EXPECT_FALSE(last_shown().choose_files);
  EXPECT_EQ(SaveFileDialog("Save as", "report.xlsx", ""), "");
  EXPECT_EQ(last_shown().kind, ui::DialogKind::kSavePanel);
  EXPECT_EQ(last_shown().text, "report.xlsx");
  EXPECT_EQ(last_shown().start_folder, "");
}

TEST_F(DialogTest, AnswersFileIsReadAtTheFirstDialogWithNothingQueued) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zyl_dialog_answers_test.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first dialog reads it. After C++ escaping, the file holds a doubled backslash and a
  // written-out \t, which the parser turns into one backslash and a tab.
  std::ofstream(file) << "# scripted\nok\tC:\\\\x\\ty\n\ncancel\nsometimes\n2\tignored\n";
  setenv("ZYL_DIALOG_ANSWERS", file.c_str(), 1);
  EXPECT_EQ(RequestDialog("m", "", "OK", "Cancel"), "C:\\x\ty");
  EXPECT_FALSE(ConfirmDialog("m", "OK", "Cancel"));
  EXPECT_EQ(desktop::queued_dialog_answers(), 1u); // the unknown word was skipped
  // Emptying the queue shows that the file is not read again: its first answer is "ok", so a
  // second reading would make the next confirmation true.
  desktop::clear_dialog_answers();
  EXPECT_FALSE(ConfirmDialog("m", "OK", "Cancel")); // read once only: the cancel answer
  std::filesystem::remove(file);
}

// A carriage return at the line end is dropped. A bare "0" gives button 0 without text, while "1"
// followed by a tab gives an empty text, not a missing one. The unknown word is skipped and
// reported with its line number.
TEST(DialogAnswers, ParseReportsUnknownWords) {
  std::string errors;
  const auto answers = desktop::parse_dialog_answers("first\r\nx\tfoo\n0\n1\t\n", &errors);
  EXPECT_EQ(answers, (std::vector<ui::DialogAnswer>{first(), {0, std::nullopt}, first("")}));
  EXPECT_EQ(errors, "line 2: unknown answer \"x\"\n");
}

// The newline inside the message is written as \n so that the description stays on one line. The
// request's kind is left at its default, which is described as an alert.
TEST(DialogAnswers, DescriptionOnStandardError) {
  ui::DialogRequest request;
  request.message = "Two\nlines";
  request.buttons = {"OK", "Cancel"};
  EXPECT_EQ(desktop::describe_dialog(request, second()),
            "ZYL dialog (alert): \"Two\\nlines\" [OK] [Cancel] -> second button");
}

// These tests change the environment of the whole process. Values are copied into strings because
// the pointer from `getenv` may stop being valid once the variable is changed.
class FoldersTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "TMPDIR", "XDG_DATA_HOME"})
      if (const char* value = std::getenv(name))
        saved.emplace_back(name, value);
  }
  // All three are removed first, so a variable that was not set before the test ends up unset
  // again and does not keep the test's value.
  void TearDown() override {
    for (const char* name : {"HOME", "TMPDIR", "XDG_DATA_HOME"})
      unsetenv(name);
    for (const auto& [name, value] : saved)
      setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> saved;
};

// The temporary folder is returned with a closing slash even though TMPDIR has none, so callers
// can append a file name directly. XDG_DATA_HOME, when set, replaces the folder derived from HOME.
TEST_F(FoldersTest, StandardFoldersComeFromTheEnvironment) {
  setenv("HOME", "/home/tester", 1);
  setenv("TMPDIR", "/var/tmp", 1);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(GetHomeDirectory(), "/home/tester");
  EXPECT_EQ(GetDocumentsDirectory(), "/home/tester/Documents");
  EXPECT_EQ(GetDesktopDirectory(), "/home/tester/Desktop");
  EXPECT_EQ(GetTempDirectory(), "/var/tmp/");
  EXPECT_EQ(GetAppSupportDirectory(), "/home/tester/.local/share");
  unsetenv("TMPDIR");
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(GetTempDirectory(), "/tmp/");
  EXPECT_EQ(GetAppSupportDirectory(), "/data");
  unsetenv("HOME");
  // Without HOME the folder comes from the user database. The expected value is looked up the same
  // way, so the check holds for whichever account runs it, including one that has no entry.
  const passwd* account = getpwuid(getuid());
  EXPECT_EQ(GetHomeDirectory(), account && account->pw_dir ? account->pw_dir : "");
}

} // namespace
