#pragma once

// Currents and resistances travel as the physical value x 1024, in single
// precision: 1.05 A goes to the drive as 1075.2, which is sent as 1075.
float toDriveUnits(float value);
float fromDriveUnits(float value);
