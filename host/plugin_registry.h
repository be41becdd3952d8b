#pragma once

#include <QStringList>

// The native plug-ins the application module relies on, registered by name
// in a fixed order. The Bluetooth thermal-printer plug-in is registered for
// completeness; the application never calls it.
class PluginRegistry {
public:
    // Registers the plug-ins; false (with a message on standard error) when
    // a required facility is missing.
    bool registerAll();
    const QStringList& names() const { return m_names; }

private:
    QStringList m_names;
};
