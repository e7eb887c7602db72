#pragma once
// Colours source text by syntax for the source preview. The colouring runs
// in a long-lived node helper (engines/templates/sourceHighlighter.js, with
// highlight.js from the engines' packages) that answers one request at a
// time over its standard input and output, so the main loop never waits for
// it: highlight() answers later, on the main thread, through its callback.
//
// Plain text (every run in the plain colour) comes back, and nothing is
// reported, when there is no language, the text is longer than
// maximumHighlightableBytes in UTF-8, the helper cannot start, the language
// is unknown, or the helper takes longer than the time limit (it is then
// stopped and started afresh for the next request). When the helper could
// not load at all, every later request is plain until the application
// restarts. A helper still starting when the time limit passes (node is
// slow to start on a loaded machine) is not taken for stuck: what waits for
// it gets plain text then, and its colours later, once the helper is up.
#include <QColor>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct SourceRun {
    QString text;
    QColor color;
    friend bool operator==(const SourceRun&, const SourceRun&) = default;
};

class SourceHighlighter : public QObject {
    Q_OBJECT
  public:
    static constexpr std::size_t maximumHighlightableBytes = 400000;
    static constexpr int defaultTimeLimitMilliseconds = 5000;

    using Completion = std::function<void(std::vector<SourceRun>)>;

    // The application's highlighter, made on first use on the main thread.
    static SourceHighlighter& shared();

    // A highlighter running the given node and helper script (tests use
    // their own script).
    SourceHighlighter(QString nodePath, QString scriptPath, QObject* parent = nullptr);
    ~SourceHighlighter() override;

    void setTimeLimitMilliseconds(int milliseconds);

    // Colours the text with the language and calls done with the runs on a
    // later turn of the main loop. Requests are answered in order. Answered
    // plain while the helper was starting, a request is answered a second
    // time with its colours once the helper has them.
    void highlight(const QString& text, const std::optional<std::string>& language, Completion done);

    // The runs of highlighter HTML: every opening tag pushes its class
    // attribute (empty without one), every closing tag pops, the five
    // entities the highlighter writes are decoded and others kept; a "<"
    // without its ">" ends the text.
    static std::vector<SourceRun> runsFromHighlightedHTML(const QString& html, bool dark);
    static std::vector<SourceRun> plainRuns(const QString& text, bool dark);

  private:
    void pump();
    void startHelper();
    void readAnswers();
    void helperEnded();
    void loadFailedForGood();
    void failAll();
    void answerPlainMeanwhile();

    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace pelorin
