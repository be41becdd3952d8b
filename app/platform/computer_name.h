#pragma once

#include <QString>

// The name this computer goes by on its network (for the list of a
// company's computers); "Equipo" when the system gives none.
QString computerName();
