#include "SystemConfigRig.h"
#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "test_system_config_closing.moc"
