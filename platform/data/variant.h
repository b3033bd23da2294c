#pragma once

#include "platform/time/datetime.h"

#include <QString>

namespace platform {

// A field's value as the data control hands it out: Null, text, a number or a date-time value.
class Variant {
public:
    enum class Type { Null, Text, Number, Date };

    Variant() = default;
    static Variant fromText(const QString& text);
    static Variant fromNumber(double number);
    static Variant fromDate(DateValue date);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    const QString& text() const { return m_text; }
    double number() const { return m_number; }

    // How the value reads in an error message: Null, a quoted text, a number or a date.
    QString describe() const;

    bool operator==(const Variant& other) const;

private:
    Type m_type = Type::Null;
    QString m_text;
    double m_number = 0;
};

// The standard conversion to a date-time value: a date as it is, a number as a count of days, a
// text in ISO-8601 form ("YYYY-MM-DD" with an optional time). Null is an invalid use of Null, and
// anything else, or a date outside 1601-9999, is a type mismatch; both errors name the value.
DateValue toDateValue(const Variant& value);

} // namespace platform
