#pragma once

#include <QColor>

struct CpeInfo;

// The one colour of an electronic document's state, wherever it is shown
// (chips, rows, dialogs): accepted green, on its way orange, refused red, a
// test document blue.
QColor colorEstado(const CpeInfo& cpe);
