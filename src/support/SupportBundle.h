#pragma once

#include "errortrace/FaultHistory.h"
#include "params/ParameterFile.h"
#include "tuning/StepRun.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Everything a service engineer asks for when a drive misbehaves, gathered
// for one .zip file: what could be had, and a note of what could not.
struct SupportBundleContent {
    QDateTime writtenAt;
    QString programName;         // "Tunevo", "tunevo-cli"
    QString programVersion;
    QString qtVersion;
    QString system;              // the operating system and its kernel

    std::optional<ParameterFileContent> parameters;
    QString parametersSource;    // where the parameters came from, in words
    std::optional<FaultHistory> faultHistory;
    QList<StepRun> captures;     // the step tests of the run, oldest first
    QStringList linkFigures;     // LinkFiguresText::lines
    QByteArray recentFrames;     // RecentFramesText::format
    QStringList portDetails;     // the port and its adapter, as Com Config shows them
    QByteArray screenshotPng;    // empty without a main window (tunevo-cli)
    QStringList notes;           // what could not be had, and why
    QStringList leftOut;         // the files the user chose to leave out
};

// The names of the files inside a bundle.
namespace SupportBundleFiles {
inline const QString readme = QStringLiteral("README.txt");
inline const QString parameters = QStringLiteral("parameters.ktp");
inline const QString faultHistory = QStringLiteral("fault-history.txt");
inline const QString captures = QStringLiteral("captures.txt");
inline const QString linkHealth = QStringLiteral("link-health.txt");
inline const QString recentFrames = QStringLiteral("recent-frames.txt");
inline const QString port = QStringLiteral("port.txt");
inline const QString versions = QStringLiteral("versions.txt");
inline const QString screenshot = QStringLiteral("screenshot.png");
// capture-1.csv, capture-2.csv, ... oldest first
QString captureCsv(int number);
} // namespace SupportBundleFiles
