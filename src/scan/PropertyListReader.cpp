/*
 * Picks the binary or the XML property list reader by the leading bytes.
 */
#include "scan/PropertyListReader.h"

namespace portsmith {

RegistryValue readPropertyList(const QByteArray& bytes)
{
    if (bytes.startsWith("bplist"))
        return readBinaryPropertyList(bytes);
    return readXmlPropertyList(bytes);
}

} // namespace portsmith
