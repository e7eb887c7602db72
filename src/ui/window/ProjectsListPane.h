#pragma once
// The projects pane as the window starts with it: the projects by name,
// the current one selected; choosing one makes it current. Its rows come
// from the window's controller, which follows the model.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace pelorin {

class ProjectsListPane : public QWidget {
    Q_OBJECT

public:
    struct Row {
        std::string uuid;
        std::string name;
        std::string path;
    };

    explicit ProjectsListPane(QWidget* parent = nullptr);

    // Replaces the rows; `currentUuid` is selected when it is among them.
    void setRows(const std::vector<Row>& rows, const std::string& currentUuid);
    // The user chose a row: its project's uuid.
    void setSelectionHandler(std::function<void(const std::string& uuid)> handler) {
        selected_ = std::move(handler);
    }

private:
    QListWidget* list_;
    QLabel* empty_;
    std::function<void(const std::string&)> selected_;
    bool filling_ = false;
};

}  // namespace pelorin
