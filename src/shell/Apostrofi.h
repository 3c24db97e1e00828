#pragma once

#include <QString>

// The text with every apostrophe replaced by a backquote. Saved texts hold no apostrophes.
QString StringaPerQuery(const QString& stringa);
