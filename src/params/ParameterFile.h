#pragma once

#include "params/ParameterSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

// The names and values a parameter file carries, one per row of parameterSet.
struct ParameterFileContent {
    QStringList names;
    ParameterValues values {};
};

// A parameter file (".ktp" by convention): 21 lines "name= value " in
// parameterSet order, 8-bit text in the system code page, CR LF line ends.
// A line's position, never its name, decides which register it belongs to.
class ParameterFile {
public:
    struct ReadResult {
        std::optional<ParameterFileContent> content;
        QString error;   // why the file is not a parameter file, when content is empty
    };

    static ReadResult read(const QString &path);
    static ReadResult parse(QIODevice &device);

    // Writes through a temporary file that replaces the target only once it
    // is complete, so a failed save leaves an existing file as it was.
    // Returns an empty text on success, otherwise why it failed.
    static QString write(const QString &path, const ParameterFileContent &content);
    static QByteArray format(const ParameterFileContent &content);
};
