/*
 * Builds a widget for each option descriptor, fills it from the model objects that the targets
 * callback returns, and writes a user's change back to them. Descriptors, controls and value
 * labels are parallel vectors joined by index, and the signal handlers capture that index.
 * makeForm creates and connects the widgets; until it has run, show has no control to set. show
 * raises a flag while it moves the controls, so that the signals this sets off are not taken for
 * the user's. User signals lead to write, which stores the value, updates the number label and the
 * enabled states, and then reports the change.
 */
#include "ui/kit/OptionControls.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>

#include "ui/kit/WrappingCheckBox.h"

namespace pelorin {

namespace {

const char* const kMixedText = "Multiple Values";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A pop-up that grows with its pane but never forces it wider than its
// widest item needs (up to a few dozen characters, for a long name of the
// user's own): the form puts it below its label, across the row's whole
// width, when it cannot show that item beside the label.
class OptionPopUp : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Measures the items as they are now, so the answer changes whenever the items do; fillPopUp
    // calls updateGeometry to have the layout ask again.
    QSize minimumSizeHint() const override {
        QSize size = QComboBox::minimumSizeHint();
        const QFontMetrics metrics = fontMetrics();
        int widest = 0;
        for (int i = 0; i < count(); ++i) {
            int width = metrics.horizontalAdvance(itemText(i));
            // An icon takes its own width plus a gap of 4 pixels before the text.
            if (!itemIcon(i).isNull()) width += iconSize().width() + 4;
            widest = std::max(widest, width);
        }
        // With an average character 7 pixels wide the cap is 224, so an item of 300 pixels counts
        // as 224 and one of 150 keeps its width.
        widest = std::min(widest, metrics.averageCharWidth() * 32);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style adds its frame and arrow around the text width; the bare text width would
        // leave the widest item clipped.
        const QSize whole =
            style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, size.height()), this);
        size.setWidth(std::max(size.width(), whole.width()));
        return size;
    }
};

}  // namespace

// The state behind OptionControls. The signal handlers capture a plain pointer to it, so it has to
// live for as long as the widgets can send signals.
struct OptionControls::Impl {
    std::vector<OptionDescriptor> descriptors;
    Targets targets;
    Written written;
    // An entry is null before makeForm and again once Qt has deleted the widget, so users of it
    // test for null first.
    std::vector<QPointer<QWidget>> controls;  // by descriptor index
    std::vector<QPointer<QLabel>> valueLabels;  // by descriptor index, when the descriptor names one
    QPointer<QWidget> form;
    // Without this flag, showing a slider at the first object's 80 would send valueChanged and
    // write 80 to every other object.
    bool showing = false;  // set while show() moves the controls

    // An empty callback counts as no selection.
    std::vector<ManagedObject*> currentTargets() const { return targets ? targets() : std::vector<ManagedObject*>{}; }

    // Takes the value as the control shows it. The targets are read once, so the write and the
    // enabling afterwards work on the same objects.
    void write(std::size_t index, const Value& shown) {
        if (showing) return;
        const std::vector<ManagedObject*> objects = currentTargets();
        const std::size_t count = writeOptionValue(descriptors[index], objects, shown);
        // The number label follows integers only; text that happens to look like a number leaves
        // it alone.
        if (auto i = shown.toInteger(); i && !shown.isString()) setValueLabel(index, QString::number(*i));
        // Another option may be enabled by the value just written, so all the conditions are
        // checked again after the write.
        updateEnabling(std::vector<const ManagedObject*>(objects.begin(), objects.end()));
        // Called last, so the callback finds the label and the enabled states already up to date.
        if (written) written(descriptors[index], count);
    }

    // An empty number stands for the mixed state. With a suffix of "%", 60 reads as "60%"; options
    // without a value label are passed over.
    void setValueLabel(std::size_t index, const QString& number) {
        QLabel* label = valueLabels[index];
        if (!label) return;
        label->setText(number.isEmpty() ? QStringLiteral("[Multiple Values]")
                                        : number + qs(descriptors[index].valueLabelSuffix));
    }

