// Process-wide state of the library, kept in one place: the nesting limit of JSON and
// XML values, the attribute limit of XML elements and the handle tables of the SQL instructions. (The open-file table is the
// runtime's, vm/runtime_state.h.)
//
// Ids handed to ZYL code index these tables; they survive single runs. Not locked:
// every user runs on the thread on which the host calls the plug-in.
#pragma once

#include <cstdint>

namespace zyl {

// Deepest nesting of JSON and XML values, in levels (each object, array or element is
// one): the JSON reader refuses text nested deeper, and stores by path, references and
// conversions refuse to build deeper values. XML goes no deeper than the XML parser
// reads (xmlNestingLimit, library/xml_values.h), whatever the setting. A setting;
// default 256 levels.
inline constexpr std::int32_t kDefaultMaxNestingLevels = 256;
extern std::int32_t max_nesting_levels;

// Most attributes one XML element may hold in a text read from outside (`xml(...)`, XML
// files, the parts of an xlsx package, the document service's answers): a text with more
// is refused before it is parsed (library/xml_attribute_count.h), since the parser's
// cost grows with the square of an element's attribute count. A setting; default 1,000,
// far above what real files hold, where parsing costs about three times what it costs
// for elements of ten attributes.
inline constexpr std::int64_t kDefaultMaxXmlAttributes = 1000;
extern std::int64_t max_xml_attributes;

class SqlCommandTable;
class MysqlConnectionTable;
class MysqlResultSetTable;

// FileMaker SQL queries (library/fm_sql_command.h); emptied at plug-in shutdown.
extern SqlCommandTable global_sql;
// MySQL connections and result sets (library/mysql_command.h); they stay until the
// process ends.
extern MysqlConnectionTable global_mysql;
extern MysqlResultSetTable global_mysql_resultset;

}  // namespace zyl
