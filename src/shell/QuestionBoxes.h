#pragma once

#include "shell/Questions.h"

// Questions as message boxes with Yes and No (No the default), modal to the
// window that asks. The event loop keeps running meanwhile.
class QuestionBoxes final : public Questions {
public:
    QCoro::Task<bool> ask(QWidget *parent, QString text, QString title) override;
};
