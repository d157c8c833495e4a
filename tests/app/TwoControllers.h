#pragma once

// tests/app/fixtures/two_controllers.xml, the recording the tests of the
// model, the commands and the window read most: an Intel XHC at 14 and an
// ASMedia XHC2 at 0. In a namespace of its own, brought in with
// `using namespace portsmith::test::twocontrollers;`, as some tests build a
// list of the same name.

#include "TestSupport.h"

#include <QString>

namespace portsmith::test::twocontrollers {

inline QString twoControllers()
{
    return fixture(QStringLiteral("app/fixtures/two_controllers.xml"));
}

// Identifiers of its ports, as `portsmith list` prints them.
inline const QString asmediaHS01 = QStringLiteral("1b21:2142|XHC2|0|HS01|01000000");
inline const QString asmediaHS02 = QStringLiteral("1b21:2142|XHC2|0|HS02|02000000");
inline const QString asmediaSS02 = QStringLiteral("1b21:2142|XHC2|0|SS02|04000000");
inline const QString intelHS01 = QStringLiteral("8086:a36d|XHC|14|HS01|01000000");
inline const QString intelHS02 = QStringLiteral("8086:a36d|XHC|14|HS02|02000000");

} // namespace portsmith::test::twocontrollers
