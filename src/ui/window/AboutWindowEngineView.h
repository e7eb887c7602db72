#pragma once
// One row of the About window's components list, 297 x 48: the
// component's name and version on top, its credit line below. The version
// reads "Loading…" until its look-up ends. Hovering the row colours its
// border with the accent colour; a click opens its home page in the user's
// browser (web addresses only).
#include <QWidget>

#include <optional>

class QLabel;

namespace pelorin {

class AboutWindowEngineView : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowWidth = 297;
    static constexpr int rowHeight = 48;

    explicit AboutWindowEngineView(QWidget* parent = nullptr);

    void setEntry(const QString& name, const QString& author, const std::optional<QString>& urlString);
    void setVersionText(const QString& text);
    QString versionText() const;
    QString name() const;
    const std::optional<QString>& urlString() const { return urlString_; }
    bool isHovered() const { return hovered_; }
    // The border's colour now: the accent while hovered, else the
    // background's (so it does not show).
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* nameTextField_;
    QLabel* versionTextField_;
    QLabel* authorTextField_;
    std::optional<QString> urlString_;
    bool hovered_ = false;
};

}  // namespace pelorin
