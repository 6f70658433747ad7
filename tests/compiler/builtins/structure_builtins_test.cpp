// Container and structure built-ins, compiled by the operand compiler itself.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// Covers built-ins that take a variable itself, not its value, so most of them put its slot into
// the instruction instead of loading it. Only path parts and extra arguments are loaded
// beforehand. After an error some forms still emit and give a type, while others leave neither,
// and the tables record which.
TEST(StructureBuiltins, Containers) {
  // In container_getdata, 11 is the slot of c and the last operand says whether a second argument
  // was loaded. getcontainer treats a bare Table::Field like the quoted name, so both load the
  // same string.
  expectCalls({
      {"container_getfilename(c)", "CONTAINER_GETFILENAME 11", TYPE_STRING},
      {"container_getdata(c)", "CONTAINER_GETDATA 11 0", TYPE_STRING},
      {"container_getdata(c, s)", "LDVARL 3, CONTAINER_GETDATA 11 1", TYPE_STRING},
      {"getcontainer(Table::Field)", "LDSTR 0, GETCONTAINER", TYPE_CONTAINER},
      {"getcontainer(\"Table::Field\")", "LDSTR 0, GETCONTAINER", TYPE_CONTAINER},
      {"getcontainer(s)", "LDVARL 3, GETCONTAINER", TYPE_CONTAINER},
  });
}

TEST(StructureBuiltins, ContainerMessages) {
  // When the variable itself is refused nothing is emitted, yet the type is still STRING. Mistakes
  // after that point keep the instruction, as does a missing opening parenthesis.
  expectCalls({
      {"container_getfilename(gc)", "", TYPE_STRING, {"Identifier not declared: gc"}},
      {"container_getfilename(s)", "", TYPE_STRING, {"First parameter must be a container s"}},
      {"container_getdata(c, 1)", "LDINT 1, CONTAINER_GETDATA 11 1", TYPE_STRING,
       {"Type of second parameter must be string 1"}},
      {"container_getdata c)", "CONTAINER_GETDATA 11 0", TYPE_STRING,
       {"container_getdata expected (': c"}},
      {"getcontainer(5)", "GETCONTAINER", TYPE_CONTAINER, {"GetContainer unexpected: 5"}},
  });
}

TEST(StructureBuiltins, Structures) {
  // For a path the last operand is the number of parts loaded, so j[\"items\"] gives SIZEOFL 10 1.
  // Globals appear as negative operands, as in LISTKEYS -2, except in sizeof, which has SIZEOFG
  // for them. findelement takes its result type from the variable, JSONREF or XMLREF. The sum in
  // the last row shows that sizeof leaves an INT, since the integer addition ADD_II is chosen.
  expectCalls({
      {"sizeof(a)", "SIZEOFL 8", TYPE_INT},
      {"sizeof(g)", "SIZEOFG 0", TYPE_INT},
      {"sizeof(j[\"items\"])", "LDSTR 0, SIZEOFL 10 1", TYPE_INT},
      {"list_keys(gj)", "LISTKEYS -2", TYPE_STRING},
      {"list_keys(j)", "LISTKEYS 10", TYPE_STRING},
      {"findelement(j[s])", "LDVARL 3, FINDELEMENT 10 1", TYPE_JSONREF},
      {"findelement(x[s])", "LDVARL 3, FINDELEMENT 9 1", TYPE_XMLREF},
      {"findelement(gx[s])", "LDVARL 3, FINDELEMENT -4 1", TYPE_XMLREF},
      {"has_xmlattributes(x)", "HASXMLATTR 9 0", TYPE_BOOL},
      {"has_xmlattributes(x[\"a/b\"])", "LDSTR 0, HASXMLATTR 9 1", TYPE_BOOL},
      {"xmlattributes(x)", "GETXMLATTR 9 0", TYPE_XML},
      {"sizeof(a) + 1", "SIZEOFL 8, LDINT 1, ADD_II", TYPE_INT},
  });
}

TEST(StructureBuiltins, StructureMessages) {
  // The type -1 with empty code means that the call left no value. Refusals have two levels: a
  // simple type such as s gets one message, and a structure of the wrong kind, such as the array a
  // in findelement, gets another. findelement also insists on a path, which list_keys and
  // xmlattributes do not need.
  expectCalls({
      {"sizeof(s)", "", -1, {"Sizeof is applicable to complex types only: s"}},
      {"sizeof(5)", "", -1, {"Expected identifier after sizeof ( x ) function"}},
      {"sizeof(nothing)", "", -1, {"Identifier not declared: nothing"}},
      {"sizeof(a[])", "", -1, {"Syntax error []"}},
      {"list_keys(i)", "", -1, {"key_list is applicable to complex types only: i"}},
      {"findelement(j)", "", -1, {"Must have a path ref in FindElement; like \"var[<path>]\""}},
      {"findelement(a[1])", "", -1, {"FindElement works on JSON and XML objects only"}},
      {"findelement(s[1])", "", -1, {"FindElement is applicable to JSON/XML types only: s"}},
      {"has_xmlattributes(j)", "", -1, {"has_XMLattributes works on XML objects only"}},
      {"has_xmlattributes(i)", "", -1, {"has_XMLattributes is applicable to XML types only: i"}},
      {"xmlattributes(j)", "", -1, {"XMLattributes works on XML objects only"}},
      {"xmlattributes(5)", "", -1, {"Expected identifier after XMLattributes ( x ) function"}},
      // Only the closing bracket was wrong: the form still emits and pushes.
      {"sizeof(j[s)", "LDVARL 3, SIZEOFL 10 1", TYPE_INT,
       {"Invalid termination of JSON path calculation"}},
      {"list_keys(gj[s)", "LDVARL 3, LISTKEYS -2 1", TYPE_STRING,
       {"Invalid termination of JSON/XML path calculation"}},
      {"xmlattributes(x[s)", "LDVARL 3, GETXMLATTR 9 1", TYPE_XML,
       {"Invalid termination of XML path calculation"}},
  });
}

} // namespace
