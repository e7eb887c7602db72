/*
 * Turns a stack of highlighter scope classes into a text colour for a light or dark background.
 * The hex pairs are parsed once, through colorFromHex(), into a hash that later lookups only read.
 * Scopes without an entry fall back to the scope around them and in the end to the plain text
 * colour.
 */
#include "ui/files/SourcePreviewTheme.h"

#include <QFontDatabase>
#include <QHash>

#include <charconv>

namespace pelorin {

namespace {

struct ScopeColors {
    QColor light;
    QColor dark;
};

const QHash<QString, ScopeColors>& colorsByScope() {
    static const auto table = [] {
        struct Row {
            const char* dark;
            const char* light;
            std::initializer_list<const char*> scopes;
        };
        // The rows give dark before light, while ScopeColors holds light first; keep the order in
        // mind when adding a row. A scope listed twice would take the colours of the later row,
        // since insert() replaces.
        const Row rows[] = {
            {"#8B949E", "#6A737D", {"hljs-comment", "hljs-quote"}},
            {"#F97583", "#D73A49", {"hljs-keyword", "hljs-selector-tag", "hljs-literal", "hljs-doctag", "hljs-name"}},
            {"#9ECBFF", "#032F62", {"hljs-string", "hljs-regexp", "hljs-addition", "hljs-char"}},
            {"#79B8FF", "#005CC5", {"hljs-number", "hljs-symbol", "hljs-bullet", "hljs-link"}},
            {"#B392F0", "#6F42C1", {"hljs-title", "hljs-section"}},
            {"#FFAB70",
             "#E36209",
             {"hljs-type", "hljs-class", "hljs-built_in", "hljs-selector-class", "hljs-selector-id",
              "hljs-selector-pseudo"}},
            {"#4DD0E1", "#0E7490", {"hljs-variable", "hljs-template-variable", "hljs-params", "hljs-property"}},
            {"#85E89D", "#22863A", {"hljs-attr", "hljs-attribute"}},
            {"#E3B341", "#735C0F", {"hljs-meta", "hljs-deletion", "hljs-subst", "hljs-template-tag"}},
        };
        QHash<QString, ScopeColors> map;
        for (const Row& row : rows) {
            for (const char* scope : row.scopes) {
                map.insert(QString::fromLatin1(scope),
                           ScopeColors{SourcePreviewTheme::colorFromHex(row.light),
                                       SourcePreviewTheme::colorFromHex(row.dark)});
            }
        }
        return map;
    }();
    return table;
}

}  // namespace

QFont SourcePreviewTheme::font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family and style come from the system's choice; size and weight are fixed here.
    font.setPointSizeF(12);
    font.setWeight(QFont::Normal);
    return font;
}

QColor SourcePreviewTheme::plainTextColor(bool dark) { return dark ? QColor(Qt::white) : QColor(Qt::black); }

QColor SourcePreviewTheme::colorForScopeStack(const QStringList& stack, bool dark) {
    const auto& table = colorsByScope();
    // Walks from the innermost scope outwards. With "hljs-string" around "hljs-subst", the inner
    // one decides and gives #E3B341 in dark mode; were the inner scope unlisted, the string colour
    // would apply.
    for (auto entry = stack.crbegin(); entry != stack.crend(); ++entry) {
        const QStringList words = entry->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An entry may hold several classes: "hljs-title function_" is looked up as "hljs-title".
        // A blank entry matches nothing and the walk goes on.
        const QString key = words.isEmpty() ? *entry : words.front();
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            return dark ? found->dark : found->light;
        }
    }
    return plainTextColor(dark);
}

QColor SourcePreviewTheme::colorFromHex(std::string_view text) {
    unsigned long value = 0;
    if (text.empty() || text.front() != '#') {
        return QColor(0, 0, 0);
    }
    const char* first = text.data() + 1;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, 16);
    if (error != std::errc() || end == first) {
        return QColor(0, 0, 0);
    }
    // Splits the number by position: "#6F42C1" becomes red 111, green 66, blue 193.
    return QColor(static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
                  static_cast<int>(value & 255));
}

}  // namespace pelorin
