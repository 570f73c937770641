/*
 * Reads a winding from "R,L" text within fixed limits and fits a drive to it. The resistance goes
 * into register 74 in both copies, and the inductance goes straight into the current loop physics.
 */
#include "MotorWinding.h"

#include "DriveModel.h"

#include <QStringList>
#include <cmath>

std::optional<MotorWinding> MotorWinding::parse(const QString &text, QString *error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool ohmOk = false;
    bool milliHenryOk = false;
    const double ohm = parts.size() == 2 ? parts[0].trimmed().toDouble(&ohmOk) : 0;
    const double milliHenry = parts.size() == 2 ? parts[1].trimmed().toDouble(&milliHenryOk) : 0;
    if (!ohmOk || !milliHenryOk) {
        *error = QStringLiteral("give the winding as R_OHM,L_MH, for example 0.5,1, not \"%1\"").arg(text);
        return std::nullopt;
    }
    // The negated form also refuses NaN, because NaN fails both comparisons.
    if (!(ohm >= minimumOhm && ohm <= maximumOhm)) {
        *error = QStringLiteral("the resistance %1 ohm is outside %2 to %3 ohm").arg(ohm).arg(minimumOhm).arg(maximumOhm);
        return std::nullopt;
    }
    if (!(milliHenry >= minimumMilliHenry && milliHenry <= maximumMilliHenry)) {
        *error = QStringLiteral("the inductance %1 mH is outside %2 to %3 mH")
                     .arg(milliHenry).arg(minimumMilliHenry).arg(maximumMilliHenry);
        return std::nullopt;
    }
    return MotorWinding {ohm, milliHenry / 1000.0};
}

void MotorWinding::fit(DriveModel &model) const
{
    constexpr int resistanceRegister = CurrentLoopModel::resistanceRegister;
    // Ohms times 1024, rounded: 0.5 ohm gives 512, and the 60 ohm limit gives 61440, still inside
    // 16 bits.
    const auto value = quint16(std::lround(resistanceOhm * 1024.0));
    model.setRam(resistanceRegister, value);
    // Writing EEPROM too keeps the resistance through powerCycle.
    model.setEeprom(resistanceRegister, value);
    model.currentLoop().inductanceH = inductanceH;
}
