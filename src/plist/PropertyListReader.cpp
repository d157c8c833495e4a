#include "plist/PropertyListReader.h"

namespace portsmith {

PropertyValue readPropertyList(const QByteArray& bytes)
{
    if (bytes.startsWith("bplist"))
        return readBinaryPropertyList(bytes);
    return readXmlPropertyList(bytes);
}

} // namespace portsmith
