// File and folder operations of the ZYL library: moving and copying (also into, out
// of and between open ZIP archives), creating and deleting, folder listings, sizes,
// modification times, existence tests, standard folders and platform answers.
//
// Paths are used as given, except that move and copy expand a leading "~" on disk
// paths. A path is used whole or not at all: every function that takes one throws
// std::invalid_argument "Path holds a zero byte: " + the path (core/zero_bytes.h)
// before it does anything when the path holds a zero byte. Archive addresses
// ("ZIP<n>:entry") are resolved against `archives`, the archives of the running package
// (null when there are none).
//
// Folders that must never be deleted (system folders, the home folders) are refused
// by `deleteDirectory`, for folders by `delete_file`, and as the source of a move;
// the test normalises the path first ("..", symbolic links, trailing slashes).
//
// Failures: std::runtime_error and std::invalid_argument with the texts given below,
// boost::filesystem::filesystem_error for file-system failures that are not turned
// into result texts. Not thread-safe (runs on the host's calling thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/file_info_types.h"
#include "library/zip_archives.h"

namespace zyl {

class OpenFileTable;

// `move_file` / `copy_file`. Disk to disk: "OK" or "Error: " + the file-system
// message (a move across file systems copies and then removes). Disk to archive: the
// file or folder tree is added; moved files are removed once the archive is written.
// Archive to disk: the entry or folder is extracted; a move then removes the entries
// from the archive. Archive to archive: the entries are copied (and, for a move,
// removed from the source). The folder a moved entry or folder was in stays, as for
// delete_file. A folder copied to a name goes below that name, on disk and in an archive.
// Links inside a folder are copied and moved as links (in an archive, link entries), never
// followed; a link named as the source is followed by a copy and taken itself by a move.
// Everything is checked before the first entry is written: entry names, a file and a
// folder of one name (check_kind_clashes), anything but regular files, folders and links
// ("Cannot copy " + path + ": not a regular file, folder or link"; on disk the same text
// as "Error: cannot …"), a folder into itself ("Cannot copy a folder into itself: " or
// "Cannot move …" + source + " -> " + destination; on disk "Error: cannot …"), and an
// extraction over the file of an open archive ("Cannot extract over the file of an open
// archive: " + path). Throws "Invalid Source zip prefix", "Source Zip archive is
// not open", "Invalid Destination zip prefix", "Destination Zip archive is not open",
// and "ERROR: Trying to move a protected directory: " + source for a move of a folder
// that is never deleted.
std::string file_move_or_copy(const std::string& source, const std::string& destination,
                              bool move, ArchiveList* archives);

// `create_directory`: the folder with all missing parents; "OK". Inside an archive a
// folder entry ("a/", "a/b/") is added for each folder that has no entries yet. Throws
// "Invalid ZIP prefix - Create_directory", "ZIP archive not opened: " + n, "Invalid
// entry name: " + name, "Create_directory: a file of that name is in the archive: " +
// address, and the errors of ZipArchive::add_folder_entry (an archive open read-only).
std::string create_directory(const std::string& path, ArchiveList* archives);

// `delete_file`: removes a file or an empty folder (a missing path is no error);
// "OK". Inside an archive: the file entry, or a folder's entry when nothing lies below
// it; the folder it was in stays, as on disk, through an entry of its own when nothing
// else lies below it (not written for a name no new entry may have, as "../x" or "a//b"
// in an archive made elsewhere: that folder goes with its last entry). Throws std::invalid_argument "Delete_file: file path is empty", and for archives
// "Invalid ZIP prefix - Delete_file", "ZIP archive not opened: " + n, "Delete_file: the
// address names no entry: " + prefix, "Delete_file: the folder is not empty: " +
// address, and the errors of ZipArchive::delete_entry (an archive open read-only).
std::string delete_file(const std::string& path, ArchiveList* archives);

// `delete_directory`: removes a folder tree; "OK", or "ERROR: Not a directory " +
// path for a missing path or a file. Throws "ERROR: Trying to delete a protected
// directory: " + path, and "ERROR: " + category:number + ":" + message when removal fails.
std::string deleteDirectory(const std::string& path);

// False for the folders that are never deleted, and for a path holding a zero byte.
bool safeToDelete(const std::string& path);
// True for a user's home folder (/users/name or ~) alone or with Documents, Library
// or Applications, and for anything inside a usr, etc, Library or Applications folder
// at the root, in such a home folder or at the start of a relative path (any case).
bool isUserDocLibApp(const std::string& path);

// Names in a folder (one level; folders as name + "/"): option 0 everything, 1
// folders only, 2 files only. For an archive address: every entry name (any depth)
// that begins with the entry part. A path that is not a folder gives no names.
// Throws "Invalid ZIP prefix - List_files" and "ZIP archive not opened: " + n.
std::vector<std::string> listDirectoryContents(const std::string& path, int option,
                                               ArchiveList* archives);
// `list_files`: the names of listDirectoryContents, each followed by a CR.
std::string list_files(const std::string& path, int option, ArchiveList* archives);

// `file_exists`: a regular file (links followed) or an entry of an open archive.
bool file_exists(const std::string& path, ArchiveList* archives);
// `directory_exists`: a folder, or a folder inside an open archive (an empty entry
// part names the archive itself).
bool directory_exists(const std::string& path, ArchiveList* archives);

// `file_size(path)`: size in bytes of a regular file.
int64_t file_size_of_path(const std::string& path);
// `file_size(handle)`: size of the disk file open under the handle. Throws
// std::invalid_argument "Not a valid file index" for a handle that holds no disk file.
int64_t file_size_of_handle(const OpenFileTable& table, int64_t handle);
// Last write time as local wall-clock time counted in seconds since 1970. Throws
// std::out_of_range "Cannot convert dates prior to Jan 1, 1970" and
// "could not convert calendar time to local time".
int64_t getModifiedTimeAdjusted(const std::string& path);
// Last write time in seconds since 1970, UTC.
int64_t getFileModificationTime(const std::string& path);
// `modified_date(handle)`: getFileModificationTime of the disk file under the handle;
// errors as file_size_of_handle.
int64_t modified_time_of_handle(const OpenFileTable& table, int64_t handle);

// Codes 50 to 54: the temporary, desktop, documents, home and application-support
// folders of platform/dialogs.h (the one lookup of the user's standard folders), each
// ending in "/". On FileMaker Server (`is_server`) codes 50 to 52 are
// FileMaker's answers to Get(TemporaryPath), Get(DesktopPath) and Get(DocumentsPath)
// obtained through `evaluate`, and 53 and 54 are empty.
std::string standard_directory(FileInfoTypes code, bool is_server,
                               const std::function<std::string(const std::string&)>& evaluate);

// Codes 300 to 302: whether the code runs on macOS, Windows or Linux.
bool platform_flag(FileInfoTypes code);

// Code 305.
inline constexpr const char* kPluginVersion = "1.7.8.4";

}  // namespace zyl
