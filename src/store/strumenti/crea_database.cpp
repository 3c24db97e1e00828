// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: crea_database <schema.sql> <Rubrica.mdb>. Leaves an existing file alone.
#include "store/strumenti/CreaDatabase.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: crea_database <schema.sql> <database>\n";
        return 2;
    }
    if (std::filesystem::exists(argv[2])) {
        return 0;
    }
    std::string messaggio;
    if (!CreaDatabase(argv[1], argv[2], messaggio)) {
        std::cerr << "crea_database: " << messaggio << "\n";
        return 1;
    }
    std::cout << "Created " << argv[2] << "\n";
    return 0;
}
