#pragma once

#include "link/PortMap.h"

#include "MotorWinding.h"

#include <QString>
#include <memory>
#include <optional>

class DriveLink;
class MainWindow;
class QtSerialPort;
class SimulatedDrive;
class StepRunLog;

// What the command line asks of the program.
struct ProgramSetup {
    PortMap ports;
    bool simulate = false; // COM1 becomes a simulated drive built into the program
    QString tracePath;     // every request and reply goes to this new file
    std::optional<MotorWinding> motor; // the simulated drive's winding
};

// The whole program put together in a running QApplication: the drive link on
// the real serial port (or the simulated drive), the main window and every
// drive window it opens. The program's main() and its start-up benchmark build
// it the same way.
class TunevoProgram {
public:
    // Null, with the reason and the exit code, when the program cannot start.
    static std::unique_ptr<TunevoProgram> create(ProgramSetup setup, QString *error, int *exitCode);
    ~TunevoProgram();

    MainWindow &mainWindow();
    DriveLink &link();
    QtSerialPort &port();
    SimulatedDrive *simulatedDrive() const;
    // COM1's device: the simulated drive's pseudo-terminal under --simulate.
    const PortMap &ports() const;
    // The step tests of this run, with their gains, test current, time and figures.
    const StepRunLog &stepRuns() const;

private:
    struct Parts;
    explicit TunevoProgram(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};
