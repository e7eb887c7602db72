/*
 * Shows the stored general preferences, stores each change at once, and calls the functions in
 * environment_ where a change needs action outside the pane. What the desktop can do, also told by
 * environment_, decides which controls are enabled, annotated or left out. The dark colours box
 * alone follows outside changes: two observations lead to updateDarkModeButton, which sets both
 * its tick and whether it can be clicked. Shortcut changes pass through recordingEnded, which
 * stores first and then asks for the hotkey to be updated.
 */
#include "ui/kit/LookFollower.h"
#include "ui/preferences/GeneralPrefPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/preferences/PrefPaneForm.h"

namespace pelorin {

namespace {

constexpr const char* kAutoPauseOnVCAppsKey = "autoPauseOnVCApps";
constexpr const char* kAutoPauseOnTerminalKey = "autoPauseOnTerminal";
constexpr int kBringToFrontDelayMs = 700;

// The label wraps, so its height depends on its width; the callers fix that at 300. Text is a
// tenth smaller than the parent's style gives: 10 points become 9.
QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    LookFollower::paint(label, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    return label;
}

// A check box stored under `key` at once.
QCheckBox* defaultsCheckBox(UserDefaults& defaults, const char* key, const QString& title, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(QString(key) + "Checkbox");
    box->setChecked(defaults.boolForKey(key));
    // The lambda keeps the key as a bare pointer and the defaults by reference, so both must
    // outlive the box; the callers pass string constants. Connecting after setChecked keeps
    // loading from storing anything.
    QObject::connect(box, &QCheckBox::toggled, box, [&defaults, key](bool on) { defaults.set(key, Value(on)); });
    return box;
}

}  // namespace

// The parameter is moved into environment_ before the body runs, so the body must read the member,
// not the emptied parameter.
GeneralPrefPane::GeneralPrefPane(UserDefaults& defaults, Environment environment, QWidget* parent)
    : QWidget(parent), defaults_(defaults), environment_(std::move(environment)) {
    setObjectName("generalPrefPane");
    const auto [column, form] = makePrefPaneForm(this);

    showAppInPopUpButton_ = new QComboBox(this);
    showAppInPopUpButton_->setObjectName("showAppInPopUpButton");
    showAppInPopUpButton_->addItems({"Window", "Tray Icon", "Window and Tray Icon"});
    // The index is the stored mode itself, so the order of the items above must stay 0 window, 1
    // tray icon, 2 both.
    showAppInPopUpButton_->setCurrentIndex(static_cast<int>(interfaceMode(defaults_)));
    connect(showAppInPopUpButton_, &QComboBox::activated, this, [this](int index) { showAppInChosen(index); });
    form->addRow("Show Pelorin in:", showAppInPopUpButton_);
    noTrayNote_ = note("This desktop has no tray, so Pelorin keeps its window.", this);
    noTrayNote_->setObjectName("noTrayNote");
    noTrayNote_->setFixedWidth(300);
    // Only the note depends on the tray; the pop-up stays usable and still stores the mode picked.
    noTrayNote_->setVisible(!environment_.trayAvailable);
    form->addRow(QString(), noTrayNote_);

    pauseShortcutControl_ = new QKeySequenceEdit(this);
    pauseShortcutControl_->setObjectName("pauseShortcutControl");
    pauseShortcutControl_->setClearButtonEnabled(true);
    pauseShortcutControl_->setMinimumWidth(180);
    // Set before the signals are connected, so that showing the stored shortcut is not taken for a
    // new recording.
    pauseShortcutControl_->setKeySequence(QKeySequence(storedShortcut(defaults_), QKeySequence::PortableText));
    connect(pauseShortcutControl_, &QKeySequenceEdit::editingFinished, this, [this] { recordingEnded(); });
    // The clear button empties the control without a recording.
    connect(pauseShortcutControl_, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& keys) {
        // Keys that are not empty wait for editingFinished. If both signals report the same
        // clearing, the second call finds no stored key in recordingEnded and returns.
        if (keys.isEmpty()) recordingEnded();
    });
    form->addRow("Pause file-watching:", pauseShortcutControl_);
    auto* shortcutNote =
        note(environment_.globalShortcutSupported
                 ? "Works in every application while Pelorin runs."
                 : "This desktop does not let applications take a global shortcut. Add shortcuts in the desktop's "
                   "keyboard settings that run \u201cpelorin watch pause\u201d and \u201cpelorin watch resume\u201d "
                   "instead.",
             this);
    shortcutNote->setObjectName("pauseShortcutNote");
    shortcutNote->setFixedWidth(300);
    pauseShortcutControl_->setEnabled(environment_.globalShortcutSupported);
    form->addRow(QString(), shortcutNote);

