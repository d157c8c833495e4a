#include "ui/ActivityLogWindow.h"

#include "app/CollectorModel.h"
#include "ui/EditorStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace portsmith {

ActivityLogWindow::ActivityLogWindow(QWidget* parent) : QWidget(parent, Qt::Window), m_text(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("activityLogWindow"));
    setWindowTitle(QStringLiteral("Portsmith \u2014 Activity Log"));
    // Left open, it must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(680, 440);
    m_text->setObjectName(QStringLiteral("activityLogText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long ERROR line, paths and all, is read whole without scrolling sideways.
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setFont(style::monospaceCaptionFont());
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyLogButton"));
    copy->setText(QStringLiteral("Copy"));
    copy->setToolTip(QStringLiteral("Copy the whole activity log"));
    copy->setFocusPolicy(Qt::StrongFocus);
    connect(copy, &QToolButton::clicked, this, &ActivityLogWindow::copyAll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_text, 1);
    column->addLayout(buttons);
}

void ActivityLogWindow::follow(const CollectorModel& model)
{
    disconnect(m_following);
    m_model = &model;
    m_shown = 0;
    m_text->clear();
    m_following = connect(&model, &CollectorModel::logTextChanged, this, &ActivityLogWindow::takeNewLines);
    takeNewLines();
}

QString ActivityLogWindow::text() const
{
    return m_text->toPlainText();
}

// The log only grows, so only what is new is added, and the view stays at
// its end unless the user has scrolled away from it.
void ActivityLogWindow::takeNewLines()
{
    if (!m_model)
        return;
    const QString log = m_model->logText();
    QScrollBar* bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(m_text->document());
    end.movePosition(QTextCursor::End);
    end.insertText(log.mid(m_shown));
    m_shown = log.size();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void ActivityLogWindow::copyAll()
{
    if (m_model)
        QGuiApplication::clipboard()->setText(m_model->logText());
}

} // namespace portsmith
