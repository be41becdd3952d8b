/*
 * Turns the tone a document reports about itself into a theme status colour.
 */
#include "ui/invoicing/estado_cpe.h"

#include "services/invoicing/cpe_info.h"
#include "ui/theme/theme.h"

QColor colorEstado(const CpeInfo& cpe)
{
    switch (cpe.tono()) {
    case CpeInfo::Tono::aceptado: return Theme::statusColor(Theme::Status::ok);
    case CpeInfo::Tono::enCurso: return Theme::statusColor(Theme::Status::pending);
    case CpeInfo::Tono::fallido: return Theme::statusColor(Theme::Status::failed);
    case CpeInfo::Tono::prueba: return Theme::statusColor(Theme::Status::info);
    }
    // Reached by a tone without a case above; having no default lets compilers warn.
    return Theme::statusColor(Theme::Status::neutral);
}
