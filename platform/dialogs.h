// Modal dialogs and panels, and the user's standard folders. Plain functions over UTF-8
// strings that keep no state; the dialogs run through platform/ui.h (answered from the
// scripted answers on this platform) and, like every user-interface call, belong on the
// main thread.
#pragma once

#include <string>

// An alert with the message and the two buttons in order (an empty title is still a
// button); true when the first was pressed.
bool ConfirmDialog(std::string message, std::string first_button, std::string second_button);

// As ConfirmDialog, with a text field holding `preset`: the field's text when the first
// button was pressed, else "".
std::string RequestDialog(std::string message, std::string preset, std::string first_button,
                          std::string second_button);

// An open panel for one file (choose_files) or one folder, starting in `start_folder`
// unless it is empty; the chosen path, or "" when cancelled. Only one item can be chosen
// whatever `single_selection` says.
std::string SelectFileOrFolder(std::string message, std::string start_folder, bool choose_files,
                               bool single_selection);

// A save panel with the title and the proposed name, starting in `start_folder` unless it
// is empty; the chosen path, or "" when cancelled.
std::string SaveFileDialog(std::string title, std::string proposed_name, std::string start_folder);

// HOME, else the home folder of the user's account entry; no trailing slash.
std::string GetHomeDirectory();
// The home folder followed by "/Documents" and "/Desktop", whether or not they exist.
std::string GetDocumentsDirectory();
std::string GetDesktopDirectory();
// TMPDIR, else "/tmp", ending in a slash as the system gives it.
std::string GetTempDirectory();
// The user's application-data folder: XDG_DATA_HOME, else the home folder followed by
// "/.local/share".
std::string GetAppSupportDirectory();
