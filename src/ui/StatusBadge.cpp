#include "ui/StatusBadge.h"

#include "ui/EditorStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace portsmith {

namespace {

constexpr int dotSize = 10;

} // namespace

BadgeState badgeState(bool isRunning, bool lastRunFailed, const QString& lastZipURL, const QColor& secondary)
{
    if (isRunning)
        return {QStringLiteral("Running"), badgeOrange};
    if (lastRunFailed)
        return {QStringLiteral("Failed"), badgeRed};
    if (lastZipURL.isEmpty())
        return {QStringLiteral("Ready"), secondary};
    return {QStringLiteral("Completed"), badgeGreen};
}

StatusBadge::StatusBadge(QWidget* parent) : QWidget(parent), m_word(new QLabel)
{
    setObjectName(QStringLiteral("statusBadge"));
    m_word->setObjectName(QStringLiteral("statusWord"));
    m_word->setFont(style::calloutFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + dotSize + 8, 8, 12, 8);
    row->addWidget(m_word);
    show(false, false, {});
}

void StatusBadge::show(bool isRunning, bool lastRunFailed, const QString& lastZipURL)
{
    const BadgeState state =
        badgeState(isRunning, lastRunFailed, lastZipURL, palette().color(QPalette::PlaceholderText));
    m_word->setText(state.word);
    m_dot = state.dot;
    setAccessibleName(QStringLiteral("Status: ") + state.word);
    update();
}

QString StatusBadge::word() const
{
    return m_word->text();
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(style::faded(palette().color(QPalette::Mid), 0.6), 1));
    painter.setBrush(style::faded(palette().color(QPalette::Button), 0.7));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dot);
    painter.drawEllipse(QRectF(12, (height() - dotSize) / 2.0, dotSize, dotSize));
}

} // namespace portsmith
