#pragma once

#include "support/SupportBundle.h"
#include "tuning/StepRunLog.h"

#include <QCoroTask>

#include <functional>

class DriveLink;

// What the program adds to a bundle besides what the drive and the link give.
struct SupportBundleSources {
    QString programName = QStringLiteral("Tunevo");
    QString programVersion;
    // The parameter window's grid, when it shows a set; taken when no drive answers.
    std::function<std::optional<ParameterFileContent>()> gridParameters;
    const StepRunLog *captures = nullptr; // the step tests of the run
    QByteArray screenshotPng;
    // Why the port is not open, when the caller knows (a refused open, no drive).
    QString connectionProblem;
    // Set while another window holds the drive in test mode (DriveHold::testModeText):
    // registers 5-204 then read as the step capture, so neither the parameters
    // nor the fault history is read.
    QString testMode;
};

// Gathers a support bundle. When a drive answers the probe, its parameters
// and fault history are read now (reads only: nothing is written to the
// drive); otherwise the bundle takes the grid's parameters and notes what
// could not be had. The link's figures and recent frames are taken last, so
// they include the bundle's own exchanges.
QCoro::Task<SupportBundleContent> collectSupportBundle(DriveLink &link, SupportBundleSources sources);

// The operating system and its kernel, in one line.
QString describeSystem();
