// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

// A file to import, read a block at a time, so that a file of any size takes a few megabytes.
// The size is taken when it is opened: a file that another program cuts short while it is read
// is refused, in Italian, and the book stays as it was.
class FileABlocchi final {
  public:
    static constexpr qint64 Blocco = qint64(1) << 18;

    // Throws ErroreTaccuvelo, in Italian, when the file is missing or cannot be read.
    // `traBlocchi` runs after each block read (for tests).
    explicit FileABlocchi(const QString& percorso, std::function<void()> traBlocchi = {});

    qint64 misura() const { return mMisura; }
    // Appends the next block to `buffer`; false, nothing appended, at the end of the file.
    bool aggiungi(QByteArray& buffer);
    // Back to the start, for another reading.
    void riavvolgi();

  private:
    QString mPercorso;
    QFile mFile;
    qint64 mMisura = 0;
    qint64 mLetti = 0;
    std::function<void()> mTraBlocchi;
};
