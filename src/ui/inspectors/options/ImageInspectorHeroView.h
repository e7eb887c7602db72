#pragma once
// The preview at the top of the image panes: one image file scaled down to
// fit (never enlarged) over a transparency grid in the light or dark look,
// with a stack decoration above it for a selection of several images.
//
// Files are read and decoded on a worker, at the size shown
// (BoundedImageReader); a result that arrives after another file was asked
// for is dropped. GIF and animated WebP files play. SVG files are drawn by
// the SVG renderer, which runs nothing a file holds (no scripts, no remote
// loads), at the size shown whatever size they declare. The view accepts no drops. A double click
// calls the double-click handler. Main thread only.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMovie;

namespace pelorin {

class ImageInspectorHeroView : public QWidget {
    Q_OBJECT
    // The pixel size of the picture shown (empty for none).
    Q_PROPERTY(QSize imageSize READ imageSize)
public:
    explicit ImageInspectorHeroView(QWidget* parent = nullptr);
    ~ImageInspectorHeroView() override;

    // Shows the file at `path`, or nothing for none (at once). The picture
    // shown so far stays until the new one is decoded; a file that cannot
    // be read leaves it in place.
    void setImage(const std::optional<QString>& path);

    bool drawsMultiImageStyle() const { return multi_; }
    void setDrawsMultiImageStyle(bool multi);


    void setDoubleClickHandler(std::function<void()> handler) { doubleClick_ = std::move(handler); }

    // What is shown now (the current frame of an animation); null for none.
    QImage currentImage() const;
    QSize imageSize() const { return image_.size(); }
    // Whether a load is pending.
    bool isLoading() const { return !pending_.isEmpty(); }

    // Decodes `path` as the view does, with the longer side limited to
    // `longestSide` (smaller images keep their size). Any thread.
    static QImage decode(const QString& path, int longestSide);

    static constexpr int kMultiImageInset = 26;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void apply(const QString& path, const QImage& image);
    void stopMovie();
    QRect imageArea() const;

    QImage image_;
    QString pending_;
    std::unique_ptr<QMovie> movie_;
    bool multi_ = false;
    std::function<void()> doubleClick_;
    std::shared_ptr<int> alive_;
};

}  // namespace pelorin
