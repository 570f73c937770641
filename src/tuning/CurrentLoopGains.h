#pragma once

// Kp and Ki of the current loop as the drive holds them in registers 0 and 1.
struct CurrentLoopGains {
    int kp = 0;
    int ki = 0;

    friend bool operator==(const CurrentLoopGains &, const CurrentLoopGains &) = default;
};
