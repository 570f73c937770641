#pragma once

// Choices of the comparison with the drive that are kept between runs.
namespace CompareSettings {
// Write RAM reads the 21 registers back afterwards and shows what differs.
// Off unless the user turned it on.
bool checkAfterWriteRam();
void setCheckAfterWriteRam(bool on);
} // namespace CompareSettings