    useDarkModeCheckbox_ = new QCheckBox("Use dark colours", this);
    useDarkModeCheckbox_->setObjectName("useDarkModeCheckbox");
    // clicked rather than toggled: updateDarkModeButton ticks the box by itself under a dark
    // desktop, and toggled would then store that as the user's choice.
    connect(useDarkModeCheckbox_, &QCheckBox::clicked, this, [this](bool on) {
        if (useDarkModeCheckbox_->isEnabled()) defaults_.set(DefaultsKeys::useDarkMode, Value(on));
    });
    form->addRow("Appearance:", useDarkModeCheckbox_);
    // Both callbacks capture this, so their subscriptions are members and end with the pane.
    darkModeObservation_ = defaults_.observe(DefaultsKeys::useDarkMode,
                                             [this](const std::string&, const Value&) { updateDarkModeButton(); });
    // The desktop turning light or dark while the pane shows.
    appearanceObservation_ = NotificationCenter::defaultCenter().observe(
        ApplicationLook::kDidChangeAppearanceNotification, nullptr,
        [this](const Notification&) { updateDarkModeButton(); });
    updateDarkModeButton();

    // Without this knowledge the whole row is left out, and the two stored values stay as they
    // are.
    if (environment_.activeApplicationKnown) {
        auto* pausing = new QWidget(this);
        auto* boxes = new QVBoxLayout(pausing);
        boxes->setContentsMargins(0, 0, 0, 0);
        boxes->setSpacing(6);
        boxes->addWidget(defaultsCheckBox(defaults_, kAutoPauseOnVCAppsKey, "While a git client is in front", pausing));
        boxes->addWidget(defaultsCheckBox(defaults_, kAutoPauseOnTerminalKey, "While a terminal is in front", pausing));
        pausing->setObjectName("autoPauseOptions");
        form->addRow("Pause automatically:", pausing);
    }
    column->addLayout(form);
    column->addStretch(1);
}

GeneralPrefPane::~GeneralPrefPane() = default;

// Yields 0, 1 or 2 whatever is stored, so the result can serve as a pop-up index. A missing value,
// one that gives no integer, or one out of range such as 5 becomes 2.
std::int64_t GeneralPrefPane::interfaceMode(const UserDefaults& defaults) {
    const std::int64_t mode = defaults.objectForKey(interfaceModeKey).toInteger().value_or(defaultInterfaceMode);
    return mode >= 0 && mode <= 2 ? mode : defaultInterfaceMode;
}

// A missing dictionary, a missing field and a field that is not a string all read as an empty
// text, which the callers treat as no shortcut.
QString GeneralPrefPane::storedShortcut(const UserDefaults& defaults) {
    const std::optional<Value::Dictionary> stored = defaults.dictionaryForKey(globalPauseShortcutKey);
    if (!stored) return {};
    const auto found = stored->find(shortcutKeysField);
    if (found == stored->end() || !found->second.isString()) return {};
    return QString::fromStdString(*found->second.stringPtr());
}

// The counterpart of storedShortcut: "Ctrl+Alt+P" becomes a dictionary whose "keys" field holds
// that text.
Value::Dictionary GeneralPrefPane::shortcutValue(const QString& keys) {
    return Value::Dictionary{{shortcutKeysField, Value(keys.toStdString())}};
}

void GeneralPrefPane::showAppInChosen(int index) {
    if (index < 0 || index > 2) return;
    // Compared with the mode in force, not the raw value: with nothing stored, picking item 2
    // writes nothing because 2 is already the default.
    if (index == interfaceMode(defaults_)) return;
    defaults_.set(interfaceModeKey, Value(static_cast<std::int64_t>(index)));
    // The tray icon first: the window comes forward a moment later, so
    // that it is not lost behind others while the icon appears.
    if (index == 1 && environment_.bringAppToFront)
        QTimer::singleShot(kBringToFrontDelayMs, this, [this] { environment_.bringAppToFront(); });
}

void GeneralPrefPane::recordingEnded() {
    const QKeySequence keys = pauseShortcutControl_->keySequence();
    if (keys.isEmpty()) {
        // Cleared: no shortcut any more.
        if (!defaults_.hasKey(globalPauseShortcutKey)) return;
        // The key is removed rather than set to an empty text, so that hasKey can tell whether
        // there is anything left to clear.
        defaults_.remove(globalPauseShortcutKey);
    } else {
        // Only the first chord of a sequence makes a global shortcut.
        const QString text = QKeySequence(keys[0]).toString(QKeySequence::PortableText);
        if (text == storedShortcut(defaults_)) return;
        defaults_.set(globalPauseShortcutKey, Value(shortcutValue(text)));
    }
    // Reached only when the stored shortcut has changed, and after it was stored, since the update
    // works from the stored value.
    if (environment_.updateGlobalHotkey) environment_.updateGlobalHotkey();
}

void GeneralPrefPane::updateDarkModeButton() {
    // Under dark desktop colours Pelorin is dark whatever is stored.
    if (environment_.systemDark && environment_.systemDark()) {
        // For display only: the stored choice is untouched and comes back through the other branch
        // when the desktop turns light.
        useDarkModeCheckbox_->setChecked(true);
        useDarkModeCheckbox_->setEnabled(false);
    } else {
        useDarkModeCheckbox_->setEnabled(true);
        useDarkModeCheckbox_->setChecked(defaults_.boolForKey(DefaultsKeys::useDarkMode));
    }
}

}  // namespace pelorin
