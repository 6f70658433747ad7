// Instructions of files, ZIP archives, folders and system commands.
//
// OPEN_FILE, READ, WRITE and CLOSE_FILE work on the process-wide open-file table
// (`filetable`, vm/runtime_state.h); archive addresses ("ZIP<n>:entry") and ZIPFUNCTION
// use the archives of the running package. The work itself is done by the library
// (library/open_files.h, zip_archives.h, file_operations.h, system_command.h); these
// handlers only take their operands from the stack and leave the result in the slot of
// the deepest operand (see vm/instruction_handlers.h for the handler contract).
#pragma once

class ZYL_Runtime;

struct FileHandlers {
  using R = ZYL_Runtime;

  // The open-file table (ops_files.cpp).
  static void op_OPEN_FILE(R&, int);
  static void op_READ(R&, int);
  static void op_WRITE(R&, int);
  static void op_CLOSE_FILE(R&, int);

  // Moving, copying, creating, deleting and querying files and folders (ops_files.cpp).
  static void op_FILEMOVE(R&, int);
  static void op_FILECOPY(R&, int);
  static void op_CREDIRS(R&, int);
  static void op_DELETEFILE(R&, int);
  static void op_DELETEDIR(R&, int);
  static void op_FILEINFO(R&, int);

  // Opening and closing ZIP archives (ops_zip.cpp).
  static void op_ZIPFUNCTION(R&, int);

  // Shell commands (ops_system.cpp).
  static void op_EXECSYS(R&, int);
};
