// BEPlugin_Exception lives with the host interface layer, below both the plug-in and
// the services that throw it.
#pragma once

#include "fmx/be_plugin_exception.h"
