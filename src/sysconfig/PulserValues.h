#pragma once

#include <QString>

#include <optional>

// What Start sends to the drive's internal pulser, taken from the frame's
// controls, each value fitting its 16-bit register.
struct PulserValues {
    float bidirectional = 0;
    float positive = 0;
    float repeats = 0;
    float distance = 0;      // revolutions x 100
    float interval = 0;      // milliseconds

    static PulserValues take(bool bidirectional, bool positive, const QString &repeats, const QString &distance,
                             const QString &interval);

    // The distance box holds 0 to 655 revolutions (65500 in the register);
    // the text that replaces an entry outside that, if any.
    static std::optional<QString> distanceReplacement(const QString &text);
};

// The value a slider takes for a number typed into its box: rounded to the
// nearest integer (a tie to the even one) and limited to the slider's range.
int sliderValueFor(double number, int minimum, int maximum);
