#pragma once

// Small helpers the benchmarks share: CPU and memory of this process, and
// figures over repeated measurements, printed as rows of a Markdown table.
#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// CPU time this process has used, user and system, in milliseconds.
inline double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// VmRSS of this process in KiB; -1 where /proc is not there.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline double residentMiB()
{
    return double(residentKiB()) / 1024.0;
}

// The value below which the given share of the values lie (nearest rank).
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(share * double(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

inline double median(const std::vector<double> &values)
{
    return percentile(values, 0.5);
}

// "median M, 99th percentile P (of N)" with the unit after each figure.
inline QString spread(const std::vector<double> &values, const char *unit, int decimals = 1)
{
    return QStringLiteral("median %1 %3, 99th percentile %2 %3 (of %4)")
        .arg(median(values), 0, 'f', decimals)
        .arg(percentile(values, 0.99), 0, 'f', decimals)
        .arg(QString::fromLatin1(unit))
        .arg(values.size());
}

inline void printFigure(const QString &figure, const QString &value)
{
    std::printf("| %s | %s |\n", qUtf8Printable(figure), qUtf8Printable(value));
    std::fflush(stdout);
}
