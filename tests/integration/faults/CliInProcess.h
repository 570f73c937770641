#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

// tunevo-cli's runner in this process, its standard output and standard
// error caught in files: the drive it talks to is served by the same event loop.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QCoro::Task<CliRun> runCliInProcess(QStringList arguments);
