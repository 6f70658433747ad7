// The console buffer: the process-wide text stream that the compiler, the installer,
// the virtual machine and the plug-in write their messages, listings and print output
// to, and that FileMaker reads (and empties) through ZYL_GetConsolleOutput.
//
// UTF-8 text, lines ended by a single line feed, no size limit. Not locked: every
// writer runs on the thread on which the host calls the plug-in. It knows nothing of
// the host, so the compiler and the virtual machine can use it without the plug-in.
#pragma once

#include <sstream>
#include <string>

// The console buffer itself. Write with <<; read only through the functions below.
extern std::ostringstream consolle;

// The whole console text, left in the buffer.
std::string consolle_text();

// The whole console text; the buffer is empty afterwards.
std::string consolle_take();

// Empties the buffer and clears any error state of the stream.
void consolle_clear();
