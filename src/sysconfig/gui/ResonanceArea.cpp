/*
 * Builds one resonance group box from a static Layout and keeps its two rows in step with the
 * drive. Each row pairs an entry box with a slider: slider changes are copied into the box, and a
 * SliderWriter writes the settled slider value and reports what the drive took into held.
 * commitBox sends typed numbers through the slider so they take the same write path. showRead
 * fills a row from a value read from the drive without causing a write. held lets a commit tell
 * when the slider already shows a value but the drive holds another.
 */
#include "sysconfig/gui/ResonanceArea.h"

#include "params/Numbers.h"
#include "shell/Twips.h"
#include "sysconfig/PulserValues.h"
#include "sysconfig/gui/EntryBoxEvents.h"
#include "sysconfig/gui/SliderWriter.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

namespace {
// Row tops inside the group, the same in every area: amplitude at 360, phase at 720.
constexpr int rowTops[] = {360, 720};
constexpr int boxIndex[] = {3, 2};     // the amplitude box is index 3, the phase box index 2
} // namespace

// The table is a function-local static built on the first call, so the Layouts returned by
// reference outlive every area built from them. The third area's rows range up to 256 with ticks
// every 32; the others use 13000/350 and 1608/160.
const std::array<ResonanceArea::Layout, 3> &ResonanceArea::areas()
{
    static const std::array<Layout, 3> layouts {{
        {0, QStringLiteral("1st ResonanceArea"), 3600, QStringLiteral("Text2"), QStringLiteral("Slider1"), 6135,
         {{{2, QStringLiteral("Amp1:"), 64, 13000, 350}, {3, QStringLiteral("Phase1:"), 65, 1608, 160}}}},
        {2, QStringLiteral("2st ResonanceArea"), 4800, QStringLiteral("Text3"), QStringLiteral("Slider2"), 6015,
         {{{13, QStringLiteral("Amp2:"), 68, 13000, 350}, {14, QStringLiteral("Phase2:"), 69, 1608, 160}}}},
        {3, QStringLiteral("3st ResonanceArea"), 6000, QStringLiteral("Text4"), QStringLiteral("Slider3"), 6015,
         {{{17, QStringLiteral("Amp3:"), 72, 256, 32}, {18, QStringLiteral("Phase3:"), 73, 256, 32}}}},
    }};
    return layouts;
}

ResonanceArea::ResonanceArea(const Layout &area, ConfigExchanges &exchanges, ActivityGate &gate,
                             ActivityGate::Action firstAction, QWidget *parent)
    : QGroupBox(area.caption, parent)
{
    auto *boxEvents = new EntryBoxEvents(this);
    setObjectName(QStringLiteral("Frame1(%1)").arg(area.frameIndex));
    setGeometry(twipsRect(120, area.top, 7695, 1215));

    for (int row = 0; row < 2; ++row) {
        const RowLayout &rowLayout = area.rows[row];
        RowControls &controls = m_rows[row];
        controls.reg = rowLayout.reg;
        const int top = rowTops[row];

        controls.label = new QLabel(rowLayout.labelText, this);
        controls.label->setObjectName(QStringLiteral("Label1(%1)").arg(rowLayout.labelIndex));
        controls.label->move(twipsPoint(120, top));

        controls.box = new QLineEdit(this);
        // For the first area's amplitude row this gives "Text2(3)", and for its phase row
        // "Text2(2)".
        controls.box->setObjectName(QStringLiteral("%1(%2)").arg(area.boxArray).arg(boxIndex[row]));
        controls.box->setGeometry(twipsRect(720, top, 735, 225));
        boxEvents->watch(controls.box);

        controls.slider = new QSlider(Qt::Horizontal, this);
        controls.slider->setObjectName(QStringLiteral("%1(%2)").arg(area.sliderArray).arg(row));
        controls.slider->setGeometry(twipsRect(1440, top, area.sliderWidth, 315));
        // For example, the first area's amplitude slider spans 0 to 13000.
        controls.slider->setRange(0, rowLayout.maximum);
        controls.slider->setTickInterval(rowLayout.tickInterval);
        controls.slider->setTickPosition(QSlider::TicksBelow);
        controls.slider->setValue(0);
        controls.slider->setAccessibleName(rowLayout.labelText);
        controls.label->setBuddy(controls.box);

        QLineEdit *box = controls.box;
        QSlider *slider = controls.slider;
        // The box follows the slider while it is dragged; the register is
        // written once the value is settled.
        connect(slider, &QSlider::sliderMoved, box, [box](int value) { box->setText(QString::number(value)); });
        // valueChanged also fills the box, for keyboard steps and for setValue from commitBox.
        // Because SliderWriter turns tracking off, it does not fire on every pixel of a drag,
        // which is why sliderMoved is connected as well.
        connect(slider, &QSlider::valueChanged, box, [box](int value) { box->setText(QString::number(value)); });
        // The amplitude row takes firstAction and the phase row firstAction + 1.
        controls.writer = new SliderWriter(slider, rowLayout.reg, exchanges, gate, firstAction + row);
        std::optional<int> &held = controls.held;
        // held is captured by reference to an element of the member array m_rows. That element
        // keeps its address for as long as the area exists.
        connect(controls.writer, &SliderWriter::written, this, [&held](int value) { held = value; });
    }
    // Pressing Enter and leaving the box both commit the same way.
    connect(boxEvents, &EntryBoxEvents::enterPressed, this, &ResonanceArea::commitBox);
    connect(boxEvents, &EntryBoxEvents::left, this, &ResonanceArea::commitBox);
}

void ResonanceArea::showRead(Row row, quint16 value)
{
    RowControls &controls = m_rows[row];
    controls.held = value;
    controls.box->setText(QString::number(value));
    // Blocking the slider keeps valueChanged from reaching both the box lambda and SliderWriter.
    // The read value is then not written back, and the box keeps the exact read value rather than
    // the slider's.
    const QSignalBlocker quiet(controls.slider);
    controls.slider->setValue(sliderValueFor(value, controls.slider->minimum(), controls.slider->maximum()));
}

void ResonanceArea::commitBox(QLineEdit *box)
{
    for (RowControls &controls : m_rows) {
        if (controls.box != box)
            continue;
        // isEnabled is also false while the window itself is disabled, as during the load, so
        // commits are ignored then.
        if (!isEnabled())
            return;
        QSlider *slider = controls.slider;
        const double typed = Numbers::leadingNumber(box->text());
        const int value = sliderValueFor(typed, slider->minimum(), slider->maximum());
        // setValue raises valueChanged, which fills the box and makes SliderWriter write the new
        // value.
        if (value != slider->value()) {
            slider->setValue(value); // shows the value in the box and writes it
        } else if (controls.held && *controls.held != value) {
            // The drive holds a value the slider cannot show (read beyond its range).
            box->setText(QString::number(value));
            // Example: the drive holds 20000 and the slider sits at its maximum of 13000. Typing
            // 13000 leaves the slider unchanged, but held is 20000, so 13000 is written.
            controls.writer->writeNow();
        } else if (typed < slider->minimum() || typed > slider->maximum()) {
            // Example: held is 13000 and the user types 99999. The slider is already at 13000, so
            // the box shows 13000 again and nothing is written.
            box->setText(QString::number(value)); // the limit it came to, which the drive holds
        }
        return;
    }
}
