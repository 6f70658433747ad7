// The kvRX_ FileMaker functions: argument reading, usage texts and error mapping around
// the document-service work.
#include "docservice/kvrx_functions.h"

#include "docservice/document_transfer.h"
#include "docservice/login_state.h"
#include "docservice/parameter_blocks.h"
#include "docservice/settings.h"
#include "docservice/small_functions.h"
#include "plugin_base/host_helpers.h"
#include "plugin_base/plugin_function.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace docservice;

// Exposes the document-service work as FileMaker functions. Each entry point runs its body through
// run_kvrx, which hands it to the shared plug-in wrapper together with the family's traits. The
// body checks the argument count first, or the login in the case of the fetch, and answers a usage
// text when that fails. Otherwise it reads the arguments as UTF-8, calls the function that does
// the work and sets its text as the result. Refusals are therefore ordinary result texts for the
// calling script to examine.
constexpr const char* kUsageOneParameter = "Denne m\xC3\xA5 kalles med minst 1 parameter !!";

void set_text(std::string text, fmx::Data& result) { SetResult(std::move(text), result); }

// A setting the installation has not set is answered, like the family's other refusals,
// as the result text that names it.
std::optional<std::string> not_configured_answer(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for another exception type instead of throwing.
  // The empty optional then says that this mapping has no answer for the error.
  if (dynamic_cast<const DocServiceNotConfigured*>(&error) == nullptr)
    return std::nullopt;
  return std::string(error.what());
}

// The family's frame: the plug-in function wrapper, without locale detection.
const PluginFunctionTraits kKvrxTraits{"", false, false, false, &not_configured_answer};

// Being noexcept, this ends the process if an exception gets past the wrapper, so none can travel
// into the host.
template <class Body>
fmx::errcode run_kvrx(const fmx::DataVect& args, fmx::Data& result, Body&& body) noexcept {
  const fmx::ExprEnv unused_environment; // locale detection is off, so nothing reads it
  return run_plugin_function(kKvrxTraits, unused_environment, args, result, std::forward<Body>(body));
}

// Does not look at the argument count; a caller must have made sure that the index exists.
std::string argument(const fmx::DataVect& args, unsigned index) { return ParameterAsUTF8String(args, index); }

// Keeps an absent argument apart from an empty one: absent gives nullopt, "" gives an empty
// string. The defaults set with value_or further down depend on that difference.
std::optional<std::string> optional_argument(const fmx::DataVect& args, unsigned index) {
  if (index >= args.size()) return std::nullopt;
  return ParameterAsUTF8String(args, index);
}

// A folder or name argument of fetch and store, whole (they refuse what does not fit
// their buffers); "" when absent.
std::string whole_argument(const fmx::DataVect& args, unsigned index) {
  return index < args.size() ? ParameterAsUTF8String(args, index) : std::string();
}

// The store mode as the store function reads it: at most 49 bytes, "" when absent.
std::string DataVectAsChar(const fmx::DataVect& args, unsigned index, std::size_t buffer_size = kTextBuffer) {
  // An absent mode becomes "", which SaveDocument reads as NEW.
  if (index >= args.size()) return {};
  return CutToBuffer(ParameterAsUTF8String(args, index), buffer_size);
}

// The message-queue functions are placeholders: they read nothing and answer the empty
// text.
fmx::errcode placeholder_answer(const fmx::DataVect& args, fmx::Data& result) {
  // Goes through run_kvrx like the working functions, so setting the result has the same error
  // handling.
  return run_kvrx(args, result, [&] { set_text(std::string(), result); });
}

} // namespace

fmx::errcode kvRX_VersionWith(BundleStringReader bundle_string, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // The reader may be unset, so it is tested before each call; an empty text stands in for the
    // missing string. Without arguments string 3 is the whole answer, otherwise string 1 goes to
    // VersionText along with the first argument.
    if (args.size() == 0) {
      set_text(bundle_string ? bundle_string(3) : std::string(), result);
      return;
    }
    set_text(VersionText(argument(args, 0), bundle_string ? bundle_string(1) : std::string()), result);
  });
}

fmx::errcode kvRX_Auth(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // Four arguments are required although the third is not read: the address is the fourth, at
    // index 3.
    if (args.size() < 4) {
      // The Norwegian letters are written as UTF-8 bytes, whatever the encoding of the source. A
      // hexadecimal escape takes in all the hex digits that follow it, so a letter from a to f
      // directly after one would need the literal to be split.
      set_text("Denne m\xC3\xA5 kalles med parametere !!", result);
      return;
    }
    set_text(AuthTest(argument(args, 0), argument(args, 1), argument(args, 3)), result);
  });
}

