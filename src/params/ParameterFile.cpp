/*
 * Reads and writes parameter files. parse takes exactly parameterCount lines, one per row of
 * parameterSet, and keeps each line's name and number; format writes them back in the same order
 * with CR LF line ends. read opens a path and hands the device to parse, and write formats the
 * content and hands the bytes to writeWholeFile. Parsing stops at the first bad line and returns
 * only the reason, with no content.
 */
#include "params/ParameterFile.h"

#include "params/Numbers.h"
#include "params/WholeFileWrite.h"

#include <QFile>

namespace {
// A parameter line is a few dozen bytes; a longer one means a wrong file.
constexpr qint64 longestLine = 64 * 1024;
} // namespace

ParameterFile::ReadResult ParameterFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    return parse(file);
}

ParameterFile::ReadResult ParameterFile::parse(QIODevice &device)
{
    ParameterFileContent content;
    for (int row = 0; row < parameterCount; ++row) {
        const int lineNumber = row + 1;
        if (device.atEnd()) {
            if (row == 0)
                return {std::nullopt, QStringLiteral("it is empty")};
            return {std::nullopt, QStringLiteral("it ends after line %1, a parameter file has %2 lines").arg(row).arg(parameterCount)};
        }
        // readLine returns at most longestLine minus one bytes. A chunk with no newline while data
        // remains is taken as an over-long line.
        QByteArray line = device.readLine(longestLine);
        if (!line.endsWith('\n') && !device.atEnd())
            return {std::nullopt, QStringLiteral("line %1 is too long").arg(lineNumber)};
        // Strips CR and LF in any mix, so files with LF-only and CR LF endings both parse.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);

        const QString text = QString::fromLocal8Bit(line);
        const qsizetype separator = text.indexOf(QLatin1Char('='));
        if (separator < 0)
            return {std::nullopt, QStringLiteral("line %1 has no \"=\"").arg(lineNumber)};
        // The number is the text after the first '=' and before any second '='. Surrounding spaces
        // go to parseNumber with it.
        const QString valueText = text.mid(separator + 1).section(QLatin1Char('='), 0, 0);
        const auto value = Numbers::parseNumber(valueText);
        if (!value)
            return {std::nullopt, QStringLiteral("line %1 has no number after \"=\"").arg(lineNumber)};
        // The name is everything before the first '=', spaces included, so format writes it back
        // unchanged.
        content.names << text.left(separator);
        content.values[row] = *value;
    }
    // Lines after the 21st are never read, so anything following them does not affect the result.
    return {content, QString()};
}

QByteArray ParameterFile::format(const ParameterFileContent &content)
{
    QByteArray bytes;
    for (int row = 0; row < parameterCount; ++row) {
        // QStringList::value gives an empty name for a row the list lacks, so a short name list
        // still yields parameterCount lines.
        bytes += content.names.value(row).toLocal8Bit();
        bytes += '=';
        // Scaled values keep every decimal their register word needs.
        bytes += parameterSet()[row].fileText(content.values[row]).toLatin1();
        bytes += "\r\n";
    }
    return bytes;
}

QString ParameterFile::write(const QString &path, const ParameterFileContent &content)
{
    return writeWholeFile(path, format(content));
}
