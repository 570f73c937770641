#pragma once

#include "support/gui/BundleConsent.h"

#include <QStringList>

// Consent given at once with a preset answer; records what the user was shown.
class FakeBundleConsent final : public BundleConsent {
public:
    QCoro::Task<BundleConsentAnswer> ask(QWidget *, QString holds, bool hasScreenshot) override
    {
        shown << holds;
        offeredScreenshot = hasScreenshot;
        co_return BundleConsentAnswer(answer);
    }

    BundleConsentAnswer answer {true, true, true};
    QStringList shown;
    bool offeredScreenshot = false;
};
