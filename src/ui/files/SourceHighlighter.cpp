#include "ui/files/SourceHighlighter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "pipeline/BundledTools.h"
#include "ui/files/SourcePreviewTheme.h"

namespace pelorin {

struct SourceHighlighter::Private {
    QString nodePath;
    QString scriptPath;
    int timeLimit = defaultTimeLimitMilliseconds;
    bool dark = true;
    bool loadFailed = false;

    struct Request {
        qint64 id = 0;
        QString text;
        std::string language;
        Completion done;
        // Given plain text while the helper was starting: coloured when the
        // helper answers after all, and never given plain text again.
        bool answeredPlain = false;
    };
    std::deque<Request> queue;  // the front one is with the helper when sent
    bool frontSent = false;
    qint64 nextID = 1;
    QProcess* process = nullptr;
    bool ready = false;
    QElapsedTimer starting;  // since the helper was started
    QByteArray buffer;
    QTimer timer;
};

namespace {
// How long a helper may take to say it is ready before it counts as stuck.
// Requests that come meanwhile get plain text within the time limit, and
// the helper is left to start (node is slow to start on a loaded machine).
constexpr qint64 startLimitMilliseconds = 60000;
}  // namespace

SourceHighlighter& SourceHighlighter::shared() {
    static auto* highlighter = new SourceHighlighter(
        QString::fromStdString(BundledTools::nodeExecutablePath()),
        QString::fromStdString(BundledTools::resourcePath("engines/templates/sourceHighlighter.js")),
        QCoreApplication::instance());
    return *highlighter;
}

SourceHighlighter::SourceHighlighter(QString nodePath, QString scriptPath, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>()) {
    d_->nodePath = std::move(nodePath);
    d_->scriptPath = std::move(scriptPath);
    d_->timer.setSingleShot(true);
    connect(&d_->timer, &QTimer::timeout, this, [this] {
        if (d_->process && !d_->ready && d_->starting.elapsed() < startLimitMilliseconds) {
            // Still starting: what waits gets plain text now, and its
            // colours once the helper is up.
            answerPlainMeanwhile();
            // Looked at again, so that a helper that never comes up is
            // stopped once it has had its time.
            if (!d_->queue.empty()) d_->timer.start(d_->timeLimit);
            return;
        }
        // The helper is stuck on the front request (or on starting): stop
        // it; the request gets plain text and the next one starts a fresh
        // helper.
        if (d_->process) {
            d_->process->disconnect(this);
            d_->process->kill();
            d_->process->waitForFinished(1000);
            d_->process->deleteLater();
            d_->process = nullptr;
        }
        d_->ready = false;
        d_->buffer.clear();
        if (!d_->queue.empty()) {
            Private::Request request = std::move(d_->queue.front());
            d_->queue.pop_front();
            d_->frontSent = false;
            if (!request.answeredPlain) request.done(plainRuns(request.text, d_->dark));
        }
        QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    });
}

SourceHighlighter::~SourceHighlighter() {
    if (d_->process) {
        d_->process->disconnect(this);
        d_->process->kill();
        d_->process->waitForFinished(1000);
        delete d_->process;
    }
}

void SourceHighlighter::setTimeLimitMilliseconds(int milliseconds) { d_->timeLimit = milliseconds; }

void SourceHighlighter::highlight(const QString& text, const std::optional<std::string>& language, Completion done) {
    const bool plain = !language || d_->loadFailed ||
                       static_cast<std::size_t>(text.toUtf8().size()) > maximumHighlightableBytes;
    if (plain) {
        const bool dark = d_->dark;
        QMetaObject::invokeMethod(
            this, [text, dark, done = std::move(done)] { done(plainRuns(text, dark)); }, Qt::QueuedConnection);
        return;
    }
    d_->queue.push_back(Private::Request{d_->nextID++, text, *language, std::move(done)});
    pump();
}

void SourceHighlighter::pump() {
    if (d_->queue.empty() || d_->frontSent) {
        return;
    }
    if (d_->loadFailed) {
        failAll();
        return;
    }
    if (!d_->process) {
        startHelper();
        if (!d_->process) {
            return;
        }
    }
    if (!d_->ready) {
        // Sent once the helper says it is ready; answered plain if that
        // takes longer than the time limit.
        if (!d_->timer.isActive()) d_->timer.start(d_->timeLimit);
        return;
    }
    const Private::Request& request = d_->queue.front();
    QJsonObject message{{QStringLiteral("id"), request.id},
                        {QStringLiteral("code"), request.text},
                        {QStringLiteral("language"), QString::fromStdString(request.language)}};
    d_->process->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    d_->frontSent = true;
    d_->timer.start(d_->timeLimit);
}

void SourceHighlighter::startHelper() {
    auto* process = new QProcess(this);
    process->setProgram(d_->nodePath);
    process->setArguments({d_->scriptPath, QString::fromStdString(BundledTools::nodeModulesFolderPath())});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { readAnswers(); });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            loadFailedForGood();
        }
    });
    connect(process, &QProcess::finished, this, [this] {
        if (!d_->ready) {
            loadFailedForGood();
            return;
        }
        // The helper ended between requests or while working: the request
        // it had gets plain text, the rest go to a new helper.
        helperEnded();
    });
    d_->process = process;
    d_->ready = false;
    d_->buffer.clear();
    // What waits for the helper to start and load highlight.js gets plain
    // text after the time limit.
    d_->starting.start();
    d_->timer.start(d_->timeLimit);
    process->start();
}

