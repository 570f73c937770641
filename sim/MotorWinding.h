#pragma once

#include <QString>
#include <optional>

class DriveModel;

// The motor phase the simulated drive's current loop drives: its resistance
// and inductance.
struct MotorWinding {
    static constexpr double minimumOhm = 0.05;
    static constexpr double maximumOhm = 60.0;   // register 74 holds ohms x 1024 in 16 bits
    static constexpr double minimumMilliHenry = 0.01;
    static constexpr double maximumMilliHenry = 1000.0;

    double resistanceOhm = 2.0;
    double inductanceH = 0.002;

    // "R_OHM,L_MH", e.g. "0.5,1" for 0.5 ohm and 1 mH. Nothing, with the
    // reason in *error, when the text is not two numbers within the limits.
    static std::optional<MotorWinding> parse(const QString &text, QString *error);

    // The drive fitted to this motor: its resistance parameter (register 74,
    // RAM and EEPROM) and the physics' inductance.
    void fit(DriveModel &model) const;
};
