/*
 * Turns comma-separated text into up to ten 16-bit records. The item count is checked first. Each
 * item must be hex with a 0x prefix or plain decimal, and at most 0xFFFF; the first bad item ends
 * the parse with its reason.
 */
#include "FaultHistoryOption.h"

#include "DriveModel.h"

#include <QRegularExpression>

std::optional<QList<quint16>> parseFaultHistory(const QString &text, QString *error)
{
    // An empty text still splits into one empty item, which matches neither pattern and so gives
    // an error.
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() > DriveModel::faultHistoryLength) {
        *error = QStringLiteral("the drive keeps at most %1 fault records, %2 were given")
                     .arg(DriveModel::faultHistoryLength)
                     .arg(items.size());
        return std::nullopt;
    }
    QList<quint16> records;
    for (const QString &item : items) {
        const QString value = item.trimmed();
        static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9A-Fa-f]{1,8})$"));
        // The digit limits keep the conversion inside 64 bits, so "70000" converts and is refused
        // by the range check.
        static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,10}$"));
        bool ok = false;
        qulonglong number = 0;
        if (const auto match = hex.match(value); match.hasMatch())
            number = match.captured(1).toULongLong(&ok, 16);
        else if (decimal.match(value).hasMatch())
            number = value.toULongLong(&ok, 10);
        if (!ok || number > 0xFFFF) {
            *error = QStringLiteral("\"%1\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)").arg(value);
            return std::nullopt;
        }
        records << quint16(number);
    }
    return records;
}
