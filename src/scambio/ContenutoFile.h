#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The whole of a file to import, read once, before the book is touched. A file that another
// program cuts short while it is read is refused, in Italian: the book stays as it was.
class ContenutoFile final {
  public:
    // Throws ErroreTaccuvelo, in Italian, when the file is missing, cannot be read or comes
    // shorter than it was when opened. `traBlocchi` runs after each block read (for tests).
    explicit ContenutoFile(const QString& percorso, const std::function<void()>& traBlocchi = {});

    const QByteArray& dati() const { return mDati; }

  private:
    QByteArray mDati;
};
