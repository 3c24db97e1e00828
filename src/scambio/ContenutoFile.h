#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole of a file to import, read once. Where the system allows it the file is mapped,
// its pages taken in one call, instead of copied into fresh memory a page at a time: for a file
// of many megabytes that is most of what reading it costs. The bytes, and every QByteArray
// copied from `dati()`, are valid while this object lives. Should another program cut the file
// short meanwhile, the process stops with an Italian message and status 1, before anything is
// committed.
class ContenutoFile final {
  public:
    // Throws ErroreTaccuvelo, in Italian, when the file is missing or cannot be read.
    explicit ContenutoFile(const QString& percorso);
    ~ContenutoFile();
    ContenutoFile(const ContenutoFile&) = delete;
    ContenutoFile& operator=(const ContenutoFile&) = delete;

    const QByteArray& dati() const { return mDati; }

  private:
    QFile mFile;
    void* mMappa = nullptr;
    qint64 mMisura = 0;
    QByteArray mDati;
};
