/*
 * Stacks a header above an empty-state note that takes all the remaining height through its
 * stretch of 1. The title is used in both, and the texts are fixed once constructed.
 */
#include "ui/shell/section_placeholder.h"

#include "ui/widgets/empty_state.h"
#include "ui/widgets/screen_header.h"

#include <QVBoxLayout>

SectionPlaceholder::SectionPlaceholder(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new ScreenHeader(title, QString(), {}, this));
    layout->addWidget(new EmptyState(icon, title, QStringLiteral("Esta sección estará disponible pronto."), nullptr,
                                     this),
                      1);
}
