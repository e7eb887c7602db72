#include "ui/kit/LookFollower.h"

#include <QWidget>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Subscription.h"
#include "ui/kit/ApplicationLook.h"

namespace pelorin {

namespace {

// Lives as the widget's child and runs its function each time the
// application's look has been rebuilt (a palette set on the widget itself
// is not told of the application's new one).
class Follower : public QObject {
  public:
    Follower(QWidget* widget, std::function<void()> apply)
        : QObject(widget),
          apply_(std::move(apply)),
          observation_(NotificationCenter::defaultCenter().observe(ApplicationLook::kDidChangeAppearanceNotification,
                                                                   nullptr,
                                                                   [this](const Notification&) { apply_(); })) {}

  private:
    std::function<void()> apply_;
    Subscription observation_;
};

}  // namespace

void LookFollower::follow(QWidget* widget, std::function<void()> apply) {
    if (!widget) return;
    apply();
    new Follower(widget, std::move(apply));
}

void LookFollower::paint(QWidget* widget, std::initializer_list<Role> roles) {
    std::vector<Role> kept(roles);
    follow(widget, [widget, kept] {
        const Palette& colours = Palette::current();
        QPalette p = widget->palette();
        for (const auto& [role, field] : kept)
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(group, role, colours.*field);
        widget->setPalette(p);
    });
}

void LookFollower::styleSheet(QWidget* widget, std::function<QString(const Palette&)> make) {
    follow(widget, [widget, make = std::move(make)] { widget->setStyleSheet(make(Palette::current())); });
}

QString LookFollower::css(const QColor& colour) { return colour.name(QColor::HexArgb); }

}  // namespace pelorin
