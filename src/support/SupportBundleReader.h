#pragma once

#include "params/ParameterFile.h"

#include <QString>
#include <QStringList>

#include <optional>

// A support bundle opened again: what it says of itself and the parameter
// set it carries. Only the bundle's own files are read, into memory, each up
// to a size no bundle file reaches; nothing is unpacked to disk.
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

// The largest bundle opened, and the largest file read from it.
inline constexpr qint64 largestBundle = 64 * 1024 * 1024;
inline constexpr qint64 largestFile = 16 * 1024 * 1024;

OpenedSupportBundle read(const QString &path);
OpenedSupportBundle readBytes(const QByteArray &zip);

} // namespace SupportBundleReader
