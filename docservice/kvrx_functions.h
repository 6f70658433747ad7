// The sixteen kvRX_ FileMaker functions of the document service (ids 1 to 16), each a
// thin adapter from FileMaker arguments to the plain functions of this folder.
//
// Every function clears the last error, answers its usage text when it has too few
// arguments, sets UTF-8 text results and ends through MapError: a BEPlugin_Exception
// gives its code, exhausted memory 7, any other failure -1, and a failure sets no
// result.
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"

#include <cstdint>
#include <string>

#define ZYL_KVRX_FUNCTION(name) \
  fmx::errcode name(std::int16_t function_id, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result)

// kvRX_Version needs the bundle's strings; the plug-in passes its reader.
using BundleStringReader = std::string (*)(unsigned id);
fmx::errcode kvRX_VersionWith(BundleStringReader bundle_string, const fmx::DataVect& args, fmx::Data& result);

ZYL_KVRX_FUNCTION(kvRX_Auth);
ZYL_KVRX_FUNCTION(kvRX_GetDocument);
ZYL_KVRX_FUNCTION(kvRX_SaveDocument);
ZYL_KVRX_FUNCTION(kvRX_EncryptParBlock_2Base64);
ZYL_KVRX_FUNCTION(kvRX_DecryptBase64_2ParBlock);
ZYL_KVRX_FUNCTION(kvRX_AuthBase64Encrypted);
ZYL_KVRX_FUNCTION(kvRX_SetDocumentEncryptionKey);
ZYL_KVRX_FUNCTION(kvRX_GetPHPSampleEncryptDecryptCode);
ZYL_KVRX_FUNCTION(kvRX_SHA512_digestHex);
// Message-queue placeholders: they read nothing, set no result and answer 0.
ZYL_KVRX_FUNCTION(kvRX_AMQP_Initialize);
ZYL_KVRX_FUNCTION(kvRX_AMQP_Send);
ZYL_KVRX_FUNCTION(kvRX_AMQP_Listen);
ZYL_KVRX_FUNCTION(kvRX_AMQP_Close);
ZYL_KVRX_FUNCTION(kvRX_Text2Hex);
ZYL_KVRX_FUNCTION(kvRX_Text2HexInv);

#undef ZYL_KVRX_FUNCTION
