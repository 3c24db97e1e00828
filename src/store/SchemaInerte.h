// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct sqlite3;

// A book that another tool made may carry triggers, or views and defaults that call functions
// with side effects: on this connection none of them runs, so the program's writes do what it
// says and nothing else.
void RendiSchemaInerte(sqlite3* db);
