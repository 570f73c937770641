#include "link/gui/ComConfigWindow.h"

#include "link/DriveLink.h"
#include "link/LinkHealth.h"
#include "link/DriveProbe.h"
#include "link/Messages.h"
#include "link/PortExplanation.h"
#include "link/PortMap.h"
#include "link/SerialPort.h"
#include "link/gui/LinkHealthLabel.h"
#include "link/gui/SerialLinkPicture.h"
#include "shell/ActivityGate.h"
#include "shell/Twips.h"

#include "shell/SwappingCaptionButton.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

namespace {
const QString notFoundText = QStringLiteral("Com Not found! Please confirm connection and reconnect!");
const QString notFoundTitle = QStringLiteral("Com Err!");
const QString openCaption = QStringLiteral("Open");
const QString closeCaption = QStringLiteral("Close");
const QString lineFormat = QStringLiteral(",n,8,2");

// The leading decimal number of a text ("38400,n,8,2" gives 38400), 0 if none.
int leadingNumber(const QString &text)
{
    int value = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || value > 100000000)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// A tooltip shows rich text whenever its text looks like markup; this one shows it as written.
QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

ComConfigWindow::ComConfigWindow(DriveLink &link, Messages &messages, const PortMap &ports, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_messages(messages)
    , m_ports(ports)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Com Config"));
    resize(twipsSize(4950, 4380));
    move(twipsPoint(4500, 1500));

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(twipsRect(0, 0, 4950, 1320));
    image->setScaledContents(true);
    image->setPixmap(serialLinkPicture(image->size() * 2));
    image->setAccessibleName(tr("Serial connection to the drive"));

    auto *frame = new QGroupBox(QStringLiteral("Com Config"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipsRect(240, 1500, 4470, 2640));

    auto *portLabel = new QLabel(QStringLiteral("Serial Port:"), frame);
    portLabel->setObjectName(QStringLiteral("Label1(0)"));
    portLabel->setGeometry(twipsRect(240, 540, 1260, 330));

    m_portList = new QComboBox(frame);
    m_portList->setObjectName(QStringLiteral("combo1(0)"));
    m_portList->setGeometry(twipsRect(1560, 480, 1140, 405));
    for (int n = 1; n <= PortMap::portCount; ++n)
        m_portList->addItem(QStringLiteral("COM%1").arg(n), n);
    portLabel->setBuddy(m_portList);

    m_device = new QLabel(frame);
    m_device->setObjectName(QStringLiteral("portDevice"));
    m_device->setGeometry(twipsRect(2820, 540, 1560, 330));
    m_device->setAccessibleName(tr("Device of the serial port"));
    m_device->setTextFormat(Qt::PlainText);

    // What the system knows of the device: adapter, serial number, stable name.
    m_details = new QLabel(frame);
    m_details->setObjectName(QStringLiteral("portDetails"));
    m_details->setGeometry(twipsRect(240, 900, 4140, 240));
    m_details->setWordWrap(false);
    // The adapter names itself (maker, description, serial number): its words are shown, never interpreted.
    m_details->setTextFormat(Qt::PlainText);
    QFont small = m_details->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_details->setFont(small);
    m_details->setAccessibleName(tr("Details of the device"));

    auto *baudLabel = new QLabel(QStringLiteral("Baud   Rate:"), frame);
    baudLabel->setObjectName(QStringLiteral("Label1(1)"));
    baudLabel->setGeometry(twipsRect(240, 1200, 1260, 330));

    m_baudList = new QComboBox(frame);
    m_baudList->setObjectName(QStringLiteral("combo1(1)"));
    m_baudList->setGeometry(twipsRect(1560, 1140, 1140, 405));
    for (int baud : {9600, 19200, 38400})
        m_baudList->addItem(QString::number(baud), baud);
    baudLabel->setBuddy(m_baudList);

    // How the line has behaved since the port opened, beside the Open button.
    auto *health = new LinkHealthLabel(m_link.health(), frame);
    health->setGeometry(twipsRect(240, 1620, 2460, 960));

    m_openPort = new QPushButton(openCaption, frame);
    m_openPort->setObjectName(QStringLiteral("openPort"));
    m_openPort->setGeometry(twipsRect(2820, 1860, 1440, 480));

    // Open and Close take turns on one button; a close of the window during
    // a probe waits for the probe's verdict.
    m_gate = new ActivityGate(this);
    ActivityGate::ActionRule openOrClose;
    openOrClose.name = QStringLiteral("Open");
    openOrClose.close = ActivityGate::CloseWhile::Defer;
    m_gate->declare(OpenOrClose, openOrClose);
    m_gate->bind(m_openPort, OpenOrClose);

    connect(m_portList, &QComboBox::currentIndexChanged, this, &ComConfigWindow::selectPort);
    connect(m_baudList, &QComboBox::currentIndexChanged, this, &ComConfigWindow::selectBaudRate);
    connect(m_openPort, &QPushButton::clicked, this, [this] { openOrClosePort(); });
    new SwappingCaptionButton(m_openPort);

    SerialPort &port = m_link.port();
    // A pulled adapter closes the port by itself; the window follows.
    connect(&port, &SerialPort::vanished, this, [this] {
        if (!isBusy())
            showPortClosed();
    });

    // Loading: COM1 at 38400 bit/s; the line speed cannot be changed.
    m_portList->setCurrentIndex(-1);
    m_portList->setCurrentIndex(0);
    m_baudList->setCurrentIndex(-1);
    m_baudList->setCurrentIndex(2);
    m_baudList->setEnabled(false);
    if (port.isOpen())
        showPortOpen();
    else
        showPortClosed();
}

void ComConfigWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An adapter plugged in since the last look shows up without a restart;
    // while the port is open or being opened its device stays as it was.
    if (!isBusy() && !m_link.port().isOpen()) {
        m_ports = m_ports.refreshed();
        showDevice();
    }
}

void ComConfigWindow::selectPort(int index)
{
    if (index < 0)
        return;
    m_portNumber = m_portList->itemData(index).toInt();
    showDevice();
}

void ComConfigWindow::selectBaudRate(int index)
{
    if (index < 0)
        return;
    m_portSettings = m_baudList->itemText(index) + lineFormat;
}

void ComConfigWindow::showDevice()
{
    const QString device = m_ports.device(m_portNumber);
    const QString shown = device.isEmpty() ? tr("not present") : device;
    m_device->setText(m_device->fontMetrics().elidedText(shown, Qt::ElideMiddle, m_device->width()));
    m_device->setToolTip(shown);
    const QStringList details = describePortDevice(device);
    m_device->setAccessibleDescription(details.isEmpty() ? shown : details.join(QStringLiteral("; ")));
    // Cut at the window's edge with "…"; the tooltip and the accessible description keep every word.
    const QString facts = details.mid(1).join(QStringLiteral("; "));
    m_details->setText(m_details->fontMetrics().elidedText(facts, Qt::ElideRight, m_details->contentsRect().width()));
    m_details->setAccessibleDescription(facts);
    m_details->setToolTip(plainToolTip(details.join(u'\n')));
}

void ComConfigWindow::showPortClosed()
{
    m_openPort->setText(openCaption);
    m_portList->setEnabled(true);
}

void ComConfigWindow::showPortOpen()
{
    m_openPort->setText(closeCaption);
    m_portList->setEnabled(false);
}

bool ComConfigWindow::isBusy() const
{
    return m_gate->anyRunning();
}

QCoro::Task<> ComConfigWindow::openOrClosePort()
{
    // The button is disabled while the port is opened and probed.
    std::optional<ActivityGate::Guard> guard = m_gate->tryBegin(OpenOrClose);
    if (!guard)
        co_return;
    SerialPort &port = m_link.port();
    if (port.isOpen()) {
        port.close();
        showPortClosed();
        co_return;
    }
    co_await openAndProbe();
}

QCoro::Task<> ComConfigWindow::openAndProbe()
{
    // The window may go while the probe runs (only when the program ends);
    // everything needed afterwards is taken now.
    QPointer<ComConfigWindow> self(this);
    DriveLink &link = m_link;
    Messages &messages = m_messages;
    SerialPort &port = link.port();

    const QString device = m_ports.device(m_portNumber);
    const int baudRate = leadingNumber(m_portSettings);
    link.state().baudKilo = qint16(baudRate / 1000);

    bool drivePresent = false;
    QString reason;
    if (device.isEmpty()) {
        reason = tr("COM%1 is not mapped to a serial device (see --com).").arg(m_portNumber);
    } else {
        port.setDevice(device);
        LineSettings settings;
        settings.baudRate = baudRate;
        if (!port.open(settings)) {
            qWarning("Cannot open %s: %s", qUtf8Printable(device), qUtf8Printable(port.errorText()));
            reason = explainOpenFailure(device, gatherOpenFailureFacts(device, port.refusedAsBusy()));
            if (reason.isEmpty())
                reason = tr("%1 could not be opened: %2").arg(device, port.errorText());
        } else {
            const DriveProbe::Outcome probe = co_await DriveProbe::probe(link);
            drivePresent = probe.found;
            if (!drivePresent && !port.isOpen())
                reason = tr("%1 went away while the drive was asked.").arg(device);
            else if (!drivePresent)
                reason = tr("No drive answered on %1: check the cable and the drive's power.").arg(device);
            if (!drivePresent)
                port.close();
        }
    }

    if (!drivePresent) {
        co_await messages.show(notFoundText, notFoundTitle, MessageIcon::Warning);
        if (!self)
            co_return;
        emit portProblem(reason);
        showPortClosed();
        co_return;
    }
    if (!self)
        co_return;
    emit driveFound();
    showPortOpen();
    hide();
}

void ComConfigWindow::closeEvent(QCloseEvent *event)
{
    // A port half-way through its probe is neither open nor closed yet; the
    // window goes once the probe has decided.
    m_gate->handleClose(event);
}
