#pragma once
// A container that shows one view at a time, filling it edge to edge.
// Adding a view takes out whatever the container held before: those views
// are handed back to the caller, detached and hidden, to keep or delete.
#include <QList>
#include <QWidget>

namespace pelorin {

class AutoFillConstraintView : public QWidget {
    Q_OBJECT
public:
    explicit AutoFillConstraintView(QWidget* parent = nullptr);

    // Makes `view` (owned from now on) the only view, laid out at once to
    // the container's bounds; returns the views taken out.
    [[nodiscard]] QList<QWidget*> addSubview(QWidget* view);
    // The view shown, if any.
    QWidget* subview() const;
};

}  // namespace pelorin
