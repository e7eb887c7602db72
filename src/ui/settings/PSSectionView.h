#pragma once
// A titled panel of a settings pane: a rounded, bordered box holding the
// pane's controls. The settings column puts a PSSectionHeaderView above a
// section that has a title (with its subtitle, icon and link button), and
// keeps marginTop above and marginBottom below the section.
//
// A pane makes its sections once, fills them with its controls (the
// section's own layout, contentLayout(), holds them) and sets their texts;
// the column reads title, subtitle, icon and link button each time it lays
// the pane out.
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/kit/LinkButton.h"
#include "ui/settings/VerticallyMarginable.h"

class QVBoxLayout;

namespace pelorin {


class PSSectionView : public QWidget, public VerticallyMarginable {
    Q_OBJECT
public:
    explicit PSSectionView(QWidget* parent = nullptr);

    const std::optional<QString>& title() const { return title_; }
    void setTitle(std::optional<QString> title) { title_ = std::move(title); }
    const std::optional<QString>& subtitle() const { return subtitle_; }
    void setSubtitle(std::optional<QString> subtitle) { subtitle_ = std::move(subtitle); }
    const QIcon& iconImage() const { return icon_; }
    void setIconImage(const QIcon& icon) { icon_ = icon; }
    // The drawing resources/icons/<name>.svg as the icon (none when there is
    // no such drawing).
    void setIconImageNamed(const QString& name);
    // The button at the right end of the header; the section keeps it (it
    // moves into each header the column makes).
    LinkButton* accessoryLinkButton() const { return link_; }
    void setAccessoryLinkButton(LinkButton* button);
    // A "Documentation" link to the maker's help page "/help/<topic>/".
    void setDocumentationTopic(const QString& topic);
    // A "Documentation" link to another site (a library's own).
    void setDocumentationAddress(const QString& address);

    bool drawsBorder() const { return drawsBorder_; }
    void setDrawsBorder(bool draws);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);

    double marginTop() const override { return marginTop_; }
    void setMarginTop(double margin) { marginTop_ = margin; }
    double marginBottom() const override { return marginBottom_; }
    void setMarginBottom(double margin) { marginBottom_ = margin; }

    // The layout the pane puts its controls in (12-point margins).
    QVBoxLayout* contentLayout() const { return content_; }

    // The address of the maker's help page for a topic.
    static QString helpPageAddress(const QString& topic);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> title_;
    std::optional<QString> subtitle_;
    QIcon icon_;
    QPointer<LinkButton> link_;
    bool drawsBorder_ = true;
    bool drawsBackground_ = true;
    double marginTop_ = 0;
    double marginBottom_ = 45;
    QVBoxLayout* content_ = nullptr;
};

}  // namespace pelorin
