// The diagnostics channel (see diagnostics_channel.h).
#include "core/diagnostics_channel.h"

#include <iostream>

namespace {

// The stream set last; standard error by default.
std::ostream* channel = &std::cerr;

} // namespace

std::ostream& diagnostics_channel() { return *channel; }

void set_diagnostics_channel(std::ostream& stream) { channel = &stream; }
