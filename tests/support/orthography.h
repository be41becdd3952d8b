#pragma once

#include <QStringList>

// The faults of Spanish a person would see in the texts: words written
// without their accent or ñ, a count of one with a plural noun, "(s)" plurals,
// a service's raw code or a key name where a word belongs, a double period.
// Example addresses ("https://...") are left alone.
QStringList orthographyFaults(const QStringList& texts);
