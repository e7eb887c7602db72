#pragma once
// What the documentation popover shows: a 30-point strip with the title and
// a close button over one of three views: the loading view (a spinner over
// a placeholder text), the documentation (DocumentationBrowser), or the
// error view with a retry button.
//
// Object names: "titleTextField", "closeButton", "loadingView", "spinner",
// "loadingPlaceholderTextField", "documentationView", "errorView",
// "retryButton".
#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QUrl;

namespace pelorin {

class DocumentationBrowser;
class Spinner;

class DocsPopoverContent : public QWidget {
public:
    enum class State { loading, content, failed };

    explicit DocsPopoverContent(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setPlaceholder(const QString& placeholder);
    QString placeholder() const;

    // The loading view with the spinner turning.
    void showLoading();
    // The documentation: `html`, sanitised; the spinner stops.
    void showDocumentation(const QString& html, const QUrl& baseURL);
    // The error view; the spinner stops.
    void showFailure();
    // Stops the spinner and leaves the view as it is.
    void stopLoading();

    State state() const;
    bool isSpinnerAnimating() const;
    DocumentationBrowser* documentationView() const { return browser_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QAbstractButton* retryButton() const { return retryButton_; }

    static constexpr int kTitleStripHeight = 30;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    QLabel* title_;
    QAbstractButton* closeButton_;
    QStackedWidget* stack_;
    QWidget* loadingView_;
    Spinner* spinner_;
    QLabel* placeholder_;
    DocumentationBrowser* browser_;
    QWidget* errorView_;
    QLabel* errorText_;
    QAbstractButton* retryButton_;
};

}  // namespace pelorin
