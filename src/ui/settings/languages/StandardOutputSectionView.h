#pragma once
// The Output section every language page ends with: what happens to the
// language's files on change or build (process, ignore, copy), where the
// output goes (beside the source, a path relative to the source's folder or
// to the project's root or build folder, or the source's folder with one
// path component replaced), and the output file name pattern. The Languages
// category controller titles, binds and drives it for the page on show.
#include "ui/settings/PSSectionView.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelorin {

class LinkButton;

class StandardOutputSectionView : public PSSectionView {
    Q_OBJECT
public:
    explicit StandardOutputSectionView(QWidget* parent = nullptr);

    QComboBox* outputActionPopUpButton() const { return outputAction_; }
    QRadioButton* outputPathRadioButton1() const { return radio1_; }
    QRadioButton* outputPathRadioButton2() const { return radio2_; }
    QRadioButton* outputPathRadioButton3() const { return radio3_; }
    QComboBox* relativeToPopUpButton() const { return relativeTo_; }
    QLineEdit* relativeToPathTextField() const { return relativePath_; }
    QLineEdit* replacePathComponentTextField1() const { return replace1_; }
    QLineEdit* replacePathComponentTextField2() const { return replace2_; }
    QLineEdit* outputPathFilenamePatternTextField() const { return pattern_; }
    LinkButton* buildFolderOptionsLink() const { return buildFolderLink_; }
    QPushButton* applyButton() const { return apply_; }

    // Sets the three radio buttons (exclusively on or all as given).
    void setRadioStates(bool first, bool second, bool third);

private:
    QComboBox* outputAction_;
    QRadioButton* radio1_;
    QRadioButton* radio2_;
    QRadioButton* radio3_;
    QComboBox* relativeTo_;
    QLineEdit* relativePath_;
    QLineEdit* replace1_;
    QLineEdit* replace2_;
    QLineEdit* pattern_;
    LinkButton* buildFolderLink_;
    QPushButton* apply_;
};

}  // namespace pelorin
