#pragma once
// The Notifications pane of the Preferences window: a list of events under
// six headings and, for the selected event, whether it shows a desktop
// notification, beeps, or brings Pelorin to the front, with a hint about
// its group. The choices are three event masks in the preferences
// ("notifyEventsMask", "beepEventsMask", "focusEventsMask"), which the
// notifier follows. Each click reads the mask fresh and writes it back
// with the one event's bit changed, so a change made elsewhere since the
// pane was shown is kept. Desktop notifications need no permission here,
// so the pane asks for none. Main thread only.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QStandardItemModel;

namespace pelorin {

class PreferencesTableView;
class UserDefaults;

class NotificationsPrefPane : public QWidget {
    Q_OBJECT

public:
    // One row of the list.
    struct EventTableEntry {
        bool isGroup = false;
        std::int64_t userEventRawValue = 1;
        QString title;
        QString hint;
    };
    static const std::vector<EventTableEntry>& tableData();

    static const char* const processingHint;
    static const char* const frameworkHint;
    static const char* const packageHint;
    static const char* const customMessageHint;

    enum class Box { notify, beep, focus };
    static const char* maskKey(Box box);
    // The mask in force under a key (its default when none is stored).
    static std::int64_t mask(const UserDefaults& defaults, Box box);

    explicit NotificationsPrefPane(UserDefaults& defaults, QWidget* parent = nullptr);
    ~NotificationsPrefPane() override;

    // Selects the row (headings cannot be selected).
    void selectRow(int row);
    // A box clicked, now `on`.
    void checkboxesAction(Box box, bool on);
    // The boxes and the hint for the selected row, from the masks now.
    void updateDetailPane();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* box(Box which) const;

    UserDefaults& defaults_;
    PreferencesTableView* tableView_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QCheckBox* notifyCheckbox_ = nullptr;
    QCheckBox* beepCheckbox_ = nullptr;
    QCheckBox* focusCheckbox_ = nullptr;
    QLabel* hintTextField_ = nullptr;
    int selected_ = -1;
};

}  // namespace pelorin
