#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace portsmith {

// The About and Help panels and the donation page. Stateless: every call
// builds a new panel, window-modal to `parent`.
namespace AppMenus {

// The program's own version and build, "1.0" and "1" when it carries none.
QString version();
QString build();

QString aboutText(const QString& version, const QString& build);
QString helpText();

// "mailto:" + the contact address; invalid when that is no usable address.
QUrl contactLink();
QUrl donationLink();

// "About Portsmith" with "Email" (opens the contact link) and "OK".
void showAbout(QWidget* parent);
// "Portsmith Help" with "OK".
void showHelp(QWidget* parent);
// Opens the donation page in the browser; nothing when its address is not valid.
void openPayPalDonate();

} // namespace AppMenus

} // namespace portsmith
