#pragma once

#include <QByteArray>
#include <QtGlobal>

// Text to read a block at a time: a file, or a table written out as it is read.
class Blocchi {
  public:
    virtual ~Blocchi() = default;
    // Appends the next block to `buffer`; false, nothing appended, at the end.
    virtual bool aggiungi(QByteArray& buffer) = 0;
    // Back to the start, for another reading.
    virtual void riavvolgi() = 0;
    // The bytes in all; 0 when not known before the end.
    virtual qint64 misura() const = 0;
};
