#pragma once
// A two-way binding between a control and a value (a model attribute, a
// user default), optionally through a named value transformer:
//   check box (any checkable button)  <->  Boolean
//   pop-up (QComboBox)                <->  integer tag, the items' data
//   text field (QLineEdit)            <->  text, stored when editing ends
//                                          (Return, leaving the field, or
//                                          commitAllEditing)
//   slider (QAbstractSlider)          <->  number (whole)
//   stepper (QDoubleSpinBox)          <->  number
// A change of the value moves the control; an edit of the control stores the
// value (through the transformer's reverse). A change that arrives while the
// user has typed into a bound text field leaves the typing alone; the field
// shows the stored value once its edit is stored or dropped.
//
// The binding belongs to the control and ends with it; deleting the binding
// ends it too. Either way nothing moves in either direction afterwards.
// Main thread only.
#include <QObject>
#include <memory>
#include <string>

#include "platform/Value.h"

class QWidget;

namespace pelorin {

class BindingSource;
class ValueTransformer;

class Binding : public QObject {
    Q_OBJECT
public:
    // Null (and nothing bound) when the control is of a kind without a
    // binding, or the transformer's name is unknown.
    static Binding* bind(QWidget* control, std::unique_ptr<BindingSource> source,
                         const std::string& transformerName = {});
    ~Binding() override;

    // Moves the control to the value now.
    void refresh();
    // Stores the text field's edit now, when it has one; true when it did.
    bool commitEditing();

    // Whether a bound text field holds an edit not stored yet.
    static bool isEditingText();
    // Ends text editing in the whole application: every bound text field's
    // edit is stored. Used before saving, quitting, or acting on a project.
    static void commitAllEditing();

private:
    enum class Kind { check, popUp, text, slider, number };
    Binding(QWidget* control, Kind kind, std::unique_ptr<BindingSource> source,
            std::shared_ptr<const ValueTransformer> transformer);
    void sourceChanged();
    void store(Value value);

    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pelorin
