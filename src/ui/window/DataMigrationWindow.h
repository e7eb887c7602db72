#pragma once
// The small window shown while the object store is brought up to date: a
// message and a busy progress bar, application-modal, so that nothing else
// takes input meanwhile. begin() shows it and has it drawn at once (the
// migration then holds the main thread); end() closes it.
#include <QDialog>

class QProgressBar;

namespace pelorin {

class DataMigrationWindow : public QDialog {
    Q_OBJECT

public:
    explicit DataMigrationWindow(QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return progressBar_; }
    void begin();
    void end();

private:
    QProgressBar* progressBar_;
};

}  // namespace pelorin
