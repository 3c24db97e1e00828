#pragma once

#include <string>

// Makes a new address-book file from the schema. Used by the build, to deliver the database
// beside the program, and by the tests; the program itself never creates the file.
// Returns false with a message when the file exists already or cannot be made.
bool CreaDatabase(const std::string& percorsoSchema, const std::string& percorsoFile,
                  std::string& messaggio);
