/*
 * Reads and stores the Write RAM read-back choice under one QSettings key; when the choice was
 * never stored, it reads as off.
 */
#include "params/CompareSettings.h"

#include <QSettings>

namespace {
const QString checkAfterWriteRamKey = QStringLiteral("parameters/checkAfterWriteRam");
} // namespace

bool CompareSettings::checkAfterWriteRam()
{
    return QSettings().value(checkAfterWriteRamKey, false).toBool();
}

void CompareSettings::setCheckAfterWriteRam(bool on)
{
    QSettings().setValue(checkAfterWriteRamKey, on);
}
