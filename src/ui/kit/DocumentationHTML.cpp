/*
 * Cuts HTML down in one pass from left to right, without building a tree. The loop in sanitized
 * copies text runs, skips comments and declarations, and has readTag parse whatever else starts
 * with '<'. Tags are never copied through: they are written out anew from the parsed Tag, holding
 * only listed names and attributes. Elements removed with their content are tracked by a name and
 * a depth, which mute the output until the depth is back at 0. The two address tests at the end
 * also serve DocumentationBrowser.
 */
#include "ui/kit/DocumentationHTML.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QUrl>

#include <optional>

namespace pelorin {

namespace {

// Elements written out again (without the attributes that are not kept).
const QSet<QString>& keptElements() {
    // A tag in none of these sets vanishes but its text stays: <button>OK</button> leaves OK.
    static const QSet<QString> names{
        "html", "body", "p", "br", "hr", "div", "span", "a", "b", "i", "em", "strong", "u", "s", "strike", "del",
        "ins", "code", "pre", "kbd", "samp", "var", "tt", "blockquote", "q", "cite", "dfn", "abbr", "small", "big",
        "sub", "sup", "mark", "font", "center", "address", "ul", "ol", "li", "dl", "dt", "dd", "h1", "h2", "h3",
        "h4", "h5", "h6", "table", "thead", "tbody", "tfoot", "tr", "th", "td", "caption", "col", "colgroup",
        "section", "article", "header", "footer", "nav", "main", "aside", "figure", "figcaption", "details",
        "summary", "nobr"};
    return names;
}

// Elements whose content is text up to their own end tag; removed whole.
const QSet<QString>& rawTextElements() {
    static const QSet<QString> names{"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                                     "noframes", "noscript"};
    return names;
}

// Elements removed with everything inside them.
const QSet<QString>& droppedElements() {
    // Unlike raw text, the content of these is still read tag by tag, so that nested elements of
    // the same name can be counted.
    static const QSet<QString> names{"object", "applet", "svg", "math", "template", "audio", "video",
                                     "canvas", "frameset", "select", "map"};
    return names;
}

const QSet<QString>& keptAttributes() {
    // Whatever is not listed is dropped, which covers style, class and the on... event attributes.
    // src is absent because writtenImage writes it itself after testing it.
    static const QSet<QString> names{"href", "alt", "title", "width", "height", "align", "valign", "colspan",
                                     "rowspan", "start", "type", "id", "name", "border", "cellpadding",
                                     "cellspacing", "color", "bgcolor", "dir", "lang", "size", "face", "span",
                                     "nowrap", "scope", "abbr", "value", "reversed"};
    return names;
}

struct Tag {
    QString name;  // lower case
    bool end = false;
    bool selfClosing = false;
    QList<QPair<QString, QString>> attributes;  // lower-case name, value as written (unquoted)

    QString attribute(const QString& wanted) const {
        // The first of several attributes with the same name wins; a missing one gives an empty
        // string.
        for (const auto& [name, value] : attributes)
            if (name == wanted) return value;
        return {};
    }
};

bool isAsciiLetter(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the tag that starts at html[at] ('<'). On success `at` is just past
// it (the end of the text for a tag that is never closed).
std::optional<Tag> readTag(const QString& html, qsizetype& at) {
    const qsizetype n = html.size();
    qsizetype p = at + 1;
    Tag tag;
    if (p < n && html[p] == '/') {
        tag.end = true;
        ++p;
    }
    // A '<' not followed by a letter, as in "a < b" or "<3", is no tag; `at` is then left
    // unchanged.
    if (p >= n || !isAsciiLetter(html[p])) return std::nullopt;
    const qsizetype nameStart = p;
    while (p < n && !html[p].isSpace() && html[p] != '/' && html[p] != '>') ++p;
    tag.name = html.mid(nameStart, p - nameStart).toLower();
    for (;;) {
        while (p < n && (html[p].isSpace() || html[p] == '/')) {
            // Counts only when the slash stands directly before '>'; other stray slashes are
            // skipped like spaces.
            if (html[p] == '/' && p + 1 < n && html[p + 1] == '>') tag.selfClosing = true;
            ++p;
        }
        if (p >= n) {
            at = n;
            return tag;
        }
        if (html[p] == '>') {
            at = p + 1;
            return tag;
        }
        const qsizetype attributeStart = p;
        while (p < n && !html[p].isSpace() && html[p] != '/' && html[p] != '>' && html[p] != '=') ++p;
        // No character was consumed here, so without this step the loop would never move on.
        if (p == attributeStart) {  // a stray '='
            ++p;
            continue;
        }
        const QString name = html.mid(attributeStart, p - attributeStart).toLower();
        while (p < n && html[p].isSpace()) ++p;
        QString value;
        if (p < n && html[p] == '=') {
            ++p;
            while (p < n && html[p].isSpace()) ++p;
            if (p < n && (html[p] == '"' || html[p] == '\'')) {
                // Inside quotes a '>' does not end the tag: title="a>b" is one value. A quote that
                // is never closed takes the rest of the text.
                const QChar quote = html[p++];
                const qsizetype valueStart = p;
                while (p < n && html[p] != quote) ++p;
                value = html.mid(valueStart, p - valueStart);
                if (p < n) ++p;
            } else {
                // An unquoted value keeps its slashes, so <a href=x/> has the value "x/" and is
                // not self-closing.
                const qsizetype valueStart = p;
                while (p < n && !html[p].isSpace() && html[p] != '>') ++p;
                value = html.mid(valueStart, p - valueStart);
            }
        }
        tag.attributes.append({name, value});
    }
}

QString quoted(QString value) {
    // '&' is left alone because values are still as written: escaping it would turn &amp; into
    // &amp;amp;. Double quotes must go, since a value from single quotes may hold them: 'say "hi"'
    // becomes "say &quot;hi&quot;".
    value.replace('"', "&quot;").replace('<', "&lt;").replace('>', "&gt;");
    return '"' + value + '"';
}

bool isAllowedLink(const QString& href) {
    const QUrl url(href.trimmed());
    if (!url.isValid()) return false;
    // Relative links and #name have no scheme. For others, such as mailto:, only the href is lost;
    // the <a> and its text stay.
    return url.scheme().isEmpty() || DocumentationHTML::opensInBrowser(url);
}

QString written(const Tag& tag) {
    if (tag.end) return "</" + tag.name + '>';
    QString out = '<' + tag.name;
    for (const auto& [name, value] : tag.attributes) {
        if (!keptAttributes().contains(name)) continue;
        if (name == "href" && (tag.name != "a" || !isAllowedLink(value))) continue;
        out += ' ' + name + '=' + quoted(value);
    }
    return out + '>';
}

// An image stays only when its data needs no fetching; otherwise its alt
// text takes its place.
QString writtenImage(const Tag& tag) {
    // The src that is tested is also the only one written, so a second src attribute cannot slip
    // past the test.
    const QString source = tag.attribute("src").trimmed();
    if (!source.isEmpty() && DocumentationHTML::isLocalResource(QUrl(source))) {
        QString out = "<img src=" + quoted(source);
        for (const auto& [name, value] : tag.attributes)
            if (name == "alt" || name == "width" || name == "height" || name == "title" || name == "align")
                out += ' ' + name + '=' + quoted(value);
        return out + '>';
    }
    // The alt text moves from an attribute into the page's text, where a bare '<' could start a
    // tag.
    return tag.attribute("alt").replace('<', "&lt;");
}

}  // namespace

QString DocumentationHTML::sanitized(const QString& html) {
    const qsizetype n = html.size();
    QString out;
    out.reserve(n);
    QString dropping;  // the element being removed with its content
    // Above 0, text and tags are read but not written.
    int dropDepth = 0;
    qsizetype i = 0;
    while (i < n) {
        if (html[i] != '<') {
            qsizetype next = html.indexOf('<', i);
            if (next < 0) next = n;
            if (dropDepth == 0) out += QStringView(html).mid(i, next - i);
            i = next;
            continue;
        }
        // Comments come before readTag so that tags inside them are not seen. One that is never
        // closed removes the rest of the text.
        if (QStringView(html).mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf("-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?')) {  // declarations, processing instructions
            const qsizetype end = html.indexOf('>', i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        qsizetype after = i;
        const auto tag = readTag(html, after);
        if (!tag) {
            if (dropDepth == 0) out += "&lt;";
            // Steps over the '<' alone; what follows is read again as ordinary text, so "a < b"
            // gives "a &lt; b".
            ++i;
            continue;
        }
        i = after;
        // Done before the depth is looked at, so that a "</svg>" inside a script within an svg
        // does not end the svg early.
        if (!tag->end && rawTextElements().contains(tag->name)) {
            const qsizetype close = html.indexOf("</" + tag->name, i, Qt::CaseInsensitive);
            const qsizetype end = close < 0 ? -1 : html.indexOf('>', close);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (dropDepth > 0) {
            // Only tags of the removed element's own name count: <svg><g><svg></svg></g></svg>
            // goes 1, 2, 1, 0.
            if (tag->name == dropping) {
                if (tag->end)
                    --dropDepth;
                else if (!tag->selfClosing)
                    ++dropDepth;
            }
            continue;
        }
        // A self-closing <svg/> has no content to mute, so it falls through and is dropped as an
        // unlisted tag.
        if (!tag->end && !tag->selfClosing && droppedElements().contains(tag->name)) {
            dropping = tag->name;
            dropDepth = 1;
            continue;
        }
        if (tag->name == "img") {
            if (!tag->end) out += writtenImage(*tag);
            continue;
        }
        if (keptElements().contains(tag->name)) out += written(*tag);
    }
    return out;
}

bool DocumentationHTML::isLocalResource(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A relative address has no scheme and so does not count as local.
    return scheme == "data" || scheme == "qrc";
}

bool DocumentationHTML::opensInBrowser(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host is required too: "https:page" has the scheme but names no server.
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace pelorin
