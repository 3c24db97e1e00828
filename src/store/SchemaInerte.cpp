// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SchemaInerte.h"

#include <sqlite3.h>

void RendiSchemaInerte(sqlite3* db) {
    // With triggers switched off, no trigger fires on any write made through this connection.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // An untrusted schema lets views, defaults, generated columns and indexes call only the
    // functions that SQLite marks as innocuous.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}
