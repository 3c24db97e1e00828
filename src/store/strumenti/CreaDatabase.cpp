// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/strumenti/CreaDatabase.h"

#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

// The file is refused before its schema is read. CreaLibro checks again for callers that pass the
// schema's text directly.
bool CreaDatabase(const std::string& percorsoSchema, const std::string& percorsoFile,
                  std::string& messaggio) {
    if (std::filesystem::exists(percorsoFile)) {
        messaggio = percorsoFile + " exists already";
        return false;
    }
    std::ifstream in(percorsoSchema);
    if (!in) {
        messaggio = "cannot read " + percorsoSchema;
        return false;
    }
    std::stringstream schema;
    schema << in.rdbuf();
    return CreaLibro(schema.str(), percorsoFile, messaggio);
}

bool CreaLibro(const std::string& schema, const std::string& percorsoFile, std::string& messaggio) {
    if (std::filesystem::exists(percorsoFile)) {
        messaggio = percorsoFile + " exists already";
        return false;
    }
    const std::string temporaneo = percorsoFile + ".nuovo";
    std::filesystem::remove(temporaneo);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporaneo.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    char* errore = nullptr;
    if (rc == SQLITE_OK) {
        // The whole schema runs as one transaction, so a failing statement leaves none of it
        // applied. `errore` is set only by sqlite3_exec. A failed open has only the engine's
        // message.
        const std::string sql = "BEGIN;\n" + schema + "\nCOMMIT;";
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &errore);
    }
    if (rc != SQLITE_OK) {
        messaggio = errore ? errore : sqlite3_errmsg(db);
        sqlite3_free(errore);
        sqlite3_close(db);
        std::filesystem::remove(temporaneo);
        return false;
    }
    // The connection is closed before the rename, so the file is complete on disk when it takes
    // its final name.
    sqlite3_close(db);
    // Whole file or none: a build stopped half way leaves no broken database behind.
    std::error_code ec;
    std::filesystem::rename(temporaneo, percorsoFile, ec);
    if (ec) {
        messaggio = ec.message();
        std::filesystem::remove(temporaneo);
        return false;
    }
    return true;
}
