#pragma once
// An image view that never takes dropped items: drags over it are refused
// whatever its drop setting says, so nothing can replace its picture.
#include <QLabel>

namespace pelorin {

class NoDragImageView : public QLabel {
    Q_OBJECT
public:
    explicit NoDragImageView(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

}  // namespace pelorin
