#pragma once
// The controls of an option pane, made from its descriptors and kept in step
// with the model objects the pane edits.
//
//   OptionControls controls(descriptors, [this] { return selectedFiles(); });
//   layout->addWidget(controls.makeForm(parent));   // once
//   controls.show();                                 // at every presentation
//
// show() reads the targets afresh and sets every control: the common value,
// or the mixed state when the objects disagree (a pop-up with no item
// selected, a check box that allows the mixed state and shows it, a text
// field or number that reads empty with "Multiple Values" as its
// placeholder). A user's change reads the targets afresh and writes exactly
// what the control then shows to every one of them (writeOptionValue); a
// check box stops allowing the mixed state once clicked. Nothing is saved or
// refreshed after a write: the model controller's observation of the main
// context takes it from there. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/OptionDescriptor.h"

class QWidget;

namespace pelorin {

class OptionControls {
public:
    using Targets = std::function<std::vector<ManagedObject*>()>;
    // Called after a user's change was written, with its descriptor and the
    // number of objects written.
    using Written = std::function<void(const OptionDescriptor&, std::size_t)>;

    OptionControls(std::vector<OptionDescriptor> descriptors, Targets targets);
    ~OptionControls();
    OptionControls(const OptionControls&) = delete;
    OptionControls& operator=(const OptionControls&) = delete;

    // A widget holding every control in descriptor order, labelled (the
    // label named by the descriptor's titleOutlet), each named after its
    // outlet. Made once; later calls answer the same widget.
    QWidget* makeForm(QWidget* parent = nullptr);

    // Reads the targets and sets every control.
    void show();

    // Replaces the items of the pop-up of `outlet` (for menus that follow
    // the model, such as a project's own presets) and refills its control;
    // call show() afterwards. Nothing happens for an unknown outlet.
    void setItems(std::string_view outlet, std::vector<OptionItem> items);

    // The control of an outlet; null when there is none.
    QWidget* control(std::string_view outlet) const;
    void setWritten(Written written);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace pelorin
