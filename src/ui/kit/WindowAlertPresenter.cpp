#include "ui/kit/WindowAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "ui/kit/ApplicationIcon.h"

namespace pelorin {

namespace {

constexpr int kIconSize = 64;

}  // namespace

void WindowAlertPresenter::fill(QMessageBox& box, const AlertRequest& request) {
    box.setObjectName("alert");
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(request.messageText));
    box.setInformativeText(QString::fromStdString(request.informativeText));
    // Both texts are shown as they are, never read as markup: they often
    // carry names from outside. The box sets the format of its main text
    // only; the label of the informative text is its own.
    box.setTextFormat(Qt::PlainText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
    const QPixmap icon = ApplicationIcon::pixmap(kIconSize);
    if (!icon.isNull()) box.setIconPixmap(icon);

    // One role for every button keeps them in the order asked.
    const auto titles = request.buttonTitles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QPushButton* button = box.addButton(QString::fromStdString(titles[i]), QMessageBox::AcceptRole);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setProperty("alertAnswer", kAlertFirstButtonReturn + static_cast<int>(i));
        if (i == 0) box.setDefaultButton(button);
        // Escape takes the button that cancels, when there is one.
        if (titles[i] == "Cancel") box.setEscapeButton(button);
    }

    QCheckBox* suppression = nullptr;
    if (request.showsSuppressionButton) {
        suppression = new QCheckBox(QString::fromStdString(request.suppressionButtonTitle));
        suppression->setObjectName("alertSuppressionButton");
        box.setCheckBox(suppression);
    }
    if (!request.checkBoxTitle.empty()) {
        auto* own = new QCheckBox(QString::fromStdString(request.checkBoxTitle));
        own->setObjectName("alertCheckBox");
        own->setChecked(request.checkBoxInitiallyOn);
        if (!suppression) {
            box.setCheckBox(own);
        } else {
            // The box holds one check box of its own; the asker's goes on the
            // row above the buttons.
            auto* grid = qobject_cast<QGridLayout*>(box.layout());
            auto* buttons = box.findChild<QDialogButtonBox*>();
            const int index = grid && buttons ? grid->indexOf(buttons) : -1;
            if (index >= 0) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(index, &row, &column, &rows, &columns);
                grid->removeWidget(buttons);
                grid->addWidget(own, row, column, 1, columns);
                grid->addWidget(buttons, row + 1, column, rows, columns);
            } else {
                own->setParent(&box);
            }
        }
    }
}

AlertAnswer WindowAlertPresenter::answer(const QMessageBox& box) {
    AlertAnswer answer;
    // Closed without a button (the window's close control): the default.
    if (const QAbstractButton* clicked = box.clickedButton()) {
        const QVariant value = clicked->property("alertAnswer");
        if (value.isValid()) answer.button = value.toInt();
    }
    if (const auto* suppression = box.findChild<QCheckBox*>("alertSuppressionButton")) {
        answer.suppressionChecked = suppression->isChecked();
    }
    if (const auto* own = box.findChild<QCheckBox*>("alertCheckBox")) answer.checkBoxOn = own->isChecked();
    return answer;
}

AlertAnswer WindowAlertPresenter::present(const AlertRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    fill(box, request);
    if (request.activateApplication) {
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    box.exec();
    return answer(box);
}

}  // namespace pelorin