    void updateEnabling(const std::vector<const ManagedObject*>& objects) {
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            // An option without an enabling condition keeps whatever state its widget has.
            if (!descriptors[i].enabling || !controls[i]) continue;
            const bool enabled = optionEnabled(descriptors[i], objects);
            controls[i]->setEnabled(enabled);
            if (valueLabels[i]) valueLabels[i]->setEnabled(enabled);
        }
    }

    void fillPopUp(QComboBox* combo, const OptionDescriptor& option) {
        combo->clear();
        for (const OptionItem& item : option.items) {
            // No separator goes above the first item. A separator takes up a row of its own, so
            // row numbers can run ahead of item numbers and rows have to be found by their data.
            if (item.separatorBefore && combo->count() > 0) combo->insertSeparator(combo->count());
            // The type of the data matters: a string marks an identifier and a qlonglong a tag.
            // The activated handler and showOne both tell the two apart by it, and findData must
            // be given the same type.
            combo->addItem(qs(item.title), item.identifier ? QVariant(qs(*item.identifier))
                                                           : QVariant::fromValue<qlonglong>(item.tag));
            if (!item.toolTip.empty()) combo->setItemData(combo->count() - 1, qs(item.toolTip), Qt::ToolTipRole);
        }
        // Its widest item, and so whether it fits beside its label, changed.
        combo->updateGeometry();
    }

    // Names one control, sets its range or items and wires its signals. Call it once for each
    // widget, since a second call would connect the handlers twice and write each change twice. A
    // widget of another class than its kind expects gets no handlers.
    void connect(std::size_t index, QWidget* w) {
        const OptionDescriptor& option = descriptors[index];
        w->setObjectName(qs(option.outlet));
        if (!option.toolTip.empty()) w->setToolTip(qs(option.toolTip));
        switch (option.kind) {
        case OptionControlKind::checkBox:
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                // clicked comes from a click and not from setCheckState, so setting the state
                // inside the handler does not call it again. A click on a partly checked box moves
                // it to checked, which is why a mixed box turns on.
                QObject::connect(box, &QCheckBox::clicked, box, [this, index, box] {
                    // Once clicked, the box is on or off for every object.
                    const bool on = box->checkState() != Qt::Unchecked;
                    box->setTristate(false);
                    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                    write(index, Value(on));
                });
            }
            break;
        case OptionControlKind::popUp:
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                fillPopUp(combo, option);
                // activated reports a choice made by the user; refilling the list or setting the
                // index from show() does not send it.
                QObject::connect(combo, &QComboBox::activated, combo, [this, index, combo](int row) {
                    const QVariant tag = combo->itemData(row);
                    // A row without data, such as a separator, stands for no value and writes
                    // nothing.
                    if (!tag.isValid()) return;
                    combo->setPlaceholderText(QString());
                    if (tag.typeId() == QMetaType::QString) {
                        write(index, Value(tag.toString().toStdString()));
                    } else {
                        write(index, Value(static_cast<std::int64_t>(tag.toLongLong())));
                    }
                });
            }
            break;
        case OptionControlKind::textField:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // editingFinished comes on Return and again when the focus leaves. The modified
                // flag lets only a real edit through, so tabbing through a mixed field does not
                // write its empty text to all the objects.
                QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, index, edit] {
                    if (!edit->isModified()) return;
                    edit->setModified(false);
                    // The field may still carry the mixed text from show(); after the edit all the
                    // objects hold one value, so the usual placeholder returns.
                    edit->setPlaceholderText(qs(descriptors[index].placeholder));
                    write(index, Value(edit->text().toStdString()));
                });
            }
            break;
        case OptionControlKind::slider:
            if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
                // Set before the signal is connected, so that a value moved into the new range is
                // not written as a change.
                slider->setRange(static_cast<int>(option.minimum), static_cast<int>(option.maximum));
                // Keys, the wheel and setValue change the value with the slider up, and those
                // changes are written at once.
                QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [this, index, slider](int value) {
                    // While dragged, the value is written once the slider is let go.
                    if (slider->isSliderDown()) return;
                    write(index, Value(static_cast<std::int64_t>(value)));
                });
                QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [this, index, slider] {
                    write(index, Value(static_cast<std::int64_t>(slider->value())));
                });
            }
            break;
        case OptionControlKind::spinBox:
            if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                spin->setRange(static_cast<int>(option.minimum), static_cast<int>(option.maximum));
                // valueChanged is sent for changes from code as well, so here the showing flag
                // alone keeps show() from writing.
                QObject::connect(spin, &QSpinBox::valueChanged, spin, [this, index, spin](int value) {
                    // Once a number is chosen the minimum is a value like any other and must read
                    // as its number.
                    spin->setSpecialValueText(QString());
                    write(index, Value(static_cast<std::int64_t>(value)));
                });
            }
            break;
        }
    }

    // Sets one control from the objects. An empty agreed value means the mixed state, or that
    // there is nothing to show.
    void showOne(std::size_t index, const std::vector<const ManagedObject*>& objects) {
        QWidget* w = controls[index];
        if (!w) return;
        const OptionDescriptor& option = descriptors[index];
        const std::optional<Value> agreed = agreedOptionValue(option, objects);
        switch (option.kind) {
        case OptionControlKind::checkBox:
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                if (!agreed) {
                    box->setTristate(true);
                    box->setCheckState(Qt::PartiallyChecked);
                } else {
                    box->setTristate(false);
                    // An agreed value that cannot be read as true or false shows as unchecked.
                    box->setCheckState(agreed->toBool().value_or(false) ? Qt::Checked : Qt::Unchecked);
                }
            }
            break;
        case OptionControlKind::popUp:
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                int row = -1;
                if (agreed) {
                    // Text is looked up as an identifier and a number as a tag, matching the data
                    // types that fillPopUp stored.
                    if (auto text = agreed->toString()) {
                        row = combo->findData(QVariant(qs(*text)));
                    } else if (auto tag = agreed->toInteger()) {
                        row = combo->findData(QVariant::fromValue<qlonglong>(*tag));
                    }
                }
                // A common value no item stands for shows as no item, like a mixed one.
                combo->setPlaceholderText(agreed ? QString() : QString::fromUtf8(kMixedText));
                // findData answers -1 when no item matches, which leaves the pop-up with nothing
                // selected and its placeholder in view.
                combo->setCurrentIndex(row);
            }
            break;
        case OptionControlKind::textField:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                QString text;
                if (agreed) {
                    // The isInteger test keeps a real number out of the integer branch, so that it
                    // reaches the last branch and keeps its fraction.
                    if (auto s = agreed->toString()) text = qs(*s);
                    else if (auto i = agreed->toInteger(); i && agreed->isInteger()) text = QString::number(*i);
                    else if (auto r = agreed->toReal()) text = QString::number(*r);
                }
                edit->setPlaceholderText(agreed ? qs(option.placeholder) : QString::fromUtf8(kMixedText));
                edit->setText(text);
                // Text set from the model is not an edit, so leaving the field now writes nothing.
                edit->setModified(false);
            }
            break;
        case OptionControlKind::slider:
            if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
                // A slider has no mixed look: it shows the first object's value.
                std::int64_t value = option.absentValue.value_or(option.minimum);
                // The fallback, absentValue or else the minimum, stays in use when there is no
                // object or the first one holds no readable number.
                if (!objects.empty() && objects.front()) {
                    // A copy of the descriptor with the loosest agreement is asked about the first
                    // object alone, so a disagreement among the others cannot hide its value.
                    OptionDescriptor one = option;
                    one.agreement = OptionAgreement::anyValue;
                    if (auto first = agreedOptionValue(one, {objects.front()})) {
                        value = first->toInteger().value_or(value);
                    }
                }
                slider->setValue(static_cast<int>(value));
                // Reads the number back from the slider, which keeps it in range: with a maximum
                // of 100, a stored 120 shows as 100 in both places.
                setValueLabel(index, agreed ? QString::number(slider->value()) : QString());
            }
            break;
        case OptionControlKind::spinBox:
            if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                if (agreed) {
                    // A spin box shows its special text in place of the minimum, so an agreed
                    // value equal to the minimum would read as mixed if the text stayed.
                    spin->setSpecialValueText(QString());
                    spin->setValue(static_cast<int>(agreed->toInteger().value_or(option.minimum)));
                } else {
                    // The minimum reads as the mixed text.
                    spin->setSpecialValueText(QString::fromUtf8(kMixedText));
                    // The special text appears at the minimum only, so the box has to be moved
                    // there for it to show.
                    spin->setValue(spin->minimum());
                }
            }
            break;
        }
    }
};

