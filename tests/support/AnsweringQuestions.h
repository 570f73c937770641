#pragma once

#include "shell/Questions.h"

#include <QStringList>

// Question seam for tests: records every question and answers at once.
class AnsweringQuestions final : public Questions {
public:
    QCoro::Task<bool> ask(QWidget *, QString text, QString) override
    {
        asked << text;
        co_return bool(answer);
    }

    bool answer = true;
    QStringList asked;
};
