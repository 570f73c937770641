// The parameter-file reader: arbitrary file contents. When a file is
// accepted, saving what was read and opening the saved file again must give
// the same names and the same values (the same register word for the scaled
// rows, which are saved with the fewest decimals that keep their word; seven
// significant digits for the others), and saving that again must write the
// same bytes.
#include "params/Numbers.h"
#include "params/ParameterFile.h"

#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {
ParameterFile::ReadResult parse(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ParameterFile::parse(buffer);
}

bool sameToSevenDigits(float a, float b)
{
    return std::fabs(double(a) - double(b)) <= 1e-6 * std::fabs(double(a));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const auto first = parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!first.content)
        return 0;
    if (first.content->names.size() != parameterCount)
        __builtin_trap();
    const QByteArray saved = ParameterFile::format(*first.content);
    const auto second = parse(saved);
    if (!second.content || second.content->names != first.content->names)
        __builtin_trap();
    for (int row = 0; row < parameterCount; ++row) {
        const ParameterInfo &info = parameterSet()[size_t(row)];
        const float before = first.content->values[row];
        const float after = second.content->values[row];
        const bool same = info.scaledBy1024 ? info.registerWord(before) == info.registerWord(after)
                                            : sameToSevenDigits(before, after);
        if (!same)
            __builtin_trap();
    }
    if (ParameterFile::format(*second.content) != saved)
        __builtin_trap();
    return 0;
}
