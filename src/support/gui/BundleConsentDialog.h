#pragma once

#include "support/gui/BundleConsent.h"

// The consent as a modal dialog: the list of what the bundle holds, a check
// box for the screenshot and one for the recent frames (both ticked), Save
// and Cancel (Cancel writes nothing).
class BundleConsentDialog final : public BundleConsent {
public:
    QCoro::Task<BundleConsentAnswer> ask(QWidget *parent, QString holds, bool hasScreenshot) override;
};
