#pragma once

#include "params/ParameterFile.h"

#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// A support bundle opened again: what it says of itself and the parameter
// set it carries. The zip's directory is checked before any file is read: a
// bundle holds only its own files, each once, none larger than a bundle file
// can be, and no more of them than a bundle has. Only the files shown are
// read, into memory, each to the size the zip gives it; nothing is unpacked
// to disk.
struct OpenedSupportBundle {
    QString error;                     // why the file is not a readable bundle; empty when it is
    QStringList files;                 // "name (size bytes)", as the zip lists them
    QString readme;
    QString linkHealth;
    QString faultHistory;
    std::optional<ParameterFileContent> parameters;
    QString parametersProblem;         // why a parameters.ktp in it could not be read

    bool ok() const { return error.isEmpty(); }
    // README, the fault history and the link's figures, then the file list.
    QString summary() const;
};

namespace SupportBundleReader {

// The largest bundle opened, the largest file in it, and the most files it
// may hold (its own nine and a CSV for each of the 200 step tests a run
// keeps, with room to spare).
inline constexpr qint64 largestBundle = 64 * 1024 * 1024;
inline constexpr qint64 largestFile = 16 * 1024 * 1024;
inline constexpr int mostFiles = 300;

// Whether `name` is one of the files a bundle is made of.
bool isBundleFile(const QString &name);

OpenedSupportBundle read(const QString &path);
OpenedSupportBundle readBytes(const QByteArray &zip);
OpenedSupportBundle readDevice(QIODevice &zip);

} // namespace SupportBundleReader
