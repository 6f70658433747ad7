// The diagnostics channel: the one stream where the layers below the plug-in write
// lines meant for whoever runs the process, not for FileMaker (a refused package
// header, a failed connection, a command's output, a dropped archive). Messages for
// FileMaker go to the console buffer (core/consolle.h) instead.
//
// Process-wide: standard error until a host sets another stream. The plug-in keeps
// standard error (standard output belongs to the host); ZYLcompiler sets its standard
// output; tests set a string stream to read what was written. Not locked: every writer
// runs on the thread on which the host calls the plug-in.
#pragma once

#include <iosfwd>

// The current channel.
std::ostream& diagnostics_channel();

// Makes `stream` the channel; it must outlive its use.
void set_diagnostics_channel(std::ostream& stream);
