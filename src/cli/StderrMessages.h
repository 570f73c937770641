#pragma once

#include "link/Messages.h"

class Console;

// The link's message boxes, printed as "title: text" on standard error;
// nothing waits for a click.
class StderrMessages final : public Messages {
public:
    explicit StderrMessages(Console &console);
    QCoro::Task<> show(QString text, QString title, MessageIcon icon) override;

private:
    Console &m_console;
};
