#pragma once

#include <QPixmap>
#include <QSize>

// The decorative picture at the top of the Com Config window: a PC's serial
// connector linked by a cable to a stepper drive.
QPixmap serialLinkPicture(QSize size);
