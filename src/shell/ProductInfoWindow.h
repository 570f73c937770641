#pragma once

#include <QWidget>

// "Product Information" (Dialog): the product's name, model, date and the
// maker's web address.
class ProductInfoWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ProductInfoWindow(QWidget *parent = nullptr);
};
