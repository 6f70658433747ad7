// Process-wide state of the library (see library_state.h).
#include "library/library_state.h"

#include "library/fm_sql_command.h"
#include "library/mysql_command.h"

namespace zyl {

std::int32_t max_nesting_levels = kDefaultMaxNestingLevels;
std::int64_t max_xml_attributes = kDefaultMaxXmlAttributes;

SqlCommandTable global_sql;
MysqlConnectionTable global_mysql;
MysqlResultSetTable global_mysql_resultset;

}  // namespace zyl
