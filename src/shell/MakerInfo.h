#pragma once

#include <QString>

// The maker's particulars, shown in the status bar and the product and
// contact windows. Kept in one place so they always agree.
namespace MakerInfo {
inline const QString companyName = QStringLiteral("Varnell Motion Control Co., Ltd.");
inline const QString productTitle = QStringLiteral("Varnell Digital Stepper");
inline const QString webAddress = QStringLiteral("www.varnellmotion.com");
inline const QString telephone = QStringLiteral("+1 (555) 010-4730");
inline const QString fax = QStringLiteral("+1 (555) 010-4731");
inline const QString addressLine1 = QStringLiteral("730 Stepper Way");
inline const QString addressLine2 = QStringLiteral("Riverside Park, Springfield");
inline const QString postcode = QStringLiteral("01730");
} // namespace MakerInfo
