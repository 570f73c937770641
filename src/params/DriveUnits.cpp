/*
 * Scales physical values to and from the drive's x1024 units.
 */
#include "params/DriveUnits.h"

float toDriveUnits(float value)
{
    return value * 1024.0f;
}

float fromDriveUnits(float value)
{
    return value / 1024.0f;
}
