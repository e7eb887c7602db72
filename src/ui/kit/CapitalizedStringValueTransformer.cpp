#include "ui/kit/CapitalizedStringValueTransformer.h"

#include <QLocale>
#include <QString>

namespace pelorin {

Value CapitalizedStringValueTransformer::transformedValue(const Value& value) const {
    const std::string* text = value.stringPtr();
    if (!text || text->empty()) return Value(std::string());
    const QString s = QString::fromStdString(*text);
    // The first UTF-16 unit only: the rest keeps its case ("iOS" gives "IOS").
    return Value((QLocale().toUpper(s.left(1)) + s.mid(1)).toStdString());
}

Value CapitalizedStringValueTransformer::reverseTransformedValue(const Value& value) const { return value; }

}  // namespace pelorin
