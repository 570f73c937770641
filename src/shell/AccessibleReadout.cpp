#include "shell/AccessibleReadout.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace {
constexpr char whatProperty[] = "accessibleReadout";

class ReadoutInterface final : public QAccessibleWidget {
public:
    explicit ReadoutInterface(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return AccessibleReadout::heard(static_cast<const QLabel *>(widget()));
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *readoutFactory(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (!label || !label->property(whatProperty).isValid())
        return nullptr;
    return new ReadoutInterface(label);
}
} // namespace

void AccessibleReadout::name(QLabel *label, const QString &what)
{
    static const bool installed = [] {
        QAccessible::installFactory(readoutFactory);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(whatProperty, what);
    // A name of its own would stand for the whole label in the tree.
    label->setAccessibleName(QString());
    // While assistive technology listens, the label's plain interface may
    // already exist (made when its text was first set); the next look makes
    // the readout's.
    QAccessibleInterface *known = QAccessible::queryAccessibleInterface(label);
    if (known && !dynamic_cast<ReadoutInterface *>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

QString AccessibleReadout::heard(const QLabel *label)
{
    const QString what = label->property(whatProperty).toString();
    const QString shown = label->text();
    if (shown.isEmpty())
        return what;
    return what.isEmpty() ? shown : what + QStringLiteral(": ") + shown;
}
