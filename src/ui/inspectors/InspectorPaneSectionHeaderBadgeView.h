#pragma once
// The capsule at the right end of a section's title row: short white bold
// text (a count) on the secondary label colour.
#include <QString>
#include <QWidget>
#include <optional>

namespace pelorin {

class InspectorPaneSectionHeaderBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit InspectorPaneSectionHeaderBadgeView(QWidget* parent = nullptr);

    const QString& badgeString() const { return badge_; }
    void setBadgeString(const QString& badge);

    // The capsule's width for a text: none or empty 0, one character 20,
    // two 24, three 28, more 34.
    static int widthForBadge(const std::optional<QString>& badge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString badge_;
};

}  // namespace pelorin
