/*
 * Builds Variant values of each kind, renders them for error messages, compares them, and converts
 * any of them to a date-time value. Conversion failures throw RuntimeError with the numbers from
 * err, and the message names the offending value through describe. Dates share the numeric slot
 * with numbers, so number() reads either.
 */
#include "variant.h"

#include "platform/error/runtimeerror.h"

namespace platform {

Variant Variant::fromText(const QString& text) {
    Variant value;
    value.m_type = Type::Text;
    value.m_text = text;
    return value;
}

Variant Variant::fromNumber(double number) {
    Variant value;
    value.m_type = Type::Number;
    value.m_number = number;
    return value;
}

Variant Variant::fromDate(DateValue date) {
    Variant value;
    value.m_type = Type::Date;
    // A date is kept in m_number, so number() and operator== treat it as a number, with its own
    // type tag.
    value.m_number = date;
    return value;
}

QString Variant::describe() const {
    switch (m_type) {
    case Type::Null:
        return QStringLiteral("Null");
    case Type::Text:
        return QLatin1Char('"') + m_text + QLatin1Char('"');
    case Type::Number:
        // Seventeen significant digits keep distinct doubles distinct in a message, e.g. 0.1 reads
        // as 0.10000000000000001.
        return QString::number(m_number, 'g', 17);
    case Type::Date:
        return isValidDateValue(m_number) ? toIsoText(m_number) : QString::number(m_number, 'g', 17);
    }
    return {};
}

bool Variant::operator==(const Variant& other) const {
    if (m_type != other.m_type)
        return false;
    // Types must match first, so a Date and a Number holding 45000 are unequal; two Nulls are
    // equal, since both numbers stay 0.
    return m_type == Type::Text ? m_text == other.m_text : m_number == other.m_number;
}

DateValue toDateValue(const Variant& value) {
    DateValue date = 0;
    switch (value.type()) {
    case Variant::Type::Null:
        throw RuntimeError(err::InvalidUseOfNull,
                           QStringLiteral("Invalid use of Null: the value is empty, not a date"));
    case Variant::Type::Text:
        if (fromIsoText(value.text(), date))
            return date;
        break;
    case Variant::Type::Number:
    case Variant::Type::Date:
        if (isValidDateValue(value.number()))
            return value.number();
        break;
    }
    // Reached for text not in ISO form or a number outside the valid date range; the message
    // quotes text, e.g. "abc".
    throw RuntimeError(
        err::TypeMismatch,
        QStringLiteral("Type mismatch: %1 is not a date between 1601 and 9999").arg(value.describe()));
}

} // namespace platform
