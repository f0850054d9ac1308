/*
 * Writes a value as text, passing singles on as float and doubles at full precision.
 */
#include "core/value.h"

#include "core/number_helpers.h"

namespace orvant {

QString Value::toText() const
{
    switch (m_kind) {
    case Kind::Marker:
        return QString(kNoValueMarker);
    case Kind::Single:
        return CommaToPoint(toSingle());
    case Kind::Double:
        break;
    }
    return CommaToPoint(m_number);
}

} // namespace orvant