fmx::errcode kvRX_GetDocument(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // The login comes before the argument count, so a call that lacks both is answered with the
    // login text.
    if (login_state().c_user.empty()) {
      set_text("ERROR: Du m\xC3\xA5 kalle 'kvRX_Auth' f\xC3\xB8r du kaller kvRX_GetDocument!! ", result);
      return;
    }
    // The two local arguments may be left out. They then read as "", which GetDocument takes as
    // the desktop folder and the name that was sent.
    if (args.size() < 2) {
      set_text("This function has 4 parameters !!\rkvRX_GetDocument( FileName ; RemotePath {; LocalPath ; LocalName} )",
               result);
      return;
    }
    // The host is asked for a folder only when GetDocument needs it, that is for an empty
    // LocalPath or "[TEMP]". The callbacks hold `env` by reference, so they must not outlive this
    // call.
    const HostFolders folders{[&] { return GetFileMakerDesktopDirectoryFULL(env); },
                              [&] { return GetFileMakerTemporaryDirectoryFULL(env); }};
    set_text(GetDocument(whole_argument(args, 0), whole_argument(args, 1), whole_argument(args, 2),
                         whole_argument(args, 3), folders),
             result);
  });
}

fmx::errcode kvRX_SaveDocument(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // Only the local path and the remote path are required. A missing RemoteName reads as "", and
    // the document is then stored under the local file's own name.
    if (args.size() < 2) {
      set_text("Denne m\xC3\xA5 kalles med 2-4 parametere !!\rkvRX_SaveDocument( LocalPathName ; RemotePath { ; "
               "UpdateNew  ; RemoteName  }",
               result);
      return;
    }
    // The mode is cut to 49 bytes here, while the other three arguments go on whole, so that
    // SaveDocument can refuse an overlong one rather than use a shortened path.
    set_text(SaveDocument(whole_argument(args, 0), whole_argument(args, 1), DataVectAsChar(args, 2, kModeBuffer),
                          whole_argument(args, 3)),
             result);
  });
}

fmx::errcode kvRX_EncryptParBlock_2Base64(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args,
                                          fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // One argument is enough to go on. The second and third are passed as optionals, which lets
    // EncryptParBlock see whether they were given.
    if (args.size() == 0) {
      set_text(kUsageTwoParameters, result);
      return;
    }
    set_text(EncryptParBlock(argument(args, 0), optional_argument(args, 1), optional_argument(args, 2)), result);
  });
}

fmx::errcode kvRX_DecryptBase64_2ParBlock(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args,
                                          fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // Unlike the encrypting counterpart, both arguments are needed here and are read without a
    // default.
    if (args.size() < 2) {
      set_text(kUsageTwoParameters, result);
      return;
    }
    set_text(DecryptParBlock(argument(args, 0), argument(args, 1)), result);
  });
}

fmx::errcode kvRX_AuthBase64Encrypted(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args,
                                      fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // The key may be left out; it is then passed on as nullopt, not as an empty key.
    if (args.size() == 0) {
      set_text(std::string(kUsageOneParameter) + "\rkvRX_AuthBase64Encrypted( base64 {; key } )", result);
      return;
    }
    set_text(AuthBase64Encrypted(argument(args, 0), optional_argument(args, 1)), result);
  });
}

fmx::errcode kvRX_SetDocumentEncryptionKey(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args,
                                           fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    if (args.size() == 0) {
      set_text(kUsageTwoParameters, result);
      return;
    }
    // "STD" applies only when the second argument is absent. An empty text given by the caller is
    // passed on as it is.
    set_text(SetDocumentEncryptionKey(argument(args, 0), optional_argument(args, 1).value_or("STD")), result);
  });
}

fmx::errcode kvRX_GetPHPSampleEncryptDecryptCode(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args,
                                                 fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    if (args.size() == 0) {
      set_text(kUsageTwoParameters, result);
      return;
    }
    // "HEX" stands in for an absent second argument, but not for an empty one.
    set_text(PhpSampleForPassPhrase(argument(args, 0), optional_argument(args, 1).value_or("HEX")), result);
  });
}

fmx::errcode kvRX_SHA512_digestHex(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    // Counts arguments, not characters: an empty text is still an argument and is passed to
    // kv_SHA512.
    if (args.size() == 0) {
      set_text(std::string(kUsageOneParameter) + "\rkvRX_SHA512_digestHex( text )", result);
      return;
    }
    set_text(kv_SHA512(argument(args, 0)), result);
  });
}

fmx::errcode kvRX_Text2Hex(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    if (args.size() == 0) {
      set_text(std::string(kUsageOneParameter) + "\rkvRX_Text2Hex( text )", result);
      return;
    }
    set_text(kv_TextToHex(argument(args, 0)), result);
  });
}

fmx::errcode kvRX_Text2HexInv(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return run_kvrx(args, result, [&] {
    if (args.size() == 0) {
      set_text(std::string(kUsageOneParameter) + "\rkvRX_Text2HexInv( text )", result);
      return;
    }
    set_text(kv_TextToHexInv(argument(args, 0)), result);
  });
}

// This and the next three functions take any number of arguments without a usage text, since
// placeholder_answer never reads them.
fmx::errcode kvRX_AMQP_Initialize(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return placeholder_answer(args, result);
}
fmx::errcode kvRX_AMQP_Send(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return placeholder_answer(args, result);
}
fmx::errcode kvRX_AMQP_Listen(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return placeholder_answer(args, result);
}
fmx::errcode kvRX_AMQP_Close(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return placeholder_answer(args, result);
}
