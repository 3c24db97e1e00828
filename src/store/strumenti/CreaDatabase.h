// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Makes a new address-book file from the schema file. Used by the build, to deliver the
// database beside the program, and by the tests. Returns false with a message when the file
// exists already or cannot be made.
bool CreaDatabase(const std::string& percorsoSchema, const std::string& percorsoFile,
                  std::string& messaggio);
// The same from the schema's text: the program makes a book so only to convert an old one.
bool CreaLibro(const std::string& schema, const std::string& percorsoFile, std::string& messaggio);
