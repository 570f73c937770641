#pragma once

#include <QWidget>

// "Contact Us" (Info): the maker's company name, telephone, fax, web address,
// postal address and postcode.
class ContactWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ContactWindow(QWidget *parent = nullptr);
};
