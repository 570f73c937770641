#pragma once

#include "shell/ActivityGate.h"

#include <QGroupBox>

#include <array>
#include <optional>

class ConfigExchanges;
class SliderWriter;
class QLabel;
class QLineEdit;
class QSlider;

// One anti-resonance compensation area: an amplitude row and a phase row,
// each a box and a slider that mirror each other and write their register
// as soon as the user settles a value.
class ResonanceArea : public QGroupBox {
    Q_OBJECT
public:
    enum Row { Amplitude = 0, Phase = 1 };

    struct RowLayout {
        int labelIndex;          // Label1(n)
        QString labelText;
        int reg;
        int maximum;
        int tickInterval;
    };

    struct Layout {
        int frameIndex;          // Frame1(n)
        QString caption;
        int top;                 // twips inside the window
        QString boxArray;        // Text2, Text3 or Text4
        QString sliderArray;     // Slider1, Slider2 or Slider3
        int sliderWidth;         // twips
        std::array<RowLayout, 2> rows;  // amplitude, phase
    };

    // The three areas of the window.
    static const std::array<Layout, 3> &areas();

    // The rows' writes are the gate's actions firstAction (amplitude) and firstAction + 1 (phase).
    ResonanceArea(const Layout &area, ConfigExchanges &exchanges, ActivityGate &gate, ActivityGate::Action firstAction,
                  QWidget *parent);

    int reg(Row row) const { return m_rows[row].reg; }
    QLineEdit *box(Row row) const { return m_rows[row].box; }
    QSlider *slider(Row row) const { return m_rows[row].slider; }

    // A value read from the drive: the box shows it as read, the slider the
    // nearest value it can take; nothing is written.
    void showRead(Row row, quint16 value);

    // Enter in the row's box, or the box left: the slider takes the number
    // typed and, if that changes it, the register is written. A number beyond
    // the slider's range comes to its limit; the limit is written where the
    // drive holds another value, so the box never shows what the drive does
    // not hold.
    void commitBox(QLineEdit *box);

private:
    struct RowControls {
        QLabel *label = nullptr;
        QLineEdit *box = nullptr;
        QSlider *slider = nullptr;
        SliderWriter *writer = nullptr;
        int reg = 0;
        std::optional<int> held; // what the drive holds, as last read or written
    };

    std::array<RowControls, 2> m_rows;
};
