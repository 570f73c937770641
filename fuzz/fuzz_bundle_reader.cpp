// The support bundle reader: arbitrary bytes as a .zip from anyone. It must
// refuse or read without crashing, and what it accepts keeps its limits: no
// more files than a bundle has, only a bundle's own names, each once, a
// README of a Tunevo bundle, and a parameter set of 21 rows when it has one.
#include "support/SupportBundleReader.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QByteArray zip(reinterpret_cast<const char *>(data), qsizetype(size));
    const OpenedSupportBundle bundle = SupportBundleReader::readBytes(zip);
    if (!bundle.ok()) {
        if (bundle.parameters)
            __builtin_trap();
        return 0;
    }
    if (bundle.files.size() > SupportBundleReader::mostFiles || !bundle.readme.startsWith(QLatin1String("Tunevo support bundle")))
        __builtin_trap();
    QSet<QString> names;
    for (const QString &shown : bundle.files) {
        const QString name = shown.left(shown.lastIndexOf(QLatin1String(" (")));
        if (!SupportBundleReader::isBundleFile(name) || names.contains(name))
            __builtin_trap();
        names.insert(name);
    }
    if (bundle.parameters && bundle.parameters->names.size() != parameterCount)
        __builtin_trap();
    if (bundle.summary().isEmpty())
        __builtin_trap();
    return 0;
}
