#pragma once

#include "support/SupportBundle.h"

#include <QString>

// Writes a support bundle as one .zip file. The zip is made in memory and
// replaces the target only once it is complete, so a failed write leaves an
// existing file as it was.
namespace SupportBundleWriter {

// Empty on success, else why the file could not be written.
QString write(const QString &path, const SupportBundleContent &content);

// The zip's bytes.
QByteArray zip(const SupportBundleContent &content, QString *error);

} // namespace SupportBundleWriter
