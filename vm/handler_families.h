// The instruction families the dispatch table looks in.
//
// InstructionHandlers holds the core instructions; each library family declares its
// handlers as static members `op_<name>` of its own struct in its own header
// (vm/handlers_<family>.h) and is listed as a base here. A name declared by two
// families would be ambiguous and leave its row "not available", so every family's
// tests check that its opcodes have handlers.
#pragma once

#include "vm/handlers_crypto.h"
#include "vm/handlers_data.h"
#include "vm/handlers_dialogs.h"
#include "vm/handlers_encodings.h"
#include "vm/handlers_files.h"
#include "vm/handlers_http.h"
#include "vm/handlers_mail.h"
#include "vm/handlers_markdown.h"
#include "vm/handlers_sql.h"
#include "vm/handlers_text.h"
#include "vm/handlers_translations.h"
#include "vm/handlers_workbook.h"
#include "vm/instruction_handlers.h"

struct AllHandlers : InstructionHandlers,
                     TextHandlers,
                     DataHandlers,
                     FileHandlers,
                     SqlHandlers,
                     DialogHandlers,
                     CryptoHandlers,
                     EncodingHandlers,
                     HttpHandlers,
                     MailHandlers,
                     TranslationHandlers,
                     MarkdownHandlers,
                     WorkbookHandlers {};