// Both widget lists get their full length here, filled with nulls, so that show() and control()
// may index them before the form exists.
OptionControls::OptionControls(std::vector<OptionDescriptor> descriptors, Targets targets) : d_(std::make_unique<Impl>()) {
    d_->descriptors = std::move(descriptors);
    d_->targets = std::move(targets);
    d_->controls.resize(d_->descriptors.size());
    d_->valueLabels.resize(d_->descriptors.size());
}

// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it.
OptionControls::~OptionControls() = default;

QWidget* OptionControls::makeForm(QWidget* parent) {
    // A later call ignores its parent argument. If Qt has deleted the form in the meantime, the
    // pointer is null and a new one is built.
    if (d_->form) return d_->form;
    // Without a parent the caller owns the form and has to delete it.
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("optionControlsForm"));
    auto* layout = new QFormLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // In a narrow pane a label goes above its control rather than clip it.
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    for (std::size_t i = 0; i < d_->descriptors.size(); ++i) {
        const OptionDescriptor& option = d_->descriptors[i];
        QWidget* w = nullptr;
        switch (option.kind) {
        case OptionControlKind::checkBox: w = new WrappingCheckBox(qs(option.title), form); break;
        case OptionControlKind::popUp: {
            auto* combo = new OptionPopUp(form);
            // The preferred width comes from ten characters rather than from the longest item;
            // OptionPopUp's minimum then makes room for the items.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(10);
            w = combo;
            break;
        }
        case OptionControlKind::textField: {
            auto* edit = new QLineEdit(form);
            edit->setPlaceholderText(qs(option.placeholder));
            w = edit;
            break;
        }
        case OptionControlKind::slider: w = new QSlider(Qt::Horizontal, form); break;
        case OptionControlKind::spinBox: w = new QSpinBox(form); break;
        }
        d_->controls[i] = w;
        d_->connect(i, w);
        // The widget that goes into the row: the control itself, or a holder when a value label
        // stands beside it.
        QWidget* field = w;
        if (!option.valueLabelOutlet.empty()) {
            // The control with its value as text to its right.
            field = new QWidget(form);
            auto* row = new QHBoxLayout(field);
            row->setContentsMargins(0, 0, 0, 0);
            w->setParent(field);
            row->addWidget(w, 1);
            auto* label = new QLabel(field);
            label->setObjectName(qs(option.valueLabelOutlet));
            // Room for the longest usual text keeps the slider from changing width as the number
            // goes from 9% to 100%.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("100%  ")));
            row->addWidget(label);
            d_->valueLabels[i] = label;
        }
        if (option.kind == OptionControlKind::checkBox) {
            // The box carries its title itself, so it gets no separate label.
            layout->addRow(w);  // across the whole width
        } else {
            auto* label = new QLabel(qs(option.title), form);
            // Without a titleOutlet the name is derived: "qualitySlider" gives
            // "qualitySliderTitle".
            label->setObjectName(qs(option.titleOutlet.empty() ? option.outlet + "Title" : option.titleOutlet));
            // The buddy is the control and not its holder, so that a shortcut in the label moves
            // the focus to the control.
            label->setBuddy(w);
            layout->addRow(label, field);
        }
    }
    d_->form = form;
    return form;
}

