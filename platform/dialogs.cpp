// Modal dialogs, panels and the user's standard folders, answered from scripted answers.
#include "platform/dialogs.h"

#include "platform/ui.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

namespace ui = zyl::ui;

// The dialog functions pack their arguments into a ui::DialogRequest of the matching kind, hand it
// to ui::run_modal_dialog and reduce the answer to a bool or a string, with button 1 counting as
// consent and any other number as refusal. The folder functions read an environment variable first
// and fall back to the account entry or a fixed path, several of them building on
// GetHomeDirectory.
constexpr int kFirstButton = 1;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The chosen path of a panel answered with OK; "" otherwise.
std::string chosen_path(const ui::DialogAnswer& answer) {
  // Both tests are needed: the text is optional, so it may be read only when present, and an OK
  // without a path looks to the caller like a cancel.
  return answer.button == kFirstButton && answer.text ? *answer.text : std::string();
}

} // namespace

bool ConfirmDialog(std::string message, std::string first_button, std::string second_button) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::kAlert;
  request.message = std::move(message);
  // The order carries meaning: the result is true for button 1, the title placed first here.
  request.buttons = {std::move(first_button), std::move(second_button)};
  return ui::run_modal_dialog(request).button == kFirstButton;
}

std::string RequestDialog(std::string message, std::string preset, std::string first_button,
                          std::string second_button) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::kRequest;
  request.message = std::move(message);
  request.buttons = {std::move(first_button), std::move(second_button)};
  // The preset moves into the request, so the fallback at the end reads it from request.text and
  // not from the moved-from parameter. An answer text that is present but empty is returned as
  // empty, not replaced by the preset.
  request.text = std::move(preset);
  const ui::DialogAnswer answer = ui::run_modal_dialog(request);
  if (answer.button != kFirstButton)
    return {};
  return answer.text ? *answer.text : request.text; // an untouched field keeps the preset
}

std::string SelectFileOrFolder(std::string message, std::string start_folder, bool choose_files,
                               bool /*single_selection*/) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::kOpenPanel;
  request.message = std::move(message);
  request.start_folder = std::move(start_folder);
  request.choose_files = choose_files;
  return chosen_path(ui::run_modal_dialog(request));
}

std::string SaveFileDialog(std::string title, std::string proposed_name, std::string start_folder) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::kSavePanel;
  request.message = std::move(title);
  request.text = std::move(proposed_name);
  request.start_folder = std::move(start_folder);
  return chosen_path(ui::run_modal_dialog(request));
}

std::string GetHomeDirectory() {
  // An empty HOME counts as unset.
  if (std::string home = environment("HOME"); !home.empty())
    return home;
  // The entry lies in storage that a later account lookup may overwrite; returning a std::string
  // copies the path out of it.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
    return entry->pw_dir;
  return {};
}

std::string GetDocumentsDirectory() { return GetHomeDirectory() + "/Documents"; }

std::string GetDesktopDirectory() { return GetHomeDirectory() + "/Desktop"; }

std::string GetTempDirectory() {
  std::string folder = environment("TMPDIR");
  if (folder.empty())
    folder = "/tmp";
  // back() needs a non-empty string, which the fallback above ensures. "/var/tmp" becomes
  // "/var/tmp/"; a path that already ends in a slash is unchanged.
  if (folder.back() != '/')
    folder += '/';
  return folder;
}

std::string GetAppSupportDirectory() {
  if (std::string data = environment("XDG_DATA_HOME"); !data.empty())
    return data;
  return GetHomeDirectory() + "/.local/share";
}