void SourceHighlighter::loadFailedForGood() {
    if (!d_->loadFailed) {
        qWarning("SourceHighlighter could not load highlight.js, so previews will be plain text.");
    }
    d_->loadFailed = true;
    d_->timer.stop();
    if (d_->process) {
        d_->process->disconnect(this);
        d_->process->deleteLater();
        d_->process = nullptr;
    }
    QMetaObject::invokeMethod(this, [this] { failAll(); }, Qt::QueuedConnection);
}

void SourceHighlighter::helperEnded() {
    d_->timer.stop();
    if (d_->process) {
        d_->process->disconnect(this);
        d_->process->deleteLater();
        d_->process = nullptr;
    }
    d_->ready = false;
    d_->buffer.clear();
    if (d_->frontSent && !d_->queue.empty()) {
        Private::Request request = std::move(d_->queue.front());
        d_->queue.pop_front();
        d_->frontSent = false;
        if (!request.answeredPlain) request.done(plainRuns(request.text, d_->dark));
    }
    QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
}

void SourceHighlighter::failAll() {
    std::deque<Private::Request> requests;
    requests.swap(d_->queue);
    d_->frontSent = false;
    for (Private::Request& request : requests) {
        if (!request.answeredPlain) request.done(plainRuns(request.text, d_->dark));
    }
}

void SourceHighlighter::answerPlainMeanwhile() {
    // A callback may ask again: what it queues is answered by the next
    // round, not this one.
    std::vector<std::pair<qint64, Completion>> answers;
    for (Private::Request& request : d_->queue) {
        if (request.answeredPlain) continue;
        request.answeredPlain = true;
        answers.emplace_back(request.id, request.done);
    }
    for (auto& [id, done] : answers) {
        const auto it = std::find_if(d_->queue.begin(), d_->queue.end(),
                                     [id = id](const Private::Request& request) { return request.id == id; });
        if (it != d_->queue.end()) done(plainRuns(it->text, d_->dark));
    }
}

void SourceHighlighter::readAnswers() {
    if (!d_->process) {
        return;
    }
    d_->buffer += d_->process->readAllStandardOutput();
    qsizetype newline = 0;
    while ((newline = d_->buffer.indexOf('\n')) >= 0) {
        const QByteArray line = d_->buffer.left(newline);
        d_->buffer.remove(0, newline + 1);
        const QJsonObject answer = QJsonDocument::fromJson(line).object();
        if (!d_->ready) {
            if (answer.value(QStringLiteral("ready")).toBool()) {
                d_->ready = true;
                d_->timer.stop();
                pump();
                continue;
            }
            loadFailedForGood();
            return;
        }
        if (!d_->frontSent || d_->queue.empty() ||
            answer.value(QStringLiteral("id")).toInteger() != d_->queue.front().id) {
            continue;  // an answer nobody waits for any more
        }
        d_->timer.stop();
        Private::Request request = std::move(d_->queue.front());
        d_->queue.pop_front();
        d_->frontSent = false;
        const QJsonValue html = answer.value(QStringLiteral("html"));
        if (html.isString())
            request.done(runsFromHighlightedHTML(html.toString(), d_->dark));
        else if (!request.answeredPlain)
            request.done(plainRuns(request.text, d_->dark));
        if (!d_->process) {
            return;  // the callback tore the helper down
        }
    }
    QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
}

std::vector<SourceRun> SourceHighlighter::plainRuns(const QString& text, bool dark) {
    if (text.isEmpty()) {
        return {};
    }
    return {SourceRun{text, SourcePreviewTheme::plainTextColor(dark)}};
}

std::vector<SourceRun> SourceHighlighter::runsFromHighlightedHTML(const QString& html, bool dark) {
    std::vector<SourceRun> runs;
    QStringList stack;
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty()) {
            return;
        }
        runs.push_back(SourceRun{pending, SourcePreviewTheme::colorForScopeStack(stack, dark)});
        pending.clear();
    };
    static const std::pair<QLatin1StringView, QChar> entities[] = {
        {QLatin1StringView("&amp;"), QLatin1Char('&')},  {QLatin1StringView("&lt;"), QLatin1Char('<')},
        {QLatin1StringView("&gt;"), QLatin1Char('>')},   {QLatin1StringView("&quot;"), QLatin1Char('"')},
        {QLatin1StringView("&#x27;"), QLatin1Char('\'')},
    };
    static const QLatin1StringView classMarker("class=\"");
    qsizetype i = 0;
    const qsizetype length = html.size();
    while (i < length) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            flush();
            const qsizetype close = html.indexOf(QLatin1Char('>'), i);
            if (close < 0) {
                break;
            }
            const QStringView tag = QStringView(html).mid(i + 1, close - i - 1);
            if (tag.startsWith(QLatin1Char('/'))) {
                if (!stack.isEmpty()) {
                    stack.removeLast();
                }
            } else {
                const qsizetype marker = tag.indexOf(classMarker);
                if (marker < 0) {
                    stack.append(QString());
                } else {
                    const QStringView rest = tag.mid(marker + classMarker.size());
                    const qsizetype quote = rest.indexOf(QLatin1Char('"'));
                    stack.append((quote < 0 ? rest : rest.left(quote)).toString());
                }
            }
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('&')) {
            bool matched = false;
            for (const auto& [entity, character] : entities) {
                if (QStringView(html).mid(i).startsWith(entity)) {
                    pending.append(character);
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                pending.append(c);
                ++i;
            }
            continue;
        }
        // Characters between two tags or entities go in as one piece.
        qsizetype next = i + 1;
        while (next < length && html.at(next) != QLatin1Char('<') && html.at(next) != QLatin1Char('&')) {
            ++next;
        }
        pending.append(QStringView(html).mid(i, next - i));
        i = next;
    }
    flush();
    return runs;
}

}  // namespace pelorin
