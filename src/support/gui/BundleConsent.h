#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// What the user agreed to share in a support bundle.
struct BundleConsentAnswer {
    bool save = false;          // false: the user cancelled, nothing is written
    bool screenshot = true;     // keep the picture of the window
    bool recentFrames = true;   // keep the recent requests and replies
};

// Before a bundle is written the user sees what it will hold and may leave
// the screenshot and the recent frames out. The application shows a dialog
// and resumes when it closes; tests answer at once.
class BundleConsent {
public:
    virtual ~BundleConsent() = default;
    // `holds` is SupportBundleText::whatItHolds; the check boxes are offered
    // only for what the bundle has.
    virtual QCoro::Task<BundleConsentAnswer> ask(QWidget *parent, QString holds, bool hasScreenshot) = 0;
};