void OptionControls::show() {
    // Read once for the whole pass, so that all controls show the same selection.
    const std::vector<ManagedObject*> targets = d_->currentTargets();
    const std::vector<const ManagedObject*> objects(targets.begin(), targets.end());
    d_->showing = true;
    for (std::size_t i = 0; i < d_->descriptors.size(); ++i) d_->showOne(i, objects);
    // Runs after the loop and still under the flag; it depends on the objects, not on what the
    // controls show.
    d_->updateEnabling(objects);
    d_->showing = false;
}

void OptionControls::setItems(std::string_view outlet, std::vector<OptionItem> items) {
    for (std::size_t i = 0; i < d_->descriptors.size(); ++i) {
        if (d_->descriptors[i].outlet != outlet) continue;
        // The descriptor keeps the items even when there is no control yet, and makeForm fills the
        // pop-up from them later.
        d_->descriptors[i].items = std::move(items);
        if (auto* combo = qobject_cast<QComboBox*>(d_->controls[i])) {
            // Clearing and refilling move the current row, and listeners should not take that for
            // a choice. The old selection is lost, which is why show() has to follow.
            const QSignalBlocker quiet(combo);
            d_->fillPopUp(combo, d_->descriptors[i]);
        }
        return;
    }
}

// Also null for a known outlet while the form has not been built or after its widget was deleted.
QWidget* OptionControls::control(std::string_view outlet) const {
    for (std::size_t i = 0; i < d_->descriptors.size(); ++i) {
        if (d_->descriptors[i].outlet == outlet) return d_->controls[i];
    }
    return nullptr;
}

// Replaces the earlier callback; an empty one turns the reports off.
void OptionControls::setWritten(Written written) { d_->written = std::move(written); }

}  // namespace pelorin
